/*
 * Takes path texts apart and puts them together without touching the file system. Classify sorts a
 * text into relative, POSIX, share or drive, and the steps that depend on the root branch on that
 * answer; LastSeparator marks where the folder ends and the name begins. Normalize walks the text
 * once through PieceReader, holding pointers into the caller's text, and builds its result from
 * the pieces that survive. Join passes through Normalize unless told not to. Results are new
 * strings, except in SplitParts, which cuts up the caller's own buffer.
 */
#include "scene/core/zev_path.h"

#include "scene/core/zev_path_text.h"

#include <cstring>

using namespace zev_path_detail;

namespace zev_path_detail {

PathKind Classify(const char* path)
{
    if (!path)
        return PathKind::eRelative;
    // Tested before the single '/', which would otherwise claim "//server/share" as a POSIX path.
    // The second character is read only after the first matched, so an empty text is not overrun.
    if ((path[0] == '/' && path[1] == '/') || (path[0] == '\\' && path[1] == '\\'))
        return PathKind::eShare;
    // A POSIX name may hold ':', so a leading '/' wins over the drive rule.
    if (path[0] == '/')
        return PathKind::ePosix;
    if (std::strchr(path, ':'))
        return PathKind::eDrive;
    return PathKind::eRelative;
}

int LastSeparator(const char* path)
{
    int last = -1;
    for (int i = 0; path && path[i]; ++i) {
        if (IsSeparator(path[i]))
            last = i;
    }
    return last;
}

ZevString WithSlashes(const char* text)
{
    ZevString out(text);
    out.ReplaceAllChars('\\', '/');
    return out;
}

bool HasDriveLetter(const char* path)
{
    if (!path)
        return false;
    const char c = path[0];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Each test guards the next read: path[2] is looked at only once path[1] is known to be ':'
    // and not the terminator. "C:" and "C:\x" pass, "C:x" does not.
    return letter && path[1] == ':' && (path[2] == '\0' || IsSeparator(path[2]));
}

} // namespace zev_path_detail

namespace {

// Pieces of a path between separators, empty ones skipped.
class PieceReader {
public:
    explicit PieceReader(const char* text) : mAt(text) {}

    // Sets piece and length only when it answers true. The piece points into the text given to the
    // constructor and has no terminator, so that text must outlive it.
    bool Next(const char*& piece, size_t& length)
    {
        while (*mAt && IsSeparator(*mAt))
            ++mAt;
        if (!*mAt)
            return false;
        piece = mAt;
        while (*mAt && !IsSeparator(*mAt))
            ++mAt;
        length = static_cast<size_t>(mAt - piece);
        return true;
    }

private:
    const char* mAt;
};

struct Piece {
    const char* text;
    size_t length;
};

bool PieceIs(const Piece& piece, const char* text)
{
    // Lengths are compared first, so memcmp stays inside the piece and "..a" is not taken for
    // "..".
    return piece.length == std::strlen(text) && std::memcmp(piece.text, text, piece.length) == 0;
}

} // namespace

bool ZevPathUtils::IsRelative(const char* path)
{
    if (!path)
        return false;
    return Classify(path) == PathKind::eRelative;
}

ZevString ZevPathUtils::GetFolderName(const char* path)
{
    const int last = LastSeparator(path);
    if (last < 0)
        return ZevString();
    ZevString folder;
    folder.Assign(path, static_cast<size_t>(last));
    folder.ReplaceAllChars('\\', '/');
    return folder;
}

ZevString ZevPathUtils::GetFileName(const char* path, bool withExtension)
{
    if (!path)
        return ZevString();
    // Without a separator LastSeparator gives -1, so the sum is the start of the path. Searching
    // for the dot from here on keeps a dot in a folder name, as in "v1.2/scene", out of play.
    const char* name = path + LastSeparator(path) + 1;
    const char* dot = withExtension ? nullptr : std::strrchr(name, '.');
    if (!dot)
        return ZevString(name);
    ZevString out;
    out.Assign(name, static_cast<size_t>(dot - name));
    return out;
}

ZevString ZevPathUtils::GetExtension(const char* path)
{
    if (!path)
        return ZevString();
    const char* name = path + LastSeparator(path) + 1;
    const char* dot = std::strrchr(name, '.');
    return dot ? ZevString(dot + 1) : ZevString();
}

ZevString ZevPathUtils::ChangeExtension(const char* path, const char* extension)
{
    if (!path)
        return ZevString();
    // Only the name's own extension changes, never a match earlier in the
    // name or in a folder.
    const int last = LastSeparator(path);
    ZevString out;
    if (last >= 0) {
        out.Assign(path, static_cast<size_t>(last) + 1);
        out.ReplaceAllChars('\\', '/');
    }
    // GetFileName cuts at the last dot only: "a\b.tar.gz" with ".zev" becomes "a/b.tar.zev".
    out += GetFileName(path, false);
    out += extension;
    return out;
}

