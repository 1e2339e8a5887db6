#include "scene/core/zev_emitter.h"

#include "scene/core/zev_fallible_alloc.h"

ZevEventHandler::~ZevEventHandler()
{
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
    while (mHead->next != mHead)
        DestroyHandler(mHead->next->owner);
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
    ZevEventHandlerLink& link = handler->mLink;
    link.owner = handler;
    link.next = mHead;
    link.previous = mHead->previous;
    mHead->previous->next = &link;
    mHead->previous = &link;
    return true;
}

void ZevEmitter::RemoveHandler(ZevEventHandler* handler)
{
    if (!mHead || !handler)
        return;
    for (ZevEventHandlerLink* link = mHead->next; link != mHead; link = link->next) {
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
    for (ZevEventHandlerLink* link = mHead->next; link != mHead;) {
        // Read the successor first so that a handler may remove itself.
        ZevEventHandlerLink* next = link->next;
        if (link->owner->GetHandlerEventType() == type)
            link->owner->FunctionHandler(event);
        link = next;
    }
}

int ZevEmitter::GetHandlerCount() const
{
    int count = 0;
    if (mHead) {
        for (const ZevEventHandlerLink* link = mHead->next; link != mHead; link = link->next)
            ++count;
    }
    return count;
}

void ZevEmitter::DestroyHandler(ZevEventHandler* handler)
{
    handler->~ZevEventHandler();
    ZevFree(handler);
}
