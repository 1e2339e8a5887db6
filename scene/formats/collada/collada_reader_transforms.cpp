// A node's transform elements onto the node's translation, rotation and
// scaling with its pivot set, or baked into them when they do not fit.

#include "scene/formats/collada/collada_file_reader.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_xml_text.h"
#include "scene/formats/collada/collada_sampler_data.h"
#include "scene/model/zev_node.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kColladaDegreesToRadians = 3.14159265358979323846 / 180.0;

bool ColladaSidIsOneOf(const ZevString& sid, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (sid == name)
            return true;
    }
    return false;
}

// The rotation of a unit quaternion about the axis; a zero axis gives none.
bool ColladaAxisRotation(double x, double y, double z, double degrees, ZevQuaternion& rotation)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length) || !std::isfinite(degrees))
        return false;
    const double half = degrees * kColladaDegreesToRadians / 2.0;
    const double s = std::sin(half) / length;
    rotation = ZevQuaternion(x * s, y * s, z * s, std::cos(half));
    return true;
}

ZevVector4 ColladaGetDouble3(const ZevTypedProperty<ZevDouble3>& property)
{
    const ZevDouble3 value = property.Get();
    return ZevVector4(value[0], value[1], value[2]);
}

void ColladaSetDouble3(ZevTypedProperty<ZevDouble3>& property, const ZevVector4& value)
{
    property.Set(ZevDouble3(value[0], value[1], value[2]));
}

// Axes in the order the turns apply (the reverse of the document's).
int ColladaRotationOrder(const ZevArray<int>& axes)
{
    // Two turns that XYZ would apply the other way round: the missing axis,
    // whose angle is 0, goes last.
    if (axes.GetCount() == 2 && axes[0] > axes[1]) {
        ZevArray<int> three(axes);
        three.Add(3 - axes[0] - axes[1]);
        return ColladaRotationOrder(three);
    }
    if (axes.GetCount() != 3)
        return 0;
    static const int kOrders[6][4] = {{0, 1, 2, 0}, {0, 2, 1, 1}, {1, 2, 0, 2}, {1, 0, 2, 3}, {2, 0, 1, 4}, {2, 1, 0, 5}};
    for (const auto& order : kOrders) {
        if (axes[0] == order[0] && axes[1] == order[1] && axes[2] == order[2])
            return order[3];
    }
    return 0;
}

// The channels of the property's curve nodes that no curve drives hold its
// value. Elements are read last to first and each rotation element sets one
// component: a curve node made for an animated element holds the values the
// others had before they were read, and plays them.
void ColladaHoldUndrivenChannels(ZevProperty& property)
{
    const ZevDouble3 value = property.Get<ZevDouble3>();
    const ZevCriteria curveNodes = ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId);
    const int count = property.GetSrcObjectCount(curveNodes);
    for (int i = 0; i < count; ++i) {
        auto* curveNode = static_cast<ZevAnimCurveNode*>(property.GetSrcObject(curveNodes, i));
        for (unsigned int channel = 0; curveNode && channel < 3 && channel < curveNode->GetChannelsCount(); ++channel) {
            if (!curveNode->GetCurve(channel))
                curveNode->SetChannelValue(static_cast<int>(channel), value[channel]);
        }
    }
}

// 0, 1 or 2 for an axis that is X, Y or Z exactly; -1 otherwise.
int ColladaUnitAxis(double x, double y, double z)
{
    if (x == 1 && y == 0 && z == 0)
        return 0;
    if (x == 0 && y == 1 && z == 0)
        return 1;
    return x == 0 && y == 0 && z == 1 ? 2 : -1;
}

// Numbers a matrix is written with are rounded: what six decimals round
// (half a millionth each) is no departure from the form asked.
constexpr double kColladaSixDecimals = 2e-6;

// Whether a matrix of the document is affine: the translation, rotation
// and scaling a node holds have no other form.
bool ColladaIsAffine(const ZevAffineMatrix& matrix)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(matrix.Get(r, c)))
                return false;
        }
    }
    for (int r = 0; r < 3; ++r) {
        if (std::fabs(matrix.Get(r, 3)) > kColladaSixDecimals)
            return false;
    }
    return std::fabs(matrix.Get(3, 3) - 1.0) <= kColladaSixDecimals;
}

