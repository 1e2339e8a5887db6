#pragma once

// Path arithmetic and folder handling of the scene toolkit. Paths are UTF-8
// texts. Both '/' and '\' separate on input; every path this produces uses
// '/'. A path is absolute when it begins with '/' (a POSIX path, or "//" for a
// share), begins with two backslashes (a share), or holds a ':' (a drive such
// as "C:", kept as text from files written elsewhere); every other path is
// relative, a leading single '\' included.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

class ZevPathUtils {
public:
    // Longest temporary-folder override, in bytes.
    static constexpr size_t kMaxTemporaryFolderLength = 259;
    // Longest path that DeleteFolder accepts or descends into.
    static constexpr size_t kMaxDeletePathLength = 1000;

    // --- Environment and special folders ---

    // "" when unset or when the name is null.
    static ZevString GetEnvironmentValue(const char* name);
    // Folder of the running executable, ending with '/'; "" on failure.
    static ZevString GetApplicationFolder();
    // The override when set; else $TMPDIR, else "/tmp/", ending with '/'.
    static ZevString GetTemporaryFolder();
    // Null or "" clears the override; a longer text than allowed changes
    // nothing and answers false.
    static bool SetTemporaryFolder(const char* folder);
    static ZevString GetCurrentFolder();
    static bool SetCurrentFolder(const char* folder);
    // A new name in the folder (the temporary folder when null or "") that
    // begins with the prefix. The file is created empty with mode 0600 so no
    // one else can take the name; "" when none can be made or when the
    // prefix holds a separator.
    static ZevString GetTemporaryFileName(const char* folder, const char* prefix);
    // A new folder (mode 0700) in the temporary folder whose name begins with
    // the prefix; "" on failure.
    static ZevString CreateTemporaryFolder(const char* prefix);

    // --- Path text (no file-system access) ---

    // False for null.
    static bool IsRelative(const char* path);
    // Text before the last separator; "" without one.
    static ZevString GetFolderName(const char* path);
    // Text after the last separator (the whole path without one); without
    // the extension, the text from the name's last '.' on is dropped.
    static ZevString GetFileName(const char* path, bool withExtension = true);
    // Text after the name's last '.', without the dot; "".
    static ZevString GetExtension(const char* path);
    // The name's extension replaced by the given one, which carries its own
    // dot (".zev"); a name without extension gets it appended.
    static ZevString ChangeExtension(const char* path, const char* extension);
    // An absolute path is returned alone; an empty root gives the path alone;
    // else root, a separator when the root lacks one, and the path.
    static ZevString Join(const char* root, const char* path, bool normalize = true);
    // "." dropped, ".." folded, repeated separators merged, no trailing
    // separator. An absolute path that climbs above its root gives "".
    static ZevString Normalize(const char* path);
    // "/" for a POSIX path; "C:" (text up to the last ':', upper case) for a
    // drive path; "//SERVER/SHARE" for a share path; "" otherwise.
    static ZevString GetRoot(const char* path);
    // The folder of the path without its root.
    static ZevString GetFolderWithoutRoot(const char* path);
    // Turns every separator of the text into a terminator, records in parts
    // the text after each one, and answers the separator count minus one.
    static int SplitParts(char* path, ZevArray<char*>& parts);

    // --- Paths against the file system ---

    // A relative path is prefixed with the working folder (the temporary
    // folder when that cannot be read); the whole is normalized. Null gives "".
    static ZevString GetFullPath(const char* path);
    // The path of to, relative to the folder of from ("../" steps). When the
    // roots differ, the absolute form of to.
    static ZevString GetRelativePath(const char* from, const char* to);
    // The file relative to the base's folder, normalized.
    static ZevString GetRelativeFilePath(const char* base, const char* file);

    static bool FolderExists(const char* path);
    // Creates the folder and every missing parent; true when anything
    // already exists at the path. The working folder is never changed.
    static bool CreateFolder(const char* path);
    // Deletes the folder with everything below it. Symbolic links are
    // removed, never followed; a path that is itself a link is refused.
    static bool DeleteFolder(const char* path);
    // True when the folder cannot be listed or holds nothing but "." and "..".
    static bool IsFolderEmpty(const char* path);

    // The path as handed to the platform: separators turned to '/'. Empty
    // for a drive or share path, which have no meaning here.
    static ZevString ToPlatformPath(const char* path);
};

// A media file's name as a written file keeps it: absolute and normalised,
// a relative name taken from the working folder (as the relative name
// written beside it is); an empty or null name gives "". A file read later
// from another folder still finds the media where they were.
ZevString ZevWrittenMediaFileName(const char* name);

// The folder text with one '/' at its end; an empty text stays empty.
inline ZevString ZevWithTrailingSlash(ZevString folder)
{
    if (!folder.IsEmpty() && folder[static_cast<int>(folder.GetLength()) - 1] != '/')
        folder += '/';
    return folder;
}
