#pragma once

// The renaming strategy of the ZEV 5 reader and writer: encoding gives every
// repeated name of the handled objects an "_ncl1_" count (names compared
// with their case) and takes a namespace from a name holding ':'; decoding
// drops the counts and applies "_ncl2_" case masks. Special characters are
// left alone both ways.

#include "scene/processing/zev_renaming_strategy.h"

class ZevRenamingStrategyZev5 : public ZevRenamingStrategy {
public:
    ZevRenamingStrategyZev5();
    ~ZevRenamingStrategyZev5() override;

    // Nodes, node attributes, poses, global settings, materials, textures,
    // videos, deformers, sub-deformers and constraints, in that order, each
    // in the scene's order; true when a name changed.
    bool DecodeScene(ZevScene* scene) override;
    bool EncodeScene(ZevScene* scene) override;
    bool DecodeString(ZevObjectName& name) override;
    // The flag plays no part.
    bool EncodeString(ZevObjectName& name, bool flag) override;
    void CleanUp() override;
};

// Every source object of the scene of the classes ZEV names are handled
// for (nodes, node attributes, poses, global settings, materials, textures,
// videos, deformers, sub-deformers, constraints), class by class; true
// when any visit answered true.
template <typename Visit>
bool ZevVisitZevNamedObjects(ZevScene* scene, Visit visit);

// The strategy the ZEV file layer names.
using ZevRenamingStrategyZev = ZevRenamingStrategyZev5;

#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_pose.h"

template <typename Visit>
bool ZevVisitZevNamedObjects(ZevScene* scene, Visit visit)
{
    return ZevVisitSceneObjectsOfClasses(
        scene,
        {ZevNode::ClassId, ZevNodeAttribute::ClassId, ZevPose::ClassId, ZevGlobalSettings::ClassId,
         ZevSurfaceMaterial::ClassId, ZevTexture::ClassId, ZevVideo::ClassId, ZevDeformer::ClassId,
         ZevSubDeformer::ClassId, ZevConstraint::ClassId},
        visit);
}
