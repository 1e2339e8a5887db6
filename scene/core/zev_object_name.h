#pragma once

// The names of a toolkit object: the name it was created with, the name it
// has now, its namespace and the prefix that name-clash renaming puts in
// front of the current name.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

#include <atomic>
#include <cstdint>

class ZevObjectName {
public:
    explicit ZevObjectName(const char* name = nullptr);
    ZevObjectName(const ZevObjectName& other) = default;
    ZevObjectName& operator=(const ZevObjectName& other);
    ~ZevObjectName() = default;

    // Sets the current name as well.
    void SetInitialName(const char* name);
    const char* GetInitialName() const { return mInitialName; }
    void SetCurrentName(const char* name)
    {
        mCurrentName = name;
        NoteRename();
    }
    const char* GetCurrentName() const { return mCurrentName; }
    void SetNameSpace(const char* nameSpace) { mNameSpace = nameSpace; }
    const char* GetNameSpace() const { return mNameSpace; }
    void SetPrefix(const char* prefix) { mPrefix = prefix; }
    const char* GetPrefix() const { return mPrefix; }

    bool IsRenamed() const { return mInitialName != mCurrentName; }

    // The namespace split at the separator, segments from the last to the
    // first ("a:b:c" gives c, b, a). The strings come from ZevMalloc and
    // belong to the caller (ZevArrayDeleteAll releases them).
    ZevArray<ZevString*> GetNameSpaceArray(char separator) const;

    // Grows whenever any existing record changes its current name, so that
    // lookups by name can keep what they worked out until then.
    static uint64_t GetRenameCount() { return sRenames.load(std::memory_order_relaxed); }

private:
    static void NoteRename() { sRenames.fetch_add(1, std::memory_order_relaxed); }
    static std::atomic<uint64_t> sRenames;

    ZevString mPrefix;
    ZevString mInitialName;
    ZevString mCurrentName;
    ZevString mNameSpace;
};
