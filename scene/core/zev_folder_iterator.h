#pragma once

// Lists the entries of one folder that match a name pattern ('*' any run of
// characters, '?' one character; "*.*" matches every name). "." and ".."
// are listed like any entry that matches.

#include "scene/core/zev_string.h"

#include <cstddef>

class ZevFolderIterator {
public:
    static constexpr size_t kExtensionCapacity = 1024;

    ZevFolderIterator() = default;
    ~ZevFolderIterator() { Close(); }
    ZevFolderIterator(const ZevFolderIterator&) = delete;
    ZevFolderIterator& operator=(const ZevFolderIterator&) = delete;

    // A text without '*' names a folder and lists all its entries; else the
    // last piece is the pattern. True when an entry became current.
    bool Open(const char* pattern);
    bool Next();
    void Close();
    bool IsValid() const { return mListing != nullptr; }

    // Links are reported as what they are, never as the folder they point to.
    bool IsFolder() const { return mIsFolder; }
    const char* GetEntryName() const { return mEntryName; }
    // Text after the last '.' of the name ("" without one); valid until the
    // next call.
    const char* GetEntryExtension();

private:
    bool Advance();

    void* mListing = nullptr;
    ZevString mPattern;
    ZevString mEntryName;
    bool mIsFolder = false;
    char mExtension[kExtensionCapacity] = {0};
};
