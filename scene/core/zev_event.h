#pragma once

// Typed events: an event class is known by an integer id that the
// process-wide registry hands out for its name.

class ZevEventBase {
public:
    virtual ~ZevEventBase() = default;
    virtual int GetTypeId() const = 0;
    virtual const char* GetEventName() const = 0;
};

class ZevEventTypeRegistry {
public:
    // The id of the name: the first new name gets 2, each later new name the
    // next number; an id never changes for the life of the process. A null
    // name counts as "".
    static int GetTypeId(const char* eventName);
};

// Base of a concrete event class T, which provides
// `static const char* EventName()`. The id is asked once and kept.
template <typename T>
class ZevEvent : public ZevEventBase {
public:
    int GetTypeId() const override { return StaticTypeId(); }
    const char* GetEventName() const override { return T::EventName(); }

    static int StaticTypeId()
    {
        // Initialised once even when threads ask at the same time.
        static const int id = ZevEventTypeRegistry::GetTypeId(T::EventName());
        return id;
    }
};
