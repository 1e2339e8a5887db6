#pragma once

// Notifications for the person importing or exporting a file. Each kind is
// a registered entry (an id with a type, a description and a header);
// raising it records an occurrence, optionally with a detail such as the
// name of an object or a file. The collected entries are written as lines
// through the manager's message emitters (and so into the notification's
// own log file while it is open with one) and can be handed one by one to
// an application through the delivery hooks.
//
// A manager holds at most one user notification, made by Create and ended
// by Destroy (or by the manager when it goes). Entries and occurrences
// exist only while it is open and are rebuilt at each opening. Not
// synchronised: for the thread that reads or writes files with the manager.

#include "scene/core/zev_array.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_string.h"

class ZevFileMessageEmitter;
class ZevManager;
class ZevMessage;
class ZevMessageEmitterList;
class ZevObject;

// The label index of a type: 0 for error (bit 1, and for no known bit), 1
// for warning (bit 2), 2 for information (bit 4).
int ZevNotificationTypeIndex(int type);
// "ERROR  ", "WARNING" or "INFO   " by the type's label index.
const char* ZevNotificationTypeLabel(int type);

class ZevNotificationEntry {
public:
    enum Type { eError = 1, eWarning = 2, eInformation = 4 };

    // Silent and without details.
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
    const ZevArray<ZevString*>& GetDetails() const { return mDetails; }
    // True from registration until the first occurrence.
    bool IsSilent() const { return mSilent; }
    void SetSilent(bool silent) { mSilent = silent; }

    // -1 for an empty text or one already held (byte for byte), else the
    // new detail's index.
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

class ZevNotificationCursor;

class ZevUserNotification {
public:
    // The standard entries, registered in this order at every opening.
    enum EntryId {
        eBindPoseInvalidObject = 0,
        eBindPoseInvalidRoot = 1,
        eBindPoseNodeNotInBindPose = 2,
        eBindPoseClusterNotInBindPose = 3,
        eBindPoseClusterAncestorNotInBindPose = 4,
        eBindPoseMatrixMismatch = 5,
        eFileReadOrWrite = 7,
        eEmbedMediaNotFound = 6,
    };
    // What an output walks: the entries, or the occurrences.
    enum OutputKind { eEntries = 0, eOccurrences = 1 };

    // The manager's notification when it has one (the new name and message
    // are then ignored); otherwise a new one, opened and given to the
    // manager. Null without a manager.
    static ZevUserNotification* Create(ZevManager* manager, const char* logFileName, const char* openingMessage);
    // Closes and destroys the manager's notification, if any.
    static void Destroy(ZevManager* manager);

    // Not opened yet. A non-empty log file name must be one file name
    // (no folder, no "." or ".."): the log goes to the log folder.
    ZevUserNotification(ZevManager* manager, const char* logFileName, const char* openingMessage);
    virtual ~ZevUserNotification();
    ZevUserNotification(const ZevUserNotification&) = delete;
    ZevUserNotification& operator=(const ZevUserNotification&) = delete;

    // Opens (again after a shutdown): the log file when named, then the
    // standard entries. A log name that is not one file name opens no file
    // and sends an error to the manager's emitters; the lines still reach
    // them.
    void Initialize();
    // Closes: entries and occurrences go, the log file leaves the emitters.
    void Shutdown();
    bool IsOpen() const { return mOpen; }
    // The list the lines go to; the manager hands over its new one.
    void SetMessageEmitter(ZevMessageEmitterList* list) { mEmitterList = list; }

    // ---- entries and occurrences
    // Gives the id; an id already registered (or a negative one) changes nothing.
    int AddEntry(int id, const char* description, const char* header, int type);
    // The occurrence's index, or -1 for an unregistered or negative id.
    int AddDetail(int id, const char* detail);
    int AddDetail(int id) { return AddDetail(id, ""); }
    // The object's name as the detail.
    int AddDetail(int id, ZevObject* object);

    // -1 while closed.
    int GetEntryCount() const;
    // Null when absent.
    ZevNotificationEntry* GetEntry(int id) const;
    // In registration order; null outside the range.
    ZevNotificationEntry* GetEntryAt(int index) const;
    // -1 while closed.
    int GetOccurrenceCount() const;
    // The detail index; 0 and a null entry while closed, -2 and a null
    // entry for a bad index.
    int GetOccurrence(int index, ZevNotificationEntry*& entry) const;

