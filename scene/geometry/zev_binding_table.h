#pragma once

// Binding tables map the names of one side of a shading network (a
// shader's parameters and semantics) onto the other (properties, constants,
// operators, other tables). Binding operators are the other table kind.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"

#include <cstdint>

// One row: two texts, the kind of thing each side names, and a caller's tag.
class ZevBindingTableEntry {
public:
    ZevBindingTableEntry();
    ZevBindingTableEntry(const ZevBindingTableEntry& other) = default;
    ZevBindingTableEntry& operator=(const ZevBindingTableEntry& other) = default;

    // Null or "" makes the text empty; the getters never give null.
    void SetSource(const char* text);
    const char* GetSource() const { return mSource.Buffer(); }
    void SetDestination(const char* text);
    const char* GetDestination() const { return mDestination.Buffer(); }

    void SetEntryType(const char* type, bool asSource);
    const char* GetEntryType(bool asSource) const;

    void SetUserDataPtr(void* data) { mUserData = data; }
    void* GetUserDataPtr() { return mUserData; }
    const void* GetUserDataPtr() const { return mUserData; }

private:
    ZevString mSource;
    ZevString mDestination;
    ZevString mSourceType;
    ZevString mDestinationType;
    void* mUserData = nullptr;
};

class ZevBindingTableBase : public ZevRegisteredClass<ZevBindingTableBase, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevBindingTableBase() override;

    ZevObject& Copy(const ZevObject& other) override;

    // The reference lasts until the list grows again or is replaced.
    ZevBindingTableEntry& AddNewEntry();
    uint64_t GetEntryCount() const { return mCount; }
    // An index at or past the count gives a scratch entry in the default
    // state, never memory outside the list.
    ZevBindingTableEntry& GetEntry(uint64_t index);
    const ZevBindingTableEntry& GetEntry(uint64_t index) const;
    // The lowest index whose text matches byte for byte; null when none.
    ZevBindingTableEntry* GetEntryForSource(const char* text) const;
    ZevBindingTableEntry* GetEntryForDestination(const char* text) const;

    uint64_t GetEntryCapacity() const { return mCapacity; }

private:
    bool Reserve(uint64_t capacity);
    void ReleaseEntries();
    ZevBindingTableEntry& Scratch() const;

    ZevBindingTableEntry* mEntries = nullptr;
    uint64_t mCapacity = 0;
    uint64_t mCount = 0;
    // What an index past the count reads and writes.
    mutable ZevBindingTableEntry mScratch;
};

class ZevBindingTable : public ZevRegisteredClass<ZevBindingTable, ZevBindingTableBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    void ConstructProperties(bool forceSet) override;

    // The rendering target; an implementation finds its tables by it.
    ZevTypedProperty<ZevString> TargetName;
    // A free kind, "default" when a description does not say.
    ZevTypedProperty<ZevString> TargetType;
    // '|'-separated file references of the shader description; a video
    // connected to "DescAbsoluteURL" writes its paths into both.
    ZevTypedProperty<ZevString> DescRelativeURL;
    ZevTypedProperty<ZevString> DescAbsoluteURL;
    ZevTypedProperty<ZevString> DescTAG;
    // The same for the shader code.
    ZevTypedProperty<ZevString> CodeRelativeURL;
    ZevTypedProperty<ZevString> CodeAbsoluteURL;
    ZevTypedProperty<ZevString> CodeTAG;
};