// Whether the node's translation, rotation and scaling hold the affine
// matrix: its rows, the images of the axes, stand at right angles (else it
// shears). At right angles to within a hundred-thousandth of the rows'
// lengths' product and the rounding of six decimals: a shear that matters
// is far larger.
bool ColladaRowsAtRightAngles(const ZevAffineMatrix& matrix)
{
    constexpr double kRelative = 1e-5;
    double lengths[3];
    for (int r = 0; r < 3; ++r) {
        lengths[r] = std::sqrt(matrix.Get(r, 0) * matrix.Get(r, 0) + matrix.Get(r, 1) * matrix.Get(r, 1) +
                               matrix.Get(r, 2) * matrix.Get(r, 2));
    }
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            const double dot = matrix.Get(a, 0) * matrix.Get(b, 0) + matrix.Get(a, 1) * matrix.Get(b, 1) +
                               matrix.Get(a, 2) * matrix.Get(b, 2);
            // Not "greater than": a NaN is no right angle.
            if (!(std::fabs(dot) <=
                  kRelative * lengths[a] * lengths[b] + kColladaSixDecimals * (lengths[a] + lengths[b])))
                return false;
        }
    }
    return true;
}

} // namespace

bool ColladaFileReader::ReadsUnknownSidsInSlots(xmlNode* element, const ZevString& id)
{
    bool unknownAnimated = false;
    bool axisTaken[3] = {};
    int stage = 0;
    int counts[3] = {};
    static const int kMaximum[3] = {2, 3, 1};
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (ColladaSupport::IsNamed(child, "matrix") || ColladaSupport::IsNamed(child, "skew") ||
            ColladaSupport::IsNamed(child, "perspective"))
            return false;
        const int kind = ColladaSupport::IsNamed(child, "translate") ? 0
                         : ColladaSupport::IsNamed(child, "rotate")  ? 1
                         : ColladaSupport::IsNamed(child, "scale")   ? 2
                                                                     : -1;
        if (kind < 0)
            continue;
        static const int kPlainSlot[3] = {ColladaSupport::kStackTranslate, ColladaSupport::kStackRotate,
                                          ColladaSupport::kStackScale};
        const int slot = ColladaSupport::TransformStackSlot(child);
        if (slot >= 0 && slot != kPlainSlot[kind])
            return false;
        // Translations, then turns, then the scaling, as the stack applies them.
        if (kind < stage || ++counts[kind] > kMaximum[kind])
            return false;
        stage = kind;
        if (kind == 1) {
            double x = 0, y = 0, z = 0, angle = 0;
            ColladaSupport::ParseDouble4(ColladaSupport::GetElementText(child), x, y, z, angle);
            const int axis = ColladaUnitAxis(x, y, z);
            if (axis < 0 || axisTaken[axis])
                return false;
            axisTaken[axis] = true;
        }
        if (slot < 0) {
            const ZevString target = id + "/" + ColladaSupport::GetAttribute(child, "sid");
            for (const char* member : {"", ".X", ".Y", ".Z", ".ANGLE"})
                unknownAnimated = unknownAnimated || mAnimationTargets.Find(target + member);
        }
    }
    return unknownAnimated;
}

int ColladaFileReader::SetRotationComponent(xmlNode* rotate, ZevVector4& value)
{
    double x = 0, y = 0, z = 0, angle = 0;
    ColladaSupport::ParseDouble4(ColladaSupport::GetElementText(rotate), x, y, z, angle);
    const int axis = ColladaUnitAxis(x, y, z);
    if (axis >= 0) {
        value[axis] = angle;
        return axis;
    }
    ZevQuaternion rotation;
    if (ColladaAxisRotation(x, y, z, angle, rotation)) {
        ZevAffineMatrix matrix;
        matrix.SetQuaternionOnly(rotation);
        const ZevVector4 euler = matrix.GetRotation();
        value = ZevVector4(euler[0], euler[1], euler[2], value[3]);
    }
    return 0;
}

void ColladaFileReader::RotationOrderFromAxes(ZevNode* node, const ZevArray<int>& axes)
{
    if (node)
        node->SetRotationOrder(ZevNode::kSourcePivot, ColladaRotationOrder(axes));
}

