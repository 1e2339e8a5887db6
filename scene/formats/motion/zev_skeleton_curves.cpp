/*
 * Builds the animation side of an imported skeleton: limb nodes, the take's stack, the X, Y and Z
 * curves of a property, and their keys. The stack from ZevPrepareMotionTake goes to
 * ZevGetChannelCurves, whose curves are then opened, keyed through ZevSetMotionKey and closed
 * before the filters run, since staged keys reach a curve only at closing. Missing curves travel
 * as null and are skipped. The last two functions bound the number of keys by what the file can
 * hold and what the import options ask for.
 */
#include "scene/formats/motion/zev_skeleton_curves.h"

#include "scene/animation/filters/kfcurve_filter_constant_key_reducer.h"
#include "scene/animation/filters/kfcurve_filter_gimble_killer.h"
#include "scene/animation/filters/kfcurve_filter_unroll.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/zev_imported_rotation_settings.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"

#include <sys/stat.h>

namespace {

// The readers' keys: cubic, automatic tangents, weights of a third.
KFCurveKeySettings MotionKeySettings()
{
    // Staged keys and the direct KeySet in ZevSetMotionKey both take their attributes from here,
    // so a key is the same whichever way it is written.
    KFCurveKeySettings settings;
    settings.interpolation = 8u;
    settings.tangentMode = 256u;
    settings.data0 = 0.0f;
    settings.data1 = 0.0f;
    settings.weightedMode = 0u;
    settings.rightWeight = 0.3333333f;
    settings.nextLeftWeight = 0.3333333f;
    settings.rightVelocity = 0.0f;
    settings.nextLeftVelocity = 0.0f;
    return settings;
}

// On false the entries of out behind the first missing curve are left unset, so callers must
// return without reading them.
bool CollectKFCurves(ZevAnimCurve* const curves[3], KFCurve* out[3])
{
    for (int i = 0; i < 3; ++i) {
        out[i] = curves[i] ? curves[i]->GetKFCurve() : nullptr;
        if (!out[i])
            return false;
    }
    return true;
}

} // namespace

ZevNode* ZevCreateLimbNode(ZevManager& manager, const char* name)
{
    ZevNode* node = ZevNode::Create(&manager, name);
    if (!node)
        return nullptr;
    // When no skeleton can be created the node is still returned, just without an attribute.
    // Hanging it below a parent is left to the caller.
    if (ZevSkeleton* skeleton = ZevSkeleton::Create(&manager, "")) {
        skeleton->SetSkeletonType(ZevSkeleton::eLimbNode);
        node->SetNodeAttribute(skeleton);
    }
    return node;
}

ZevAnimStack* ZevPrepareMotionTake(ZevScene& scene, const char* takeName)
{
    scene.CreateAnimStack(takeName);
    scene.ActiveAnimStackName.Set(ZevString(takeName));
    // The lookup by type and name finds a stack that was there before as well as a new one, and
    // the type criterion is what makes the cast valid.
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    return static_cast<ZevAnimStack*>(scene.GetRootProperty().FindSrcObject(stacks, takeName));
}

ZevAnimCurveNode* ZevGetChannelCurves(ZevProperty& property, ZevAnimStack* stack, ZevAnimCurve* curves[3])
{
    static const char* const kChannels[3] = {"X", "Y", "Z"};
    ZevAnimCurveNode* curveNode = stack ? property.GetCurveNode(stack, true) : nullptr;
    for (int i = 0; i < 3; ++i) {
        // Cleared before the curve node is checked, so without a stack the caller gets three nulls
        // instead of stale pointers.
        curves[i] = nullptr;
        if (!curveNode)
            continue;
        curves[i] = curveNode->GetCurve(static_cast<unsigned int>(i));
        if (!curves[i])
            curves[i] = curveNode->CreateCurve(curveNode->GetName(), kChannels[i]);
    }
    return curveNode;
}

// A curve that refuses staging has its key buffer sized at once instead, so that ZevSetMotionKey
// can write to it by index.
void ZevOpenKeyedCurves(ZevAnimCurve* const* curves, int count, int keyCount)
{
    const KFCurveKeySettings settings = MotionKeySettings();
    for (int i = 0; i < count; ++i) {
        if (curves[i]) {
            curves[i]->KeyModifyBegin();
            // Keys come a frame at a time across all the curves: gathered
            // per curve, each curve's storage is sized and its keys are
            // written in one pass when it is closed.
            if (!curves[i]->KeyStageBegin(keyCount, settings))
                curves[i]->ResizeKeyBuffer(keyCount);
        }
    }
}

