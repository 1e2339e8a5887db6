#pragma once

// The geometry-cache library's path object: path text held as a wide
// string, normalised with one separator on every assignment (the other
// separator turned into it, doubled and trailing separators dropped, parent
// steps folded) and split on demand into drive or share, directory, file
// name, base name and extension. The text rules take the separator as a
// parameter; the default is '/', the platform's output form, and a path
// made with '\\' follows the same rules with backslashes. Text is only
// normalised, joined and split: only MakeDirectory, ChangeDirectory and
// SetToCurrentDirectory reach the system, with '/' separators.

#include "scene/formats/cache/cache_wide_string.h"
#include "scene/formats/cache/cache_wide_string_list.h"

#include <cstddef>

struct CachePathComponents {
    CacheWideString drive;
    CacheWideString directory;
    CacheWideString fileName;
    CacheWideString baseName;
    CacheWideString extension;
    char16_t separator = u'/';
};

class CachePath {
public:
    static constexpr char16_t kDefaultSeparator = u'/';

    CachePath();
    // Takes the other's path as it is; the separator is the default.
    CachePath(const CachePath& other);
    // Narrow text in the locale encoding.
    CachePath(const char* text, char16_t separator);
    CachePath(const CacheNarrowString& text, char16_t separator);
    CachePath(const CacheWideString& text);
    CachePath(const CacheWideString& text, char16_t separator);
    // The join of a directory and a name.
    CachePath(const CachePath& directory, const CachePath& name);
    CachePath(const CacheWideString& directory, const CacheWideString& name);
    virtual ~CachePath();

    CachePath& operator=(const CachePath& other) { return Assign(other); }
    CachePath& Assign(const CacheWideString& text);
    // The other's separator and path.
    CachePath& Assign(const CachePath& other);

    const CacheWideString& GetPath() const { return mPath; }
    char16_t GetSeparator() const { return mSeparator; }

    const CacheWideString& GetDrive() const { return Components().drive; }
    const CacheWideString& GetDirectory() const { return Components().directory; }
    const CacheWideString& GetFileName() const { return Components().fileName; }
    const CacheWideString& GetBaseName() const { return Components().baseName; }
    const CacheWideString& GetExtension() const { return Components().extension; }
    // Drive, directory, file name, base name, extension.
    CacheWideStringList GetComponents() const;
    void PrepareComponents() const { Components(); }

    // Two leading separators (a share), a drive with a separator after its
    // colon, or (this platform) one leading '/'.
    bool IsAbsolute() const;
    // The working folder becomes the path; the separator the default.
    bool SetToCurrentDirectory();
    // chdir: nothing in the system calls it (threads read relative to the
    // working folder).
    bool ChangeDirectory() const;
    // One level; true on success.
    bool MakeDirectory() const;

    static char16_t Separator() { return kDefaultSeparator; }
    static int MaxPathLength() { return 260; }

    // Joins with the default separator.
    static CacheWideString Join(const CacheWideString& a, const CacheWideString& b);
    static CacheWideString Join(const CacheWideString& a, const CacheWideString& b, const CacheWideString& c);
    static CacheWideString Join(const CacheWideString& a, const CacheWideString& b, const CacheWideString& c,
                                const CacheWideString& d);

    // The text rules on their own.
    static CacheWideString Normalize(const CacheWideString& text, char16_t separator);
    static CacheWideString JoinText(const CacheWideString& directory, const CacheWideString& name,
                                    char16_t separator);

private:
    const CachePathComponents& Components() const;
    void DiscardComponents();

    char16_t mSeparator = kDefaultSeparator;
    CacheWideString mPath;
    mutable CachePathComponents* mComponents = nullptr;
};

// The path operations on narrow text (locale encoding), each writing its
// result with a terminator into a buffer of the given size. False, with an
// empty text when the size allows one, when the result does not fit.
namespace CacheNarrowPath {
bool Drive(const char* path, char* out, size_t size);
bool Directory(const char* path, char* out, size_t size);
bool FileName(const char* path, char* out, size_t size);
bool BaseName(const char* path, char* out, size_t size);
bool Extension(const char* path, char* out, size_t size);
bool Join(const char* a, const char* b, char* out, size_t size);
bool MakeDirectory(const char* path);
} // namespace CacheNarrowPath
