// Giving every key of a curve-node tree one interpolation and tangent mode.

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/kfcurve.h"

namespace {

// Puts one interpolation and one tangent mode on the keys of a whole curve-node tree. The
// recursive method handles the children first, then passes the node's own curve to the helper,
// which edits the keys between KeyModifyBegin and KeyModifyEnd. Only children are followed, so the
// other layers of a chain need a call of their own.
void SetCurveKeyKinds(KFCurve& curve, uint32_t interpolation, uint32_t tangentMode)
{
    curve.KeyModifyBegin();
    for (int k = 0; k < curve.KeyGetCount(); ++k) {
        curve.KeySetInterpolation(k, interpolation);
        const KFCurveKeyAttr* attr = curve.KeyGetAttribute(k);
        if (!attr)
            continue;
        uint32_t mode = tangentMode & KFCurveKeyFlag::TangentModeOverridesMask;
        // The flags are read after KeySetInterpolation, so the new interpolation decides here and
        // not the key's former one.
        if ((attr->flags & KFCurveKeyFlag::InterpolationMask) == KFCurveKeyFlag::Cubic &&
            (mode & KFCurveKeyFlag::TangeantAuto))
            mode |= KFCurveKeyFlag::GenericTimeIndependent;
        // Only the bits under the override mask change; the other flags and the four data words
        // are written back as they were.
        const uint32_t flags = (attr->flags & ~KFCurveKeyFlag::TangentModeOverridesMask) | mode;
        const uint32_t words[4] = {attr->data[0], attr->data[1], attr->data[2], attr->data[3]};
        curve.KeySetAttribute(k, flags, words);
    }
    curve.KeyModifyEnd();
}

} // namespace

KFCurveNode* KFCurveNode::SetKeyKindsRecursive(uint32_t interpolation, uint32_t tangentMode, KFCurveNode* node)
{
    if (!node)
        return nullptr;
    for (int i = 0; i < node->GetChildCount(); ++i)
        SetKeyKindsRecursive(interpolation, tangentMode, node->GetChild(i));
    if (KFCurve* curve = node->GetCurve())
        SetCurveKeyKinds(*curve, interpolation, tangentMode);
    return node;
}
