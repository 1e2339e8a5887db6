/*
 * Normalizes, splits and joins paths, and applies them to the file system. Assign stores text
 * normalized for mSeparator; Components splits it on first use and keeps the parts until
 * DiscardComponents, which has to run whenever the path changes. The join functions work on plain
 * text and share the same clean-up steps. Directory calls go through PlatformPathOf, and the
 * CacheNarrowPath functions wrap a temporary CachePath for callers with char buffers.
 */
#include "scene/formats/cache/cache_path.h"

#include "scene/core/zev_path.h"

#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PathText = std::u16string;

char16_t OtherSeparator(char16_t separator)
{
    return separator == u'\\' ? u'/' : u'\\';
}

bool IsDriveLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The search starts at 1 so that the leading pair of a share path survives: with '/', "//a///b"
// becomes "//a/b". Each pass erases one character, so runs of any length shrink to one.
void CollapseDoubledSeparators(PathText& text, char16_t s)
{
    const PathText pair(2, s);
    const size_t start = text.size() <= 1 ? 0 : 1;
    for (size_t at = text.find(pair, start); at != PathText::npos; at = text.find(pair, start))
        text.erase(at, 1);
}

void RemoveTrailingSeparators(PathText& text, char16_t s)
{
    // "C:\" keeps its separator, since "C:" alone names the current folder of the drive, not its
    // root.
    if (text.size() == 3 && IsDriveLetter(text[0]) && text[1] == u':' && text[2] == s)
        return;
    if (text.size() >= 2 && text[0] == s && text[1] == s) {
        // True when only one separator follows the leading pair, so "\\server\" is left alone,
        // while "\\server\share\" goes on and loses its last one.
        const size_t last = text.rfind(s);
        if (last >= 2 && last == text.find(s, 2))
            return;
    }
    // Stops at one character, so a root made of a single separator remains.
    while (text.size() > 1 && text.back() == s)
        text.pop_back();
}

// Removes a name together with the ".." after it: in "a\b\..\c" the head is "a\b" and the tail
// "c", which gives "a\c". Only a ".." with separators on both sides is matched, so "a\b\.." stays.
void FoldParentSteps(PathText& text, char16_t s)
{
    const PathText step = PathText(1, s) + u".." + s;
    for (size_t at = text.find(step); at != PathText::npos; at = text.find(step)) {
        const PathText head = text.substr(0, at);
        const PathText tail = text.substr(at + step.size());
        const size_t lastInHead = head.rfind(s);
        if (lastInHead == PathText::npos) {
            // A leading ".." has nothing to cancel against, so "..\..\x" must stay; going on would
            // find the same step forever.
            if (head == u"..")
                return;
            // "." followed by a parent step is the parent itself: ".\..\x" becomes "..\x".
            text = head == u"." ? PathText(u"..") + s + tail : tail;
        } else {
            text = head.substr(0, lastInHead + 1) + tail;
        }
    }
}

PathText NormalizedText(PathText text, char16_t s, bool convertOtherSeparator)
{
    if (convertOtherSeparator) {
        for (char16_t& c : text) {
            if (c == OtherSeparator(s))
                c = s;
        }
    }
    // Doubled separators must go before the fold. Otherwise the ".." in "a\b\\..\c" would cancel
    // the empty name between them and give "a\b\c" instead of "a\c".
    CollapseDoubledSeparators(text, s);
    RemoveTrailingSeparators(text, s);
    FoldParentSteps(text, s);
    return text;
}