void ZevCloseKeyedCurves(ZevAnimCurve* const* curves, int count)
{
    for (int i = 0; i < count; ++i) {
        if (curves[i]) {
            // The staged keys have to be written while the edit is still open, hence this order.
            curves[i]->KeyStageEnd();
            curves[i]->KeyModifyEnd();
        }
    }
}

void ZevSetMotionKey(ZevAnimCurve* curve, int index, const ZevTime& time, double value)
{
    // KeyStage answers true when it took the key; otherwise the key is written to the curve
    // directly below.
    if (!curve || curve->KeyStage(index, time, static_cast<float>(value)))
        return;
    const KFCurveKeySettings s = MotionKeySettings();
    curve->KeySet(index, time, static_cast<float>(value), s.interpolation, s.tangentMode, s.data0, s.data1,
                  s.weightedMode, s.rightWeight, s.nextLeftWeight, s.rightVelocity, s.nextLeftVelocity);
}

// The three angles are filtered together, so one missing curve leaves the other two unfiltered. A
// mode other than 1 or 2 changes nothing.
void ZevFilterImportedRotation(ZevAnimCurve* const curves[3])
{
    KFCurve* kfCurves[3];
    if (!CollectKFCurves(curves, kfCurves))
        return;
    const int mode = ZevGetRotationFilterMode();
    if (mode == 2) {
        KFCurveFilterUnroll unroll;
        unroll.Apply(kfCurves, 3);
    } else if (mode == 1) {
        KFCurveFilterGimbleKiller killer;
        killer.Apply(kfCurves, 3);
    }
}

void ZevReduceConstantKeys(ZevAnimCurve* const curves[3], ZevProperty* property, ZevAnimCurveNode* curveNode)
{
    KFCurve* kfCurves[3];
    if (!CollectKFCurves(curves, kfCurves))
        return;
    KFCurveFilterConstantKeyReducer reducer;
    reducer.Apply(kfCurves, 3);
    // Starting from the property's present value lets moving channels keep theirs. With (1, 2, 3),
    // X left with 40 keys, Y with one key of 12.5 and Z with none and a default of 0, the property
    // becomes (1, 12.5, 0).
    ZevDouble3 value = property ? property->Get<ZevDouble3>() : ZevDouble3();
    bool held = false;
    for (int i = 0; i < 3; ++i) {
        const int keys = kfCurves[i]->KeyGetCount();
        if (keys > 1)
            continue;
        // A channel that wanders within the tolerance keeps one key: the
        // value it holds, which becomes the curve's own as well.
        if (keys == 1)
            kfCurves[i]->SetValue(kfCurves[i]->KeyGetValue(0));
        held = true;
        value[i] = static_cast<double>(kfCurves[i]->GetValue());
        if (curveNode)
            curveNode->SetChannelValue(i, static_cast<float>(kfCurves[i]->GetValue()));
    }
    if (property && held)
        property->Set(value);
}

int ZevLinesThatFit(std::FILE* stream, long long bytesPerLine)
{
    struct stat info;
    if (!stream || bytesPerLine < 1 || fstat(fileno(stream), &info) != 0)
        return 0;
    const long position = std::ftell(stream);
    const long long rest = static_cast<long long>(info.st_size) - (position > 0 ? position : 0);
    // The added one covers a last line without its line feed: 59 bytes at 30 per line give 1 + 1 =
    // 2 lines. An exact multiple such as 60 gives 3, so this is an upper bound, not a count.
    const long long fit = rest / bytesPerLine + 1;
    return fit > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(fit);
}

int ZevImportFrameCount(ZevIOSettings* settings, int fileFrameCount)
{
    namespace options = zev_motion_options;
    // With 120 frames in the file, an option of 500 is lowered to 120 and stored back, while an
    // option of 50 stays and cuts the motion short. StoreTake reads the option again, so its span
    // follows the lowered count.
    int count = options::GetInt(settings, options::kImportFrameCount, fileFrameCount);
    if (fileFrameCount < count) {
        count = fileFrameCount;
        if (settings)
            settings->SetIntProp(options::kImportFrameCount, count);
    }
    return count < 0 ? 0 : count;
}
