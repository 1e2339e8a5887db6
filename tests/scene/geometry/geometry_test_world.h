/*
 * Adds to the manager fixture a helper that builds a node, makes a new mesh its attribute and
 * returns the mesh, leaving the node in a member for the test.
 */
#pragma once

// A manager with the built-in classes for geometry tests.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"

class GeometryTest : public ManagerTest {
protected:
    // A mesh held by a node.
    ZevMesh* MeshOnNode(const char* name = "mesh")
    {
        node = ZevNode::Create(manager, "node");
        ZevMesh* mesh = ZevMesh::Create(manager, name);
        node->SetNodeAttribute(mesh);
        return mesh;
    }

    // Null until MeshOnNode runs; a second call points it at the newer node.
    ZevNode* node = nullptr;
};
