#pragma once

// An object's list of event handlers. Handlers are kept in the order they
// were added and are owned by the emitter once added: they must come from
// ZevMalloc (see ZevCreateEventHandler) and are destroyed with ZevFree.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_event.h"

#include <new>
#include <utility>

class ZevEventHandler;

struct ZevEventHandlerLink {
    ZevEventHandlerLink* next;
    ZevEventHandlerLink* previous;
    ZevEventHandler* owner; // null for the list head
};

class ZevEventHandler {
public:
    ZevEventHandler() = default;
    ZevEventHandler(const ZevEventHandler&) = delete;
    ZevEventHandler& operator=(const ZevEventHandler&) = delete;
    // Takes the handler out of the emitter's ring.
    virtual ~ZevEventHandler();

    virtual int GetHandlerEventType() const = 0;
    virtual void FunctionHandler(const ZevEventBase& event) = 0;

    bool IsLinked() const { return mLink.next != nullptr; }

private:
    friend class ZevEmitter;
    ZevEventHandlerLink mLink = {nullptr, nullptr, nullptr};
};

class ZevEmitter {
public:
    ZevEmitter() = default;
    ~ZevEmitter();
    ZevEmitter(const ZevEmitter&) = delete;
    ZevEmitter& operator=(const ZevEmitter&) = delete;

    // Takes ownership and appends. False when the list head cannot be
    // allocated, or for a null handler or one already in a list; the
    // caller still owns the handler then.
    bool AddHandler(ZevEventHandler* handler);
    // Destroys the handler when it is in this emitter's list.
    void RemoveHandler(ZevEventHandler* handler);
    // Every handler whose event type equals the event's, in list order. A
    // handler may add or remove handlers (itself included) and emit again
    // while it runs; removed handlers are not called afterwards, added ones
    // are called when the walk reaches them.
    void Emit(const ZevEventBase& event) const;

    int GetHandlerCount() const;

private:
    // The first handler link at or after from, skipping the cursors of
    // running walks; null at the head.
    ZevEventHandlerLink* FirstHandlerLink(ZevEventHandlerLink* from) const;
    static void LinkBefore(ZevEventHandlerLink* next, ZevEventHandlerLink* link);
    static void Unlink(ZevEventHandlerLink* link);
    static void DestroyHandler(ZevEventHandler* handler);

    ZevEventHandlerLink* mHead = nullptr;
};

// Handler that calls a function with the caller's data for events of type E.
template <typename E>
class ZevCallbackEventHandler : public ZevEventHandler {
public:
    using Callback = void (*)(void* data, const E& event);

    ZevCallbackEventHandler(Callback callback, void* data) : mCallback(callback), mData(data) {}

    int GetHandlerEventType() const override { return E::StaticTypeId(); }
    void FunctionHandler(const ZevEventBase& event) override { mCallback(mData, static_cast<const E&>(event)); }

private:
    Callback mCallback;
    void* mData;
};

// A handler in a block from ZevMalloc, ready for ZevEmitter::AddHandler.
template <typename Handler, typename... Args>
Handler* ZevCreateEventHandler(Args&&... args)
{
    return new (ZevMalloc(sizeof(Handler))) Handler(std::forward<Args>(args)...);
}
