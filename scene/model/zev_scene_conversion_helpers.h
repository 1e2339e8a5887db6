#pragma once

// Steps the unit and axis conversions of scenes share.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_array.h"

class ZevAnimCurve;
class ZevAnimCurveNode;
class ZevMatrix;
class ZevNode;
class ZevScene;

namespace zev_scene_conversion {

// Every key's value and tangents times the factor, inside one
// key-modification bracket. Nothing without a curve or keys.
void ScaleCurveKeys(ZevAnimCurve* curve, float factor);
// Channels 0..2: the channel value and the first curve's keys times f.
void ScaleCurveNodes(const ZevArray<ZevAnimCurveNode*>& curveNodes, double f);
// Every skin cluster of the node's geometry: transform, transform-link and
// associate-model matrices become factor x matrix.
void PremultiplyClusters(ZevNode* node, const ZevAffineMatrix& factor);
// Poses of the scene: the entries the rule picks (non-local ones, and with
// topLocalToo the local ones of the root's children) become factor x
// matrix, non-local, moved to the end.
void PremultiplyPoses(ZevScene* scene, const ZevMatrix& factor, bool topLocalToo);
// A node whose name holds "Zev_Root".
bool IsNamedZevRoot(const ZevNode* node);

} // namespace zev_scene_conversion