void ColladaFileReader::ReadNodeTransforms(xmlNode* element, ZevNode* node)
{
    node->InheritType.Set(1);
    const ZevString id = ColladaSupport::GetAttribute(element, "id");
    // Targets are "id/sid...": without any for this id none is built.
    const bool animated = IsAnimated(id);
    const bool fits = ColladaSupport::FitsTransformStack(element);
    // Sids the stack does not know take the slots of their kind when that
    // keeps their animation and the transform is the same.
    const bool renamed = !fits && animated && ReadsUnknownSidsInSlots(element, id);
    const bool slotted = fits || renamed;
    ZevAffineMatrix baked;
    // Whether every matrix element is affine (the product keeps no other).
    bool affine = true;
    ZevArray<int> axes;
    static const char* const kChannels[3] = {"X", "Y", "Z"};
    xmlNode* last = element->last;
    for (xmlNode* child = last; child; child = child->prev) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const ZevString sid = ColladaSupport::GetAttribute(child, "sid");
        // Only the transform elements' own texts are read (the others'
        // content may be whole subtrees).
        const bool transform = ColladaSupport::IsNamed(child, "matrix") || ColladaSupport::IsNamed(child, "rotate") ||
                               ColladaSupport::IsNamed(child, "scale") || ColladaSupport::IsNamed(child, "translate");
        const ZevString text = transform ? ColladaSupport::GetElementText(child) : ZevString();
        if (ColladaSupport::IsNamed(child, "perspective") || ColladaSupport::IsNamed(child, "skew")) {
            ReportWarning(ZevString("<") + ZevPlainText(child->name) + "> is not supported.");
        } else if (ColladaSupport::IsNamed(child, "matrix")) {
            ZevAffineMatrix matrix;
            ColladaSupport::ParseMatrix(text, matrix);
            affine = affine && ColladaIsAffine(matrix);
            baked = matrix * baked;
            for (const char* target : {"/matrix", "/transform"}) {
                if (animated && !ReadMatrixAnimation(node, id + target))
                    mStatus->SetCode(1, "Corrupted data structure");
            }
            // Under a sid of its own, a node's only transform element is
            // plainly the whole of it.
            if (animated && !sid.IsEmpty() && sid != "matrix" && sid != "transform" &&
                ColladaSupport::OnlyTransform(element) == child && !ReadMatrixAnimation(node, id + "/" + sid))
                mStatus->SetCode(1, "Corrupted data structure");
        } else if (ColladaSupport::IsNamed(child, "rotate")) {
            if (!slotted) {
                double x = 0, y = 0, z = 0, angle = 0;
                ColladaSupport::ParseDouble4(text, x, y, z, angle);
                ZevQuaternion rotation;
                if (angle != 0 && ColladaAxisRotation(x, y, z, angle, rotation)) {
                    ZevAffineMatrix matrix;
                    matrix.SetQuaternionOnly(rotation);
                    baked = matrix * baked;
                }
            } else if (ColladaSidIsOneOf(sid, {"jointOrientX", "jointOrientY", "jointOrientZ"})) {
                ZevVector4 v = node->GetPreRotation(ZevNode::kSourcePivot);
                SetRotationComponent(child, v);
                node->SetPreRotation(ZevNode::kSourcePivot, v);
                node->SetRotationActive(true);
            } else if (ColladaSidIsOneOf(sid, {"post-rotationX", "post-rotationY", "post-rotationZ", "rotateAxisX",
                                               "rotateAxisY", "rotateAxisZ"})) {
                ZevVector4 v = node->GetPostRotation(ZevNode::kSourcePivot);
                const int k = SetRotationComponent(child, v);
                if (sid.Left(10) == "rotateAxis")
                    v[k] = -v[k];
                node->SetPostRotation(ZevNode::kSourcePivot, v);
                node->SetRotationActive(true);
            } else if (renamed || sid.IsEmpty() ||
                       ColladaSidIsOneOf(sid, {"rotateX", "rotateY", "rotateZ", "RotX", "RotY", "RotZ", "rotation_x",
                                               "rotation_y", "rotation_z", "rotationX", "rotationY", "rotationZ"})) {
                ZevVector4 v = ColladaGetDouble3(node->LclRotation);
                const int k = SetRotationComponent(child, v);
                axes.Add(k);
                ColladaSetDouble3(node->LclRotation, v);
                node->SetRotationActive(true);
                if (animated)
                    ReadPropertyAnimation(node->LclRotation, id + "/" + sid + ".ANGLE", kChannels[k]);
            } else {
                ReportWarning(ZevString("Unknown <rotate> element with SID \"") + sid + "\"");
            }
        } else if (ColladaSupport::IsNamed(child, "scale")) {
            ZevVector4 v(1, 1, 1);
            ColladaSupport::ParseDouble3(text, v[0], v[1], v[2]);
            if (!slotted) {
                if (v[0] != 1 || v[1] != 1 || v[2] != 1) {
                    ZevAffineMatrix matrix;
                    matrix.SetScaling(v);
                    baked = matrix * baked;
                }
            } else {
                // The stack holds one scaling: whatever its sid, it is the node's.
                ColladaSetDouble3(node->LclScaling, v);
                if (animated) {
                    const ZevString target = id + "/" + sid;
                    ReadPropertyAnimation(node->LclScaling, target, nullptr);
                    for (int k = 0; k < 3; ++k)
                        ReadPropertyAnimation(node->LclScaling, target + "." + kChannels[k], kChannels[k]);
                }
            }
        } else if (ColladaSupport::IsNamed(child, "translate")) {
            ZevVector4 v;
            ColladaSupport::ParseDouble3(text, v[0], v[1], v[2]);
            const bool zero = v[0] == 0 && v[1] == 0 && v[2] == 0;
            if (!slotted) {
                if (!zero) {
                    ZevAffineMatrix matrix;
                    matrix.SetTranslationOnly(ZevVector4(v[0], v[1], v[2], 1.0));
                    baked = matrix * baked;
                }
            } else if (sid == "rotatePivot") {
                node->SetRotationPivot(ZevNode::kSourcePivot, v);
            } else if (sid == "scalePivot") {
                node->SetScalingPivot(ZevNode::kSourcePivot, v);
            } else if (sid == "rotatePivotTranslation") {
                node->SetRotationOffset(ZevNode::kSourcePivot, v);
            } else if (sid == "scalePivotTranslation") {
                node->SetScalingOffset(ZevNode::kSourcePivot, v);
            } else if (sid == "rotatePivotInverse" || sid == "scalePivotInverse") {
            } else if (sid == "origin") {
                ColladaSetDouble3(node->LclTranslation, ColladaGetDouble3(node->LclTranslation) + v);
                const double offset[3] = {v[0], v[1], v[2]};
                ColladaSupport::OffsetTranslationKeys(node, offset);
            } else if (renamed || sid.IsEmpty() || ColladaSidIsOneOf(sid, {"translate", "translation", "location"})) {
                ColladaSetDouble3(node->LclTranslation, ColladaGetDouble3(node->LclTranslation) + v);
                if (animated) {
                    const ZevString target = id + "/" + sid;
                    ReadPropertyAnimation(node->LclTranslation, target, nullptr);
                    for (int k = 0; k < 3; ++k)
                        ReadPropertyAnimation(node->LclTranslation, target + "." + kChannels[k], kChannels[k]);
                }
            } else if (!zero) {
                ReportWarning(ZevString("Unknown <translate> element with SID \"") + sid + "\"");
            }
        } else if (ColladaSupport::IsNamed(child, "asset")) {
            // The node's own asset holds nothing for its transform.
        } else if (!ColladaSidIsOneOf(ZevString(ZevPlainText(child->name)),
                                      {"instance_geometry", "extra", "instance_camera", "instance_light",
                                       "instance_controller", "boundingbox", "node", "lookat", "instance_node"})) {
            // Reported by the node reader, which reads every other child on.
            ReportError(ZevString("Structure ") + ZevPlainText(child->name) + " unknown\n");
        }
    }
    if (!slotted) {
        mBakedNodes.Insert(id, true);
        ColladaSetDouble3(node->LclTranslation, baked.GetTranslation());
        ColladaSetDouble3(node->LclRotation, baked.GetRotation());
        ColladaSetDouble3(node->LclScaling, baked.GetScaling());
        node->SetRotationActive(true);
        // Only a transform the node's values do not hold is worth a word.
        if (!affine || !ColladaRowsAtRightAngles(baked))
            ReportWarning(ZevString("The transform of node \"") + id +
                          "\" is not compatible with ZEV, so it is baked into TRS.");
    }
    if (animated) {
        ReadPropertyAnimation(node->Visibility, id + "/visibility", nullptr);
        ColladaHoldUndrivenChannels(node->LclTranslation);
        ColladaHoldUndrivenChannels(node->LclRotation);
        ColladaHoldUndrivenChannels(node->LclScaling);
    }
    RotationOrderFromAxes(node, axes);
    node->UpdatePropertiesFromPivotsAndLimits();
}

