#pragma once

// A closed unit box of twelve triangles facing out, as a node under the
// scene's root turned by (30, 45, 10) degrees and moved to (3, -2, 5): what
// the writers' round-trip tests write and read back.

#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

inline ZevNode* AddClosedBoxNode(ZevScene* scene, const char* name)
{
    const double c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    ZevMesh* mesh = ZevMesh::Create(scene, "");
    mesh->InitControlPoints(8);
    for (int k = 0; k < 8; ++k)
        mesh->GetControlPoints()[k] = ZevVector4(c[k][0], c[k][1], c[k][2], 1);
    for (const auto& q : quads) {
        for (const int tri : {0, 1}) {
            mesh->BeginPolygon();
            mesh->AddPolygon(q[0]);
            mesh->AddPolygon(q[1 + tri]);
            mesh->AddPolygon(q[2 + tri]);
            mesh->EndPolygon();
        }
    }
    ZevNode* node = ZevNode::Create(scene, name);
    node->SetNodeAttribute(mesh);
    node->LclTranslation.Set(ZevDouble3(3, -2, 5));
    node->LclRotation.Set(ZevDouble3(30, 45, 10));
    scene->GetRootNode()->AddChild(node);
    return node;
}
