/*
 * Keeps an object's event handlers in a circular doubly linked list and calls those that match an
 * event's type. The head is a link without an owner, allocated when the first handler is added.
 * Handlers carry their own link and take themselves out of the ring when destroyed, which lets a
 * running Emit go on from its cursor.
 */
#include "scene/core/zev_emitter.h"

#include "scene/core/zev_fallible_alloc.h"

ZevEventHandler::~ZevEventHandler()
{
    // A null next means the handler is in no ring, so there are no neighbours to join.
    if (!mLink.next)
        return;
    mLink.previous->next = mLink.next;
    mLink.next->previous = mLink.previous;
    mLink = {nullptr, nullptr, nullptr};
}

ZevEmitter::~ZevEmitter()
{
    if (!mHead)
        return;
    // Starts again from the head each time, because destroying a handler frees the link just
    // visited.
    while (ZevEventHandlerLink* link = FirstHandlerLink(mHead->next))
        DestroyHandler(link->owner);
    ZevFree(mHead);
    mHead = nullptr;
}

bool ZevEmitter::AddHandler(ZevEventHandler* handler)
{
    if (!handler || handler->IsLinked())
        return false;
    if (!mHead) {
        mHead = static_cast<ZevEventHandlerLink*>(ZevTryMalloc(sizeof(ZevEventHandlerLink)));
        if (!mHead)
            return false;
        *mHead = {mHead, mHead, nullptr};
    }
    // The place before the head is the end of the ring, which keeps handlers in order of addition.
    LinkBefore(mHead, &handler->mLink);
    handler->mLink.owner = handler;
    return true;
}

void ZevEmitter::RemoveHandler(ZevEventHandler* handler)
{
    if (!mHead || !handler)
        return;
    for (ZevEventHandlerLink* link = FirstHandlerLink(mHead->next); link; link = FirstHandlerLink(link->next)) {
        if (link->owner == handler) {
            DestroyHandler(handler);
            return;
        }
    }
}

void ZevEmitter::Emit(const ZevEventBase& event) const
{
    if (!mHead)
        return;
    const int type = event.GetTypeId();
    // A cursor link rides in the ring just after the handler being called,
    // so the walk goes on from the right place whatever the handler adds,
    // removes or emits meanwhile (handlers unlink themselves when destroyed).
    ZevEventHandlerLink cursor = {nullptr, nullptr, nullptr};
    for (ZevEventHandlerLink* link = FirstHandlerLink(mHead->next); link;) {
        LinkBefore(link->next, &cursor);
        if (link->owner->GetHandlerEventType() == type)
            link->owner->FunctionHandler(event);
        // The handler may have freed link by now, so the next one is found through the cursor, and
        // before Unlink clears its pointers.
        link = FirstHandlerLink(cursor.next);
        Unlink(&cursor);
    }
}

int ZevEmitter::GetHandlerCount() const
{
    int count = 0;
    if (mHead) {
        for (const ZevEventHandlerLink* link = FirstHandlerLink(mHead->next); link; link = FirstHandlerLink(link->next))
            ++count;
    }
    return count;
}

ZevEventHandlerLink* ZevEmitter::FirstHandlerLink(ZevEventHandlerLink* from) const
{
    // Cursors carry no owner, like the head; only the head is mHead.
    while (from != mHead && !from->owner)
        from = from->next;
    return from == mHead ? nullptr : from;
}

void ZevEmitter::LinkBefore(ZevEventHandlerLink* next, ZevEventHandlerLink* link)
{
    link->next = next;
    link->previous = next->previous;
    next->previous->next = link;
    next->previous = link;
}

void ZevEmitter::Unlink(ZevEventHandlerLink* link)
{
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->next = link->previous = nullptr;
}

void ZevEmitter::DestroyHandler(ZevEventHandler* handler)
{
    // The block is freed through this pointer, so ZevEventHandler must sit at the start of the
    // handler object.
    handler->~ZevEventHandler();
    ZevFree(handler);
}
