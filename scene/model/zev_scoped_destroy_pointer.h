#pragma once

// Holds one toolkit object and destroys it (non-recursively) when the
// holder goes out of scope, unless it was released first.

#include "scene/core/zev_object.h"

template <typename T>
class ZevScopedDestroyPointer {
public:
    explicit ZevScopedDestroyPointer(T* object = nullptr) : mObject(object) {}
    ~ZevScopedDestroyPointer() { Reset(); }
    ZevScopedDestroyPointer(const ZevScopedDestroyPointer&) = delete;
    ZevScopedDestroyPointer& operator=(const ZevScopedDestroyPointer&) = delete;

    T* Get() const { return mObject; }
    T* operator->() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    // Destroys the held object and holds the new one.
    void Reset(T* object = nullptr)
    {
        if (mObject && mObject != object)
            mObject->Destroy(false);
        mObject = object;
    }
    // Gives the object up without destroying it.
    T* Release()
    {
        T* object = mObject;
        mObject = nullptr;
        return object;
    }

private:
    T* mObject;
};
