#pragma once

// A manager with the built-in classes for shading tests.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/core/zev_property_flags.h"

class ShadingTest : public ManagerTest {
protected:
    template <typename T>
    T* Make(const char* name)
    {
        return T::Create(manager, name);
    }
};
