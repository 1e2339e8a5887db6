/*
 * Walks one directory with opendir and readdir and hands out the entries whose names match a
 * wildcard pattern. Open splits its text into folder and pattern and uses Advance to settle on the
 * first match; Next calls Advance again. The listing, the pattern and the current entry are kept
 * between calls, and Open closes an earlier listing before it starts.
 */
#include "scene/core/zev_folder_iterator.h"

#include "scene/core/zev_path.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// '*' and '?' only; brackets and backslashes are plain characters.
bool Matches(const char* pattern, const char* name)
{
    // A star first matches nothing; when a later character fails, the last star takes one more
    // character and matching resumes after it. With "a*c" and "abcc", the star grows over "b" and
    // then "bc" before the end fits.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

DIR* Listing(void* listing) { return static_cast<DIR*>(listing); }

} // namespace

bool ZevFolderIterator::Open(const char* pattern)
{
    Close();
    if (!pattern)
        return false;
    ZevString text(pattern);
    if (text.Find('*') < 0)
        text += "/*.*";
    ZevString folder = ZevPathUtils::GetFolderName(text);
    mPattern = ZevPathUtils::GetFileName(text, true);
    if (mPattern == "*.*")
        mPattern = "*";
    // "/*.*" names the root; a pattern without folder lists the working one.
    if (folder.IsEmpty())
        folder = text[0] == '/' || text[0] == '\\' ? "/" : ".";
    const ZevString normalized = ZevPathUtils::Normalize(folder);
    const ZevString platformPath = ZevPathUtils::ToPlatformPath(normalized.IsEmpty() ? "." : normalized.Buffer());
    if (platformPath.IsEmpty())
        return false;
    mListing = opendir(platformPath);
    if (!mListing)
        return false;
    // An open without a match counts as a failure, so the listing is closed again and IsValid
    // gives false.
    if (!Advance()) {
        Close();
        return false;
    }
    return true;
}

bool ZevFolderIterator::Next()
{
    return mListing && Advance();
}

void ZevFolderIterator::Close()
{
    if (mListing)
        closedir(Listing(mListing));
    mListing = nullptr;
    mEntryName.Clear();
    mIsFolder = false;
}

const char* ZevFolderIterator::GetEntryExtension()
{
    const char* dot = std::strrchr(mEntryName, '.');
    const char* extension = dot ? dot + 1 : "";
    // Longer extensions are cut to 1023 characters, which leaves room for the terminator.
    const size_t length = std::min(std::strlen(extension), kExtensionCapacity - 1);
    std::memcpy(mExtension, extension, length);
    mExtension[length] = '\0';
    return mExtension;
}

bool ZevFolderIterator::Advance()
{
    DIR* listing = Listing(mListing);
    while (const dirent* entry = readdir(listing)) {
        if (!Matches(mPattern, entry->d_name))
            continue;
        mEntryName = entry->d_name;
        struct stat status;
        // The lookup is relative to the open directory, not the working one; an entry whose status
        // cannot be read counts as no folder.
        mIsFolder = fstatat(dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(status.st_mode);
        return true;
    }
    mEntryName.Clear();
    mIsFolder = false;
    return false;
}