// Expects text already normalized for s, as it looks for no other separator. "C:\dir\wave.mc"
// gives drive "C:", directory "C:\dir", file name "wave.mc", base name "wave" and extension "mc".
void SplitComponents(const PathText& path, char16_t s, CachePathComponents& parts)
{
    PathText drive;
    PathText rest;
    bool shareRelative = false;
    if (path.size() >= 2 && path[1] == u':') {
        drive = path.substr(0, 2);
        rest = path.substr(2);
    } else if (path.size() >= 2 && path[0] == s && path[1] == s) {
        // For "\\srv\pub\dir\f.mc", s1 is 5 and s2 is 9, so the drive is "\\srv\pub" and the rest
        // "dir\f.mc". Without a second separator the whole path is the drive.
        const size_t s1 = path.find(s, 2);
        const size_t s2 = s1 != PathText::npos && s1 + 1 < path.size() ? path.find(s, s1 + 1) : PathText::npos;
        if (s2 != PathText::npos) {
            drive = path.substr(0, s2);
            if (s2 + 1 < path.size()) {
                rest = path.substr(s2 + 1);
                shareRelative = true;
            }
        } else {
            drive = path;
        }
    } else {
        rest = path;
    }

    PathText directory;
    PathText fileName;
    if (rest.size() == 1 && rest[0] == s) {
        directory = rest;
    } else {
        const size_t f = rest.rfind(s);
        // A file directly under the root keeps the separator as its directory, so "C:\f.mc" yields
        // "C:\" and not "C:".
        if (f == 0) {
            directory = PathText(1, s);
            if (rest.size() > 1)
                fileName = rest.substr(1);
        } else if (f == PathText::npos) {
            fileName = rest;
        } else {
            directory = rest.substr(0, f);
            if (f + 1 < rest.size())
                fileName = rest.substr(f + 1);
        }
    }
    // The separator after the share name was left out of rest, so it is put back here; a drive's
    // rest still has its own.
    if (shareRelative && !directory.empty())
        directory = drive + s + directory;
    else
        directory = drive + directory;

    PathText baseName;
    PathText extension;
    if (!fileName.empty() && fileName != u".") {
        // The last dot divides the name: "wave.01.mc" gives "wave.01" and "mc". A name with its
        // only dot in front, such as ".cfg", is all extension with an empty base name.
        const size_t d = fileName.rfind(u'.');
        if (d == 0) {
            extension = fileName.substr(1);
        } else if (d == PathText::npos) {
            baseName = fileName;
        } else {
            baseName = fileName.substr(0, d);
            extension = fileName.substr(d + 1);
        }
    }
    parts.drive = CacheWideString(drive.c_str(), static_cast<int>(drive.size()));
    parts.directory = CacheWideString(directory.c_str(), static_cast<int>(directory.size()));
    parts.fileName = CacheWideString(fileName.c_str(), static_cast<int>(fileName.size()));
    parts.baseName = CacheWideString(baseName.c_str(), static_cast<int>(baseName.size()));
    parts.extension = CacheWideString(extension.c_str(), static_cast<int>(extension.size()));
    parts.separator = s;
}

// The path as the system takes it: UTF-8 with '/' separators; empty for a
// drive or share path, which means nothing here.
ZevString PlatformPathOf(const CacheWideString& path)
{
    CacheWideString copy(path);
    return ZevPathUtils::ToPlatformPath(copy.Utf8Text());
}

// The size must cover the terminator too: 7 characters need a size of 8. A text that does not fit
// is not cut; the buffer becomes an empty string and the result is false.
bool CopyIntoBuffer(const CacheWideString& text, char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    CacheWideString copy(text);
    const char* narrow = copy.LocalText();
    const size_t length = std::strlen(narrow);
    if (length + 1 > size) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, narrow, length + 1);
    return true;
}

} // namespace

CachePath::CachePath() = default;

CachePath::CachePath(const CachePath& other) : mPath(other.mPath) {}

CachePath::CachePath(const char* text, char16_t separator) : mSeparator(separator)
{
    Assign(CacheWideString(text, CacheWideString::kLocale));
}

CachePath::CachePath(const CacheNarrowString& text, char16_t separator) : mSeparator(separator)
{
    Assign(CacheWideString(text, CacheWideString::kLocale));
}

CachePath::CachePath(const CacheWideString& text) { Assign(text); }

CachePath::CachePath(const CacheWideString& text, char16_t separator) : mSeparator(separator) { Assign(text); }

// Sets mPath straight from JoinText, so the other kind of separator is not converted here as
// Assign would do.
CachePath::CachePath(const CachePath& directory, const CachePath& name)
    : mPath(JoinText(directory.GetPath(), name.GetPath(), kDefaultSeparator))
{
}

CachePath::CachePath(const CacheWideString& directory, const CacheWideString& name)
    : mPath(JoinText(directory, name, kDefaultSeparator))
{
}

CachePath::~CachePath()
{
    DiscardComponents();
}

// Normalizes with the current mSeparator, so a caller that changes the separator must set it
// first.
CachePath& CachePath::Assign(const CacheWideString& text)
{
    DiscardComponents();
    mPath = Normalize(text, mSeparator);
    return *this;
}

// The other path's text is already in its final form, so it is taken over along with the separator
// it was normalized for.
CachePath& CachePath::Assign(const CachePath& other)
{
    if (&other == this)
        return *this;
    DiscardComponents();
    mSeparator = other.mSeparator;
    mPath = other.mPath;
    return *this;
}

// The first call fills mComponents even though the path is const. The reference holds until the
// path is next assigned or destroyed.
const CachePathComponents& CachePath::Components() const
{
    if (!mComponents) {
        mComponents = new (ZevMalloc(sizeof(CachePathComponents))) CachePathComponents();
        SplitComponents(mPath.CStr(), mSeparator, *mComponents);
    }
    return *mComponents;
}

void CachePath::DiscardComponents()
{
    // The parts were built by placement new in a ZevMalloc block, hence the explicit destructor
    // call. The null afterwards makes the next Components call split again.
    if (mComponents) {
        mComponents->~CachePathComponents();
        ZevFree(mComponents);
        mComponents = nullptr;
    }
}

// The list has five entries in a fixed order, with empty parts included, so callers can go by
// position.
CacheWideStringList CachePath::GetComponents() const
{
    const CachePathComponents& parts = Components();
    CacheWideStringList list;
    for (const CacheWideString* part :
         {&parts.drive, &parts.directory, &parts.fileName, &parts.baseName, &parts.extension})
        list.Append(*part);
    return list;
}

