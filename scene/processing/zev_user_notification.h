#pragma once

// Notifications for the person importing or exporting a file: each kind is
// a registered entry (an id with a type, a description and a header), and
// raising it records an occurrence, optionally with a detail such as the
// name of the object concerned. A new notification holds the bind-pose
// entries that the bind-pose check raises.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

class ZevObject;

class ZevNotificationEntry {
public:
    enum Type { eError = 1, eWarning = 2, eInformation = 4 };

    ZevNotificationEntry(int type, const char* description, const char* header);
    ~ZevNotificationEntry();
    ZevNotificationEntry(const ZevNotificationEntry&) = delete;
    ZevNotificationEntry& operator=(const ZevNotificationEntry&) = delete;

    int GetType() const { return mType; }
    const ZevString& GetDescription() const { return mDescription; }
    const ZevString& GetHeader() const { return mHeader; }
    int GetDetailCount() const { return mDetails.GetCount(); }
    // Null outside the range.
    const ZevString* GetDetail(int index) const;
    // True from registration until the first occurrence.
    bool IsSilent() const { return mSilent; }
    void SetSilent(bool silent) { mSilent = silent; }

    // -1 for an empty text or one already held, else the new detail's index.
    int AddDetail(const char* detail);

private:
    bool mSilent = true;
    int mType;
    ZevString mDescription;
    ZevString mHeader;
    ZevArray<ZevString*> mDetails;
};

struct ZevNotificationOccurrence {
    ZevNotificationEntry* mEntry = nullptr;
    // -1: no particular detail.
    int mDetailIndex = -1;
};

class ZevUserNotification {
public:
    enum EntryId {
        eBindPoseInvalidObject = 0,
        eBindPoseInvalidRoot = 1,
        eBindPoseNodeNotInBindPose = 2,
        eBindPoseClusterNotInBindPose = 3,
        eBindPoseClusterAncestorNotInBindPose = 4,
        eBindPoseMatrixMismatch = 5,
    };

    ZevUserNotification();
    virtual ~ZevUserNotification();
    ZevUserNotification(const ZevUserNotification&) = delete;
    ZevUserNotification& operator=(const ZevUserNotification&) = delete;

    // Gives the id; an id already registered keeps its entry.
    int AddEntry(int id, const char* description, const char* header, int type);
    // The occurrence's index, or -1 for an unregistered id.
    int AddDetail(int id, const char* detail);
    int AddDetail(int id) { return AddDetail(id, ""); }
    int AddDetail(int id, const ZevObject* object);

    int GetEntryCount() const { return mEntries.GetCount(); }
    // Null when absent.
    ZevNotificationEntry* GetEntry(int id) const;
    // In registration order; null outside the range.
    ZevNotificationEntry* GetEntryAt(int index) const;
    int GetOccurrenceCount() const { return mOccurrences.GetCount(); }
    // The detail index; -2 and a null entry for a bad index.
    int GetOccurrence(int index, ZevNotificationEntry*& entry) const;

private:
    struct RegisteredEntry {
        int mId;
        ZevNotificationEntry* mEntry;
    };
    ZevArray<RegisteredEntry> mEntries;
    ZevArray<ZevNotificationOccurrence> mOccurrences;
};
