/*
 * Steps back and forth over private copies of a notification's entries, filtered by type and
 * silence. The constructor takes the whole snapshot, so First, Next and Previous only move
 * mPosition over mCopies and later changes to the notification do not show. The cursor owns the
 * copies, and the pointers it hands out die with it.
 */
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/processing/zev_user_notification.h"

#include <new>

ZevNotificationCursor::ZevNotificationCursor(ZevUserNotification* notification, int typeMask, int kind,
                                             bool withoutDetails)
    : mTypeMask(typeMask), mKind(kind), mWithoutDetails(withoutDetails)
{
    Build(notification);
}

ZevNotificationCursor::~ZevNotificationCursor()
{
    // The copies were built by placement new in ZevTryMalloc memory, so each is destroyed by hand
    // and then freed.
    for (ZevNotificationEntry* copy : mCopies) {
        copy->~ZevNotificationEntry();
        ZevFree(copy);
    }
    mCopies.Clear();
}

void ZevNotificationCursor::Build(ZevUserNotification* notification)
{
    if (!notification || !notification->IsOpen())
        return;
    // One shared bit is enough: mask 6 passes type 2 but not type 1.
    auto passes = [this](const ZevNotificationEntry* entry) {
        return entry && !entry->IsSilent() && (entry->GetType() & mTypeMask) != 0;
    };
    if (mKind == ZevUserNotification::eEntries) {
        for (int i = 0; i < notification->GetEntryCount(); ++i) {
            const ZevNotificationEntry* entry = notification->GetEntryAt(i);
            if (passes(entry))
                AddCopy(*entry, entry->GetDetails().GetArray(), mWithoutDetails ? 0 : entry->GetDetailCount());
        }
    } else if (mKind == ZevUserNotification::eOccurrences) {
        for (int i = 0; i < notification->GetOccurrenceCount(); ++i) {
            ZevNotificationEntry* entry = nullptr;
            const int detailIndex = notification->GetOccurrence(i, entry);
            if (!passes(entry))
                continue;
            // An occurrence copy carries just its own detail, passed as an array of one; a null
            // detail gives count 0, so AddCopy never dereferences it.
            const ZevString* detail = entry->GetDetail(detailIndex);
            AddCopy(*entry, &detail, detail ? 1 : 0);
        }
    }
}

void ZevNotificationCursor::AddCopy(const ZevNotificationEntry& entry, const ZevString* const* details,
                                    int detailCount)
{
    void* memory = ZevTryMalloc(sizeof(ZevNotificationEntry));
    if (!memory)
        return;
    auto* copy = new (memory)
        ZevNotificationEntry(entry.GetType(), entry.GetDescription().Buffer(), entry.GetHeader().Buffer());
    copy->SetSilent(false);
    for (int i = 0; i < detailCount; ++i)
        copy->AddDetail(details[i]->Buffer());
    // A negative index means the array did not take the copy, so it must be released here.
    if (mCopies.Add(copy) < 0) {
        copy->~ZevNotificationEntry();
        ZevFree(copy);
    }
}

ZevNotificationEntry* ZevNotificationCursor::CopyAt(int position) const
{
    return position >= 0 && position < mCopies.GetCount() ? mCopies[position] : nullptr;
}

ZevNotificationEntry* ZevNotificationCursor::First()
{
    if (mCopies.IsEmpty())
        return nullptr;
    mPosition = 0;
    return CopyAt(mPosition);
}

ZevNotificationEntry* ZevNotificationCursor::Next()
{
    if (mCopies.IsEmpty() || mPosition < 0 || mPosition >= mCopies.GetCount())
        return nullptr;
    // May stop one past the last copy and answer null; Previous then returns the last one.
    // Stepping back before the first leaves -1, from which only First recovers.
    ++mPosition;
    return CopyAt(mPosition);
}

ZevNotificationEntry* ZevNotificationCursor::Previous()
{
    if (mCopies.IsEmpty() || mPosition < 0)
        return nullptr;
    --mPosition;
    return CopyAt(mPosition);
}