// Accepts a share prefix, a drive followed by either separator, or a leading '/'. "C:dir" is not
// absolute, as it depends on the current folder of the drive.
bool CachePath::IsAbsolute() const
{
    const PathText text = mPath.CStr();
    const auto isSeparator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    if (text.size() > 1 && text[0] == u'\\' && text[1] == u'\\')
        return true;
    if (text.size() > 2 && text[1] == u':' && isSeparator(text[2]))
        return true;
    return !text.empty() && text[0] == u'/';
}

// Leaves the path untouched when getcwd fails, which includes a folder name too long for the
// buffer.
bool CachePath::SetToCurrentDirectory()
{
    char folder[4096];
    if (!getcwd(folder, sizeof(folder)))
        return false;
    mSeparator = kDefaultSeparator;
    Assign(CacheWideString(folder, CacheWideString::kUtf8));
    return true;
}

// Changes the working directory of the whole process, which affects relative paths used anywhere
// in it. A path with no platform form fails without a system call.
bool CachePath::ChangeDirectory() const
{
    const ZevString platformPath = PlatformPathOf(mPath);
    return !platformPath.IsEmpty() && chdir(platformPath.Buffer()) == 0;
}

// Creates one level only: a missing parent or an existing directory gives false. The process umask
// takes bits away from 0777.
bool CachePath::MakeDirectory() const
{
    const ZevString platformPath = PlatformPathOf(mPath);
    return !platformPath.IsEmpty() && mkdir(platformPath.Buffer(), 0777) == 0;
}

CacheWideString CachePath::Normalize(const CacheWideString& text, char16_t separator)
{
    const PathText normalized = NormalizedText(text.CStr(), separator, true);
    return CacheWideString(normalized.c_str(), static_cast<int>(normalized.size()));
}

// Joins and then normalizes, so "a\b" with "..\c" gives "a\c". If one side is empty, the other is
// used without an added separator. Separators of the other kind stay as they are.
CacheWideString CachePath::JoinText(const CacheWideString& directory, const CacheWideString& name, char16_t separator)
{
    if (directory.IsEmpty() && name.IsEmpty())
        return CacheWideString();
    PathText text = directory.CStr();
    if (!name.IsEmpty()) {
        // "C:" with "dir" must become "C:dir"; a separator would turn a path relative to the
        // drive's current folder into one from its root.
        const bool bareDrive = text.size() == 2 && text[1] == u':';
        if (!text.empty() && !bareDrive)
            text += separator;
        text += name.CStr();
    }
    const PathText normalized = NormalizedText(text, separator, false);
    return CacheWideString(normalized.c_str(), static_cast<int>(normalized.size()));
}

CacheWideString CachePath::Join(const CacheWideString& a, const CacheWideString& b)
{
    return JoinText(a, b, kDefaultSeparator);
}

CacheWideString CachePath::Join(const CacheWideString& a, const CacheWideString& b, const CacheWideString& c)
{
    return Join(Join(a, b), c);
}

CacheWideString CachePath::Join(const CacheWideString& a, const CacheWideString& b, const CacheWideString& c,
                                const CacheWideString& d)
{
    return Join(Join(a, b), Join(c, d));
}

// The temporary path lives until the whole return expression is done, so its parts remain valid
// while CopyIntoBuffer reads them. The same holds for the four functions that follow.
bool CacheNarrowPath::Drive(const char* path, char* out, size_t size)
{
    return CopyIntoBuffer(CachePath(path, CachePath::kDefaultSeparator).GetDrive(), out, size);
}

bool CacheNarrowPath::Directory(const char* path, char* out, size_t size)
{
    return CopyIntoBuffer(CachePath(path, CachePath::kDefaultSeparator).GetDirectory(), out, size);
}

bool CacheNarrowPath::FileName(const char* path, char* out, size_t size)
{
    return CopyIntoBuffer(CachePath(path, CachePath::kDefaultSeparator).GetFileName(), out, size);
}

bool CacheNarrowPath::BaseName(const char* path, char* out, size_t size)
{
    return CopyIntoBuffer(CachePath(path, CachePath::kDefaultSeparator).GetBaseName(), out, size);
}

bool CacheNarrowPath::Extension(const char* path, char* out, size_t size)
{
    return CopyIntoBuffer(CachePath(path, CachePath::kDefaultSeparator).GetExtension(), out, size);
}

bool CacheNarrowPath::Join(const char* a, const char* b, char* out, size_t size)
{
    return CopyIntoBuffer(CachePath::Join(CacheWideString(a, CacheWideString::kLocale),
                                          CacheWideString(b, CacheWideString::kLocale)),
                          out, size);
}

bool CacheNarrowPath::MakeDirectory(const char* path)
{
    return CachePath(path, CachePath::kDefaultSeparator).MakeDirectory();
}
