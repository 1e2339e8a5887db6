/*
 * Collects notifications for a manager and passes them on in two ways: to Deliver and, unless the
 * caller asks for delivery only, as log messages through the manager's emitter list. Entries hold
 * a kind of notification with its distinct detail texts; occurrences record each AddDetail call in
 * order and point into those entries. Create builds and initializes the object before placing it
 * in the manager's slot, and Destroy undoes this. The mOpen flag, set at the end of Initialize and
 * cleared at the end of Shutdown, gates the output and the counts.
 */
#include "scene/processing/zev_user_notification.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/core/zev_log_msg.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_message_emitter.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_path.h"

#include <cstring>
#include <new>

namespace {

struct StandardEntry {
    int id;
    int type;
    const char* description;
    const char* header;
};

// Each row is id, type, description, header. AddEntry takes the type last, so
// RegisterStandardEntries reorders the fields.
const StandardEntry kStandardEntries[] = {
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
    {ZevUserNotification::eFileReadOrWrite, ZevNotificationEntry::eWarning, "Reading or writing file.",
     "While reading or writing a file the following notifications have been raised."},
    {ZevUserNotification::eEmbedMediaNotFound, ZevNotificationEntry::eWarning, "Embed Media:",
     "The following texture(s) will not be embedded in your scene, as the plug-in cannot locate them:"},
};

// Padded to seven characters so that the text after the bracket lines up in the log. The order
// must match the results of ZevNotificationTypeIndex.
const char* const kTypeLabels[3] = {"ERROR  ", "WARNING", "INFO   "};

// Answers null without running the constructor when there is no memory. Objects made here must go
// back through DeleteOnHeap, not delete.
template <typename T, typename... Args>
T* NewOnHeap(Args&&... args)
{
    void* memory = ZevTryMalloc(sizeof(T));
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

// The log goes into the log folder and nowhere else: one file name.
bool IsSingleFileName(const char* name)
{
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    // Separators and the colon are refused, so "run.log" passes while "logs/run.log" and
    // "C:run.log" do not.
    return std::strpbrk(name, "/\\:") == nullptr;
}

void ZevDestroyManagerUserNotification(ZevManager* manager) { ZevUserNotification::Destroy(manager); }

void ZevPassEmitterList(ZevUserNotification* notification, ZevMessageEmitterList* list)
{
    notification->SetMessageEmitter(list);
}

} // namespace

// The bits are tested from most to least severe, so a type with both error and warning bits counts
// as an error. A type with none of them does too, which keeps the result within 0 to 2 for the
// label array.
int ZevNotificationTypeIndex(int type)
{
    if (type & ZevNotificationEntry::eError)
        return 0;
    if (type & ZevNotificationEntry::eWarning)
        return 1;
    if (type & ZevNotificationEntry::eInformation)
        return 2;
    return 0;
}

const char* ZevNotificationTypeLabel(int type) { return kTypeLabels[ZevNotificationTypeIndex(type)]; }

// ---- entries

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

// Answers the new detail's index, or -1 when nothing was added: for null or empty text, for text
// the entry already holds, and when storage fails. A duplicate does not give the index of the held
// text.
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

// ---- lifetime

ZevUserNotification* ZevUserNotification::Create(ZevManager* manager, const char* logFileName,
                                                 const char* openingMessage)
{
    if (!manager)
        return nullptr;
    // A manager keeps one notification. When it has one already, the file name and opening message
    // passed here are ignored.
    if (ZevUserNotification* existing = manager->GetUserNotification())
        return existing;
    ZevUserNotification* notification = NewOnHeap<ZevUserNotification>(manager, logFileName, openingMessage);
    if (!notification)
        return nullptr;
    notification->Initialize();
    manager->SetUserNotification(notification);
    return notification;
}

void ZevUserNotification::Destroy(ZevManager* manager)
{
    ZevUserNotification* notification = manager ? manager->GetUserNotification() : nullptr;
    if (!notification)
        return;
    // The slot is emptied first, so the manager no longer hands out the object while it closes.
    // The Shutdown in the destructor then finds it closed and returns at once.
    manager->SetUserNotification(nullptr);
    notification->Shutdown();
    DeleteOnHeap(notification);
}

ZevUserNotification::ZevUserNotification(ZevManager* manager, const char* logFileName, const char* openingMessage)
    : mLogFileName(logFileName ? logFileName : ""), mOpeningMessage(openingMessage ? openingMessage : ""),
      mManager(manager)
{
    // Any notification may end up in a manager's slot.
    ZevSetUserNotificationHooks(ZevDestroyManagerUserNotification, ZevPassEmitterList);
}

ZevUserNotification::~ZevUserNotification()
{
    Shutdown();
    // Shutdown does nothing on an object that was never opened, yet AddEntry works on one. These
    // two calls release what such an object holds.
    ClearEntriesAndOccurrences();
    CloseLogFile();
}

void ZevUserNotification::Initialize()
{
    ZevString folder;
    GetLogFolder(folder);
    // Must come before OpenLogFile, which adds the log emitter to this list and sends the opening
    // message through it.
    mEmitterList = mManager ? &mManager->GetMessageEmitter() : nullptr;
    if (!mLogFileName.IsEmpty())
        OpenLogFile(folder);
    // Entries added before this point are dropped, so callers have to register their own after
    // initialization.
    ClearEntriesAndOccurrences();
    RegisterStandardEntries();
    OnOpening();
    OnOpened();
    // Set last: while OnOpening and OnOpened run, the Output calls still answer false and no entry
    // line is written.
    mOpen = true;
}

void ZevUserNotification::Shutdown()
{
    if (!mOpen)
        return;
    // OnClosing and OnLogClosing run while the entries, the log file and mOpen are still in place,
    // so they can still write. By OnClosed the entries and the log are gone.
    OnClosing();
    OnLogClosing();
    ClearEntriesAndOccurrences();
    CloseLogFile();
    OnClosed();
    mOpen = false;
}

void ZevUserNotification::GetLogFolder(ZevString& folder) { folder = ZevPathUtils::GetTemporaryFolder(); }

void ZevUserNotification::OpenLogFile(const ZevString& folder)
{
    // Drops a log left from an earlier opening, since mLogEmitter is overwritten below.
    CloseLogFile();
    if (!IsSingleFileName(mLogFileName.Buffer())) {
        Emit(ZevLogMsg::CreateError("User notification log not opened: its name must be a single file name.",
                                    nullptr));
        return;
    }
    const ZevString path = ZevPathUtils::Join(folder.Buffer(), mLogFileName.Buffer());
    ZevPathUtils::CreateFolder(ZevPathUtils::GetFolderName(path.Buffer()).Buffer());
    ZevFileMessageEmitter* emitter = NewOnHeap<ZevFileMessageEmitter>();
    if (!emitter)
        return;
    if (!emitter->OpenPrivateAppend(path.Buffer())) {
        DeleteOnHeap(emitter);
        Emit(ZevLogMsg::CreateError("User notification log not opened: the file cannot be created or is not a "
                                    "private regular file.",
                                    nullptr));
        return;
    }
    mLogEmitter = emitter;
    if (mEmitterList) {
        mEmitterList->Add(mLogEmitter);
        // Sent after the emitter has joined the list, so that the opening message reaches the new
        // log file as well.
        Emit(ZevLogMsg::CreateInfo(mOpeningMessage.Buffer(), nullptr));
    }
}

void ZevUserNotification::CloseLogFile()
{
    if (!mLogEmitter)
        return;
    if (mEmitterList) {
        for (int i = 0; i < mEmitterList->GetCount(); ++i) {
            // Removed only if the list still holds it, and before the emitter is deleted, so that
            // the list is not left with a dangling pointer.
            if (mEmitterList->GetAt(i) == mLogEmitter) {
                mEmitterList->Remove(mLogEmitter);
                break;
            }
        }
    }
    DeleteOnHeap(mLogEmitter);
    mLogEmitter = nullptr;
}

void ZevUserNotification::RegisterStandardEntries()
{
    for (const StandardEntry& entry : kStandardEntries)
        AddEntry(entry.id, entry.description, entry.header, entry.type);
}

void ZevUserNotification::ClearEntriesAndOccurrences()
{
    // Occurrences point at entries and go first. They are plain blocks from ZevTryMalloc without a
    // constructor call, so freeing is enough, while entries need their destructor to release the
    // details.
    for (ZevNotificationOccurrence* occurrence : mOccurrences)
        ZevFree(occurrence);
    mOccurrences.Clear();
    for (ZevNotificationEntry* entry : mEntries)
        DeleteOnHeap(entry);
    mEntries.Clear();
    mEntriesById.Clear();
}

// ---- entries and occurrences

int ZevUserNotification::AddEntry(int id, const char* description, const char* header, int type)
{
    // The id comes back on every path, even when nothing was stored; GetEntry tells whether the
    // entry exists. An id already in use keeps its first texts and type.
    if (id < 0 || GetEntry(id))
        return id;
    ZevNotificationEntry* entry = NewOnHeap<ZevNotificationEntry>(type, description, header);
    if (!entry)
        return id;
    if (mEntries.Add(entry) < 0) {
        DeleteOnHeap(entry);
        return id;
    }
    // The list owns the entry and the map only finds it. If the map cannot take it, the entry just
    // appended is removed again so that the two stay in step.
    if (!mEntriesById.Add(static_cast<uint64_t>(id), entry)) {
        mEntries.RemoveLast();
        DeleteOnHeap(entry);
    }
    return id;
}

int ZevUserNotification::AddDetail(int id, const char* detail)
{
    ZevNotificationEntry* entry = id >= 0 ? GetEntry(id) : nullptr;
    if (!entry)
        return -1;
    auto* occurrence = static_cast<ZevNotificationOccurrence*>(ZevTryMalloc(sizeof(ZevNotificationOccurrence)));
    if (!occurrence)
        return -1;
    // WriteEntryLine skips silent entries; the first recorded occurrence makes this one eligible
    // for the log.
    entry->SetSilent(false);
    occurrence->mEntry = entry;
    // May be -1, for a repeated text for instance. The occurrence is recorded all the same, and -1
    // later stands for the entry as a whole. The value returned below is the occurrence's index,
    // not the detail's.
    occurrence->mDetailIndex = entry->AddDetail(detail);
    const int index = mOccurrences.Add(occurrence);
    if (index < 0)
        ZevFree(occurrence);
    return index;
}

// A null object gives an empty detail, so the occurrence is still counted but adds no text.
int ZevUserNotification::AddDetail(int id, ZevObject* object) { return AddDetail(id, object ? object->GetName() : ""); }

// While closed the answer is -1, which tells that state apart from an open object with no entries.
int ZevUserNotification::GetEntryCount() const { return mOpen ? mEntries.GetCount() : -1; }

ZevNotificationEntry* ZevUserNotification::GetEntry(int id) const
{
    if (id < 0)
        return nullptr;
    return static_cast<ZevNotificationEntry*>(mEntriesById.Find(static_cast<uint64_t>(id)));
}

ZevNotificationEntry* ZevUserNotification::GetEntryAt(int index) const
{
    return index >= 0 && index < mEntries.GetCount() ? mEntries[index] : nullptr;
}

int ZevUserNotification::GetOccurrenceCount() const { return mOpen ? mOccurrences.GetCount() : -1; }

// Answers the detail index, -1 for an occurrence without a detail of its own, -2 for an index out
// of range and 0 while closed. As 0 is also a valid detail index, callers must check that entry is
// not null.
int ZevUserNotification::GetOccurrence(int index, ZevNotificationEntry*& entry) const
{
    entry = nullptr;
    if (!mOpen)
        return 0;
    if (index < 0 || index >= mOccurrences.GetCount())
        return -2;
    entry = mOccurrences[index]->mEntry;
    return mOccurrences[index]->mDetailIndex;
}

// ---- delivery

bool ZevUserNotification::Deliver(bool, ZevNotificationEntry*, int) { return true; }

bool ZevUserNotification::DeliverOccurrences(bool enabled, const ZevArray<ZevNotificationOccurrence*>& occurrences)
{
    bool all = true;
    if (!enabled)
        return all;
    for (ZevNotificationOccurrence* occurrence : occurrences)
        all = Deliver(enabled, occurrence->mEntry, occurrence->mDetailIndex) && all;
    return all;
}

bool ZevUserNotification::DeliverEntries(bool enabled, const ZevArray<ZevNotificationEntry*>& entries)
{
    bool all = true;
    if (!enabled)
        return all;
    for (ZevNotificationEntry* entry : entries)
        all = Deliver(enabled, entry, -1) && all;
    return all;
}

// ---- output

bool ZevUserNotification::Output(int kind, int index, bool deliverOnly)
{
    if (!mOpen || index < -1 || (kind != eEntries && kind != eOccurrences))
        return false;
    bool delivered = false;
    if (kind == eEntries) {
        delivered = index == -1 ? DeliverEntries(true, mEntries) : Deliver(true, GetEntryAt(index), -1);
    } else if (index == -1) {
        delivered = DeliverOccurrences(true, mOccurrences);
    } else if (index < mOccurrences.GetCount()) {
        const ZevNotificationOccurrence& occurrence = *mOccurrences[index];
        if (occurrence.mDetailIndex < occurrence.mEntry->GetDetailCount())
            delivered = Deliver(true, occurrence.mEntry, occurrence.mDetailIndex);
    }
    // The log is written whether or not delivery succeeded. An index of -1 covers the whole list
    // in both steps.
    if (!deliverOnly)
        WriteToLog(kind, index);
    return delivered;
}

bool ZevUserNotification::OutputById(int id, int kind, bool deliverOnly)
{
    if (!mOpen || kind < eEntries || kind > eOccurrences)
        return false;
    ZevNotificationEntry* entry = GetEntry(id);
    if (!entry)
        return false;
    bool delivered = false;
    if (kind == eEntries) {
        delivered = Deliver(true, entry, -1);
    } else {
        for (ZevNotificationOccurrence* occurrence : mOccurrences) {
            if (occurrence->mEntry == entry && occurrence->mDetailIndex < entry->GetDetailCount())
                delivered = Deliver(true, entry, occurrence->mDetailIndex);
        }
    }
    if (!deliverOnly)
        WriteEntryLine(entry, -1);
    return delivered;
}

bool ZevUserNotification::OutputMessage(const char* description, const char* header, int type, bool deliverOnly)
{
    if (!mOpen)
        return false;
    // Lives on the stack and is not registered, so nothing may keep its pointer after this call.
    ZevNotificationEntry entry(type, description, header);
    entry.SetSilent(false);
    const bool delivered = Deliver(true, &entry, -1);
    if (!deliverOnly)
        WriteEntryLine(&entry, -1);
    return delivered;
}

bool ZevUserNotification::OutputCursor(ZevNotificationCursor& cursor, bool deliverOnly)
{
    if (cursor.GetCount() == 0)
        return false;
    bool any = false;
    for (ZevNotificationEntry* entry = cursor.First(); entry; entry = cursor.Next()) {
        // True as soon as one delivery succeeds, unlike DeliverEntries, which needs them all.
        any = Deliver(true, entry, -1) || any;
        if (!deliverOnly)
            WriteEntryLine(entry, -1);
    }
    cursor.Reset();
    return any;
}

void ZevUserNotification::WriteToLog(int kind, int index)
{
    if (!mOpen || index < -1)
        return;
    if (kind == eEntries) {
        for (int i = 0; i < mEntries.GetCount(); ++i) {
            if (index == -1 || index == i)
                WriteEntryLine(mEntries[i], -1);
        }
    } else if (kind == eOccurrences) {
        for (int i = 0; i < mOccurrences.GetCount(); ++i) {
            const ZevNotificationOccurrence& occurrence = *mOccurrences[i];
            if ((index == -1 || index == i) && occurrence.mDetailIndex < occurrence.mEntry->GetDetailCount())
                WriteEntryLine(occurrence.mEntry, occurrence.mDetailIndex);
        }
    }
}

void ZevUserNotification::WriteEntryLine(const ZevNotificationEntry* entry, int detailIndex)
{
    if (!mOpen || !entry || entry->IsSilent())
        return;
    // A warning "Embed Media:" with the detail "wood.png" becomes "[WARNING] Embed Media: - ",
    // then the header, a space and "wood.png". With detailIndex -1 all details follow in order;
    // with 1, just the second.
    ZevString line = ZevString("[") + ZevNotificationTypeLabel(entry->GetType()) + "] " + entry->GetDescription() +
                     " - " + entry->GetHeader();
    for (int i = 0; i < entry->GetDetailCount(); ++i) {
        if (detailIndex == -1 || detailIndex == i) {
            line += " ";
            line += *entry->GetDetail(i);
        }
    }
    const int type = entry->GetType();
    ZevLogMsg* message = type == ZevNotificationEntry::eWarning       ? ZevLogMsg::CreateWarning(line.Buffer(), nullptr)
                         : type == ZevNotificationEntry::eInformation ? ZevLogMsg::CreateInfo(line.Buffer(), nullptr)
                                                                      : ZevLogMsg::CreateError(line.Buffer(), nullptr);
    Emit(message);
}

// Takes over the message: the list gets it, or it is destroyed here when there is no list. Callers
// must not touch it afterwards.
void ZevUserNotification::Emit(ZevMessage* message)
{
    if (!message)
        return;
    if (mEmitterList)
        mEmitterList->Emit(message);
    else
        message->Destroy();
}