    // ---- output (deliver-only suppresses the log lines)
    // Delivers every entry or occurrence (index -1) or one, then writes the
    // lines; the delivery result. False while closed, for an index below -1
    // or another kind.
    bool Output(int kind = eEntries, int index = -1, bool deliverOnly = false);
    // One entry, or each of its occurrences, then its line with every detail.
    bool OutputById(int id, int kind = eEntries, bool deliverOnly = false);
    // A passing entry of its own, delivered and written, then dropped.
    bool OutputMessage(const char* description, const char* header, int type, bool deliverOnly = false);
    // Every copy of the cursor from the first; true when a delivery was.
    bool OutputCursor(ZevNotificationCursor& cursor, bool deliverOnly = false);
    // The lines of every entry or occurrence (index -1) or of one; entries
    // never raised write nothing.
    void WriteToLog(int kind = eEntries, int index = -1);

    // ---- what an application may override
    // The temporary folder.
    virtual void GetLogFolder(ZevString& folder);
    // Last step of closing.
    virtual bool OnClosed() { return true; }
    virtual void OnOpening() {}
    virtual void OnLogClosing() {}
    virtual void OnOpened() {}
    // Hands one entry (and a detail index, -1 for all) to the application.
    virtual bool Deliver(bool enabled, ZevNotificationEntry* entry, int detailIndex);
    // When enabled, Deliver for each in order; true when all answered true.
    virtual bool DeliverOccurrences(bool enabled, const ZevArray<ZevNotificationOccurrence*>& occurrences);
    virtual bool DeliverEntries(bool enabled, const ZevArray<ZevNotificationEntry*>& entries);
    virtual void OnClosing() {}

private:
    void RegisterStandardEntries();
    void ClearEntriesAndOccurrences();
    void OpenLogFile(const ZevString& folder);
    void CloseLogFile();
    // The entry's line, with all details (-1) or one, to every emitter.
    void WriteEntryLine(const ZevNotificationEntry* entry, int detailIndex);
    // Sends a message the notification makes itself; the list takes it.
    void Emit(ZevMessage* message);

    ZevString mLogFileName;
    ZevString mOpeningMessage;
    ZevFileMessageEmitter* mLogEmitter = nullptr;
    ZevMessageEmitterList* mEmitterList = nullptr;
    bool mOpen = false;
    // Entries by id, and the same entries in registration order (owned).
    mutable ZevSortedPointerMap mEntriesById{20};
    ZevArray<ZevNotificationEntry*> mEntries;
    ZevArray<ZevNotificationOccurrence*> mOccurrences;
    ZevManager* mManager;
};

// A snapshot of the raised entries of some types: copies of the entries
// (kind 0), or one copy per occurrence carrying only its detail (kind 1),
// walked with a position.
class ZevNotificationCursor {
public:
    // Builds the snapshot at once; types are a mask over the entry types.
    ZevNotificationCursor(ZevUserNotification* notification, int typeMask, int kind, bool withoutDetails);
    virtual ~ZevNotificationCursor();
    ZevNotificationCursor(const ZevNotificationCursor&) = delete;
    ZevNotificationCursor& operator=(const ZevNotificationCursor&) = delete;

    // The first copy (null when empty).
    ZevNotificationEntry* First();
    // One forward; null, moving to the end, from the last copy; null
    // without moving at the end, when unpositioned or empty.
    ZevNotificationEntry* Next();
    // One back; null, becoming unpositioned, from the first copy; null when
    // unpositioned or empty.
    ZevNotificationEntry* Previous();
    void Reset() { mPosition = -1; }
    int GetCount() const { return mCopies.GetCount(); }

protected:
    virtual void Build(ZevUserNotification* notification);

private:
    // A raised entry's copy with the given details.
    void AddCopy(const ZevNotificationEntry& entry, const ZevString* const* details, int detailCount);
    ZevNotificationEntry* CopyAt(int position) const;

    int mTypeMask;
    int mKind;
    bool mWithoutDetails;
    int mPosition = -1;
    ZevArray<ZevNotificationEntry*> mCopies;
};
