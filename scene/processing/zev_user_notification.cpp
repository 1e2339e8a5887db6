#include "scene/processing/zev_user_notification.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_object.h"

#include <cstring>
#include <new>

namespace {

struct StandardEntry {
    int id;
    int type;
    const char* description;
    const char* header;
};

const StandardEntry kBindPoseEntries[] = {
    {ZevUserNotification::eBindPoseInvalidObject, ZevNotificationEntry::eError, "BindPose - Invalid BindPose",
     "This object is not a BindPose."},
    {ZevUserNotification::eBindPoseInvalidRoot, ZevNotificationEntry::eError, "BindPose - Invalid Argument",
     "The pRoot pointer is NULL."},
    {ZevUserNotification::eBindPoseNodeNotInBindPose, ZevNotificationEntry::eWarning,
     "BindPose - Incomplete BindPose [nodes parents]",
     "The following parent and/or ancestor node(s) is/are not part of the BindPose definition."},
    {ZevUserNotification::eBindPoseClusterNotInBindPose, ZevNotificationEntry::eWarning,
     "BindPose - Incomplete BindPose [link nodes]",
     "The following Link node(s) is/are not part of the BindPose definition."},
    {ZevUserNotification::eBindPoseClusterAncestorNotInBindPose, ZevNotificationEntry::eWarning,
     "BindPose - Incomplete BindPose [link nodes parents]",
     "The following parent and/or ancestor node of the Link(s) is/are not part of the BindPose definition."},
    {ZevUserNotification::eBindPoseMatrixMismatch, ZevNotificationEntry::eWarning, "BindPose - Mismatched Matrices",
     "The relative matrix of the following link(s) do not match the one stored in the BindPose definition."},
};

template <typename T, typename... Args>
T* NewOnHeap(Args&&... args)
{
    void* memory = ZevMalloc(sizeof(T));
    return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}

template <typename T>
void DeleteOnHeap(T* object)
{
    if (!object)
        return;
    object->~T();
    ZevFree(object);
}

} // namespace

ZevNotificationEntry::ZevNotificationEntry(int type, const char* description, const char* header)
    : mType(type), mDescription(description ? description : ""), mHeader(header ? header : "")
{
}

ZevNotificationEntry::~ZevNotificationEntry()
{
    for (ZevString* detail : mDetails)
        DeleteOnHeap(detail);
    mDetails.Clear();
}

const ZevString* ZevNotificationEntry::GetDetail(int index) const
{
    return index >= 0 && index < mDetails.GetCount() ? mDetails[index] : nullptr;
}

int ZevNotificationEntry::AddDetail(const char* detail)
{
    if (!detail || !*detail)
        return -1;
    for (const ZevString* held : mDetails) {
        if (std::strcmp(held->Buffer(), detail) == 0)
            return -1;
    }
    ZevString* copy = NewOnHeap<ZevString>(detail);
    if (!copy)
        return -1;
    const int index = mDetails.Add(copy);
    if (index < 0)
        DeleteOnHeap(copy);
    return index;
}

ZevUserNotification::ZevUserNotification()
{
    for (const StandardEntry& entry : kBindPoseEntries)
        AddEntry(entry.id, entry.description, entry.header, entry.type);
}

ZevUserNotification::~ZevUserNotification()
{
    for (RegisteredEntry& registered : mEntries)
        DeleteOnHeap(registered.mEntry);
    mEntries.Clear();
    mOccurrences.Clear();
}

int ZevUserNotification::AddEntry(int id, const char* description, const char* header, int type)
{
    if (GetEntry(id))
        return id;
    ZevNotificationEntry* entry = NewOnHeap<ZevNotificationEntry>(type, description, header);
    if (!entry)
        return id;
    if (mEntries.Add(RegisteredEntry{id, entry}) < 0)
        DeleteOnHeap(entry);
    return id;
}

int ZevUserNotification::AddDetail(int id, const char* detail)
{
    ZevNotificationEntry* entry = id >= 0 ? GetEntry(id) : nullptr;
    if (!entry)
        return -1;
    entry->SetSilent(false);
    ZevNotificationOccurrence occurrence;
    occurrence.mEntry = entry;
    occurrence.mDetailIndex = entry->AddDetail(detail);
    return mOccurrences.Add(occurrence);
}

int ZevUserNotification::AddDetail(int id, const ZevObject* object)
{
    return AddDetail(id, object ? object->GetName() : "");
}

ZevNotificationEntry* ZevUserNotification::GetEntry(int id) const
{
    for (const RegisteredEntry& registered : mEntries) {
        if (registered.mId == id)
            return registered.mEntry;
    }
    return nullptr;
}

ZevNotificationEntry* ZevUserNotification::GetEntryAt(int index) const
{
    return index >= 0 && index < mEntries.GetCount() ? mEntries[index].mEntry : nullptr;
}

int ZevUserNotification::GetOccurrence(int index, ZevNotificationEntry*& entry) const
{
    if (index < 0 || index >= mOccurrences.GetCount()) {
        entry = nullptr;
        return -2;
    }
    entry = mOccurrences[index].mEntry;
    return mOccurrences[index].mDetailIndex;
}
