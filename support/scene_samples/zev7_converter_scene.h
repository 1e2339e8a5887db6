#pragma once

// The scene the model converter reads, built in code: nodes with
// transforms and user properties under a level-of-detail group, meshes
// with normals, UVs and materials of both classes with file and layered
// textures, a shader implementation with its binding table, a skin and a
// blend shape with a target shape, a stack with curves, settings, and the
// scene information with a thumbnail. The round-trip tests and the
// benchmarks share it; copies > 1 repeats the model (with its own
// materials, deformers and curves) under names ending in the copy's number.

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstdint>
#include <string>

ZevNode* Zev7ConverterAddNode(ZevScene* scene, ZevNode* parent, const std::string& name);

ZevProperty Zev7ConverterUserProperty(ZevObject* object, ZevBuiltInDataType which, const char* name,
                                      bool animatable = false);

// A curve on the node's translation X in the layer: three cubic keys, the
// middle one with the given tangent mode.
ZevAnimCurve* Zev7AnimateTranslationX(ZevNode* node, ZevAnimLayer* layer, uint32_t middleTangent);

ZevAnimLayer* Zev7AddStack(ZevScene* scene, const std::string& name);

// A quad with normals, UVs and one material.
ZevMesh* Zev7BuildQuad(ZevScene* scene, const std::string& name);

// A blended skin with one cluster on the bone, and a blend shape whose
// channel lifts corner 3 of the quad; the shape is whole, as a read's
// completion leaves it.
void Zev7DeformQuad(ZevScene* scene, ZevMesh* mesh, ZevNode* bone, const std::string& suffix);

// One copy of the model with its materials, deformers and stack.
void Zev7BuildConverterModel(ZevScene* scene, const std::string& suffix);

// The converter's scene: copies of the model, the settings and the scene
// information with its thumbnail.
void Zev7BuildConverterScene(ZevScene* scene, int copies = 1);