ZevString ZevPathUtils::Join(const char* root, const char* path, bool normalize)
{
    ZevString joined;
    if (!IsRelative(path) || !root || !*root) {
        // A separator in front of a relative path would make it absolute here.
        joined = path;
    } else {
        joined = root;
        // The root is known to be non-empty here, so its last character exists. "/a/b" and "../c"
        // join to "/a/b/../c", which Normalize folds to "/a/c".
        if (!IsSeparator(root[std::strlen(root) - 1]))
            joined += '/';
        joined += path;
    }
    if (normalize)
        return Normalize(joined);
    joined.ReplaceAllChars('\\', '/');
    return joined;
}

ZevString ZevPathUtils::Normalize(const char* path)
{
    if (!path)
        return ZevString();
    const PathKind kind = Classify(path);
    PieceReader reader(path);
    ZevString prefix;
    const char* text = nullptr;
    size_t length = 0;
    switch (kind) {
    case PathKind::eDrive:
        // The first piece is the drive.
        if (reader.Next(text, length))
            prefix.Assign(text, length);
        prefix += '/';
        break;
    case PathKind::eShare:
        prefix = "//";
        break;
    case PathKind::ePosix:
        prefix = "/";
        break;
    case PathKind::eRelative:
        break;
    }

    // Works as a stack of the pieces still in the result; each entry points into path, so nothing
    // is copied until the output is built.
    ZevArray<Piece> kept;
    int leadingUps = 0;
    while (reader.Next(text, length)) {
        const Piece piece{text, length};
        if (PieceIs(piece, "."))
            continue;
        if (PieceIs(piece, "..")) {
            // A ".." with nothing left to cancel is counted instead of stored. Since kept is empty
            // at that moment, all such steps belong in front: "a/../../b" drops "a", counts one
            // step and gives "../b".
            if (kept.IsEmpty())
                ++leadingUps;
            else
                kept.RemoveLast();
            continue;
        }
        kept.Add(piece);
    }

    if (kind != PathKind::eRelative && leadingUps > 0)
        return ZevString();
    ZevString out(prefix);
    for (int i = 0; i < leadingUps; ++i)
        out += "../";
    for (const Piece& piece : kept) {
        out.Append(piece.text, piece.length);
        out += '/';
    }
    // Each piece was written with a '/' behind it, and the last one is cut off here. When nothing
    // follows the prefix it stays whole, so "/" remains "/" and "a/.." gives "".
    if (out.GetLength() > prefix.GetLength())
        return out.Left(out.GetLength() - 1);
    return out;
}

ZevString ZevPathUtils::GetRoot(const char* path)
{
    if (!path)
        return ZevString();
    ZevString root;
    switch (Classify(path)) {
    case PathKind::ePosix:
        return ZevString("/");
    case PathKind::eDrive:
        // Classify found a ':' in the text, so strrchr cannot return null here.
        root.Assign(path, static_cast<size_t>(std::strrchr(path, ':') - path) + 1);
        break;
    case PathKind::eShare: {
        // Server and share: the text before the fourth separator.
        int separators = 0;
        size_t end = 0;
        for (; path[end]; ++end) {
            // In "//server/share/dir" the two leading separators count as well, so the fourth is
            // the one after "share" and end stops there. With just three, as in "//server/share",
            // the loop runs to the end of the text and takes it all.
            if (IsSeparator(path[end]) && ++separators == 4)
                break;
        }
        if (separators < 3)
            return ZevString();
        root.Assign(path, end);
        break;
    }
    case PathKind::eRelative:
        return ZevString();
    }
    // Upper case so that roots compare without regard to case.
    root = root.ToUpper();
    root.ReplaceAllChars('\\', '/');
    return root;
}

ZevString ZevPathUtils::GetFolderWithoutRoot(const char* path)
{
    const ZevString folder = GetFolderName(path);
    const size_t rootLength = GetRoot(path).GetLength();
    if (folder.GetLength() <= rootLength)
        return ZevString();
    // Cutting by length relies on the root covering exactly that many characters at the front of
    // the folder. For "/a/b/c" the folder is "/a/b", the root is "/", and "a/b" remains.
    return folder.Mid(rootLength);
}

int ZevPathUtils::SplitParts(char* path, ZevArray<char*>& parts)
{
    int separators = 0;
    for (char* at = path; at && *at; ++at) {
        if (IsSeparator(*at)) {
            *at = '\0';
            // The parts point into the caller's buffer and are valid only as long as it is. "/a/b"
            // records "a" and "b" and answers 1; text before the first separator is not recorded,
            // and a text without separators answers -1.
            parts.Add(at + 1);
            ++separators;
        }
    }
    return separators - 1;
}

ZevString ZevPathUtils::ToPlatformPath(const char* path)
{
    // Asks HasDriveLetter rather than testing for eDrive, because a ':' is legal in a POSIX name:
    // "take:1" is let through, while "C:\x" is refused.
    if (!path || Classify(path) == PathKind::eShare || HasDriveLetter(path))
        return ZevString();
    return WithSlashes(path);
}
