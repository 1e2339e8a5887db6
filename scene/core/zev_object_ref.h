#pragma once

// A pointer to an object that turns null when the object is destroyed, for
// what one object keeps of another outside the connection graph (a scene's
// root node and current stack, the camera switcher, cached curve nodes).
// Each object lists the references that point at it; Destroy empties the
// list. References belong to the thread of the objects they point at.

#include <cstddef>

class ZevObject;

// The untyped link: one element of the target's list of references.
class ZevObjectWatch {
public:
    ZevObjectWatch() = default;
    ZevObjectWatch(const ZevObjectWatch& other) { Watch(other.mTarget); }
    ZevObjectWatch& operator=(const ZevObjectWatch& other)
    {
        if (this != &other)
            Watch(other.mTarget);
        return *this;
    }
    ~ZevObjectWatch() { Watch(nullptr); }

    // Leaves the previous target's list and joins the new one's.
    void Watch(ZevObject* target);
    // Null once the target is destroyed.
    ZevObject* GetTarget() const { return mTarget; }

private:
    friend class ZevObject;

    ZevObject* mTarget = nullptr;
    ZevObjectWatch* mPrevious = nullptr;
    ZevObjectWatch* mNext = nullptr;
};

// The typed reference. Reading needs no complete type, so headers can hold
// references to classes they only declare; assigning converts to the
// object base and needs the class.
template <typename T>
class ZevObjectRef {
public:
    ZevObjectRef() = default;
    ZevObjectRef(T* target) { Set(target); } // NOLINT: reads like the pointer it replaces
    ZevObjectRef& operator=(T* target)
    {
        Set(target);
        return *this;
    }
    // Needs no complete type.
    ZevObjectRef& operator=(std::nullptr_t)
    {
        mPointer = nullptr;
        mWatch.Watch(nullptr);
        return *this;
    }

    T* Get() const { return mWatch.GetTarget() ? mPointer : nullptr; }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

private:
    void Set(T* target)
    {
        mPointer = target;
        mWatch.Watch(target);
    }

    T* mPointer = nullptr;
    ZevObjectWatch mWatch;
};
