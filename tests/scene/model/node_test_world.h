#pragma once

// A manager with the built-in classes for scene-graph tests, and short
// ways to make nodes and attributes.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"

class NodeTest : public ManagerTest {
protected:
    ZevNode* Node(const char* name) { return ZevNode::Create(manager, name); }

    template <typename T>
    T* Make(const char* name)
    {
        return T::Create(manager, name);
    }
};

inline bool SameXYZ(const ZevVector4& a, double x, double y, double z) { return a[0] == x && a[1] == y && a[2] == z; }

inline bool SameXYZ(const ZevDouble3& a, double x, double y, double z) { return a[0] == x && a[1] == y && a[2] == z; }