bool ColladaFileReader::ReadLookAt(xmlNode* element, ZevVector4& eye, ZevVector4& interest, ZevVector4& up,
                                   ZevAffineMatrix& matrix)
{
    xmlNode* lookAt = ColladaSupport::FindChildElement(element, "lookat");
    if (!lookAt)
        return false;
    const ZevString text = ColladaSupport::GetElementText(lookAt);
    const char* cursor = text;
    ColladaSupport::ParseVectorXYZ(cursor, eye, &cursor);
    ColladaSupport::ParseVectorXYZ(cursor, interest, &cursor);
    ColladaSupport::ParseVectorXYZ(cursor, up, &cursor);
    auto normalised = [](ZevVector4 v) {
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return length > 0.0 ? ZevVector4(v[0] / length, v[1] / length, v[2] / length, 0.0) : ZevVector4();
    };
    up = normalised(up);
    const ZevVector4 z = normalised(eye - interest);
    const ZevVector4 x = normalised(ZevVector4(up[1] * z[2] - up[2] * z[1], up[2] * z[0] - up[0] * z[2],
                                               up[0] * z[1] - up[1] * z[0]));
    matrix.SetRow(0, x);
    matrix.SetRow(1, ZevVector4(up[0], up[1], up[2], 0.0));
    matrix.SetRow(2, z);
    matrix.SetRow(3, ZevVector4(interest[0], interest[1], interest[2], 1.0));
    return true;
}
