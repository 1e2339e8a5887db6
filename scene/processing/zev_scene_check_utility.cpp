/*
 * Runs the checks picked by flag bits and turns their findings into one boolean, a status code and
 * a list of messages. Validate searches the node graph for cycles first, then passes the flags to
 * HasInvalidData, which goes through animation, geometry and last the global settings. The steps
 * share mMessage, which Report overwrites, so earlier texts survive only in the details list. The
 * cycle search ends at its first hit, while the animation and settings checks go on after a
 * finding.
 */
#include "scene/processing/zev_scene_check_utility.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/core/zev_object_map.h"
#include "scene/core/zev_status.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstdio>
#include <new>

namespace {

// Where a node stands in the cycle search.
enum class NodeVisit : uint8_t { OnPath, Finished };

// One level of the current path. The child count is taken once on entry, and nextChild is where
// the walk resumes when the levels below are done.
struct CycleSearchFrame {
    ZevNode* node;
    int childCount;
    int nextChild;
};

// A key needs at least one of these bits, 0x0E together. More than one set bit passes too.
constexpr uint32_t kInterpolationFlags = 0x02 | 0x04 | 0x08;
constexpr uint32_t kCubic = 0x08;
constexpr uint32_t kTangentModeFlags = 0x100 | 0x200 | 0x400 | 0x800;

} // namespace

ZevSceneCheckUtility::ZevSceneCheckUtility(ZevScene* scene, ZevStatus* status, ZevArray<ZevString*>* details)
    : mScene(scene), mStatus(status), mDetails(details)
{
}

ZevSceneCheckUtility::~ZevSceneCheckUtility() = default;

bool ZevSceneCheckUtility::Validate(int flags)
{
    // Both results are computed before they are combined, so a cycle does not keep the data checks
    // from running.
    const bool cycles = (flags & eCheckCycles) && HasSceneGraphCycles();
    const bool invalid =
        (flags & (eCheckEmptyAnimLayers | eCheckAnimCurveKeys | eCheckGeometry)) && HasInvalidData(flags);
    return !cycles && !invalid;
}

int ZevSceneCheckUtility::ExpectedCount(int mappingMode, int controlPoints, int polygonVertices, int polygons,
                                        int edges, int defaultCount)
{
    // For a closed cube with 8 control points, 24 polygon vertices, 6 polygons and 12 edges, mode
    // 2 gives 24 and mode 3 gives 6.
    switch (mappingMode) {
    case 1:
        return controlPoints;
    case 2:
        return polygonVertices;
    case 3:
        return polygons;
    case 4:
        return edges;
    default:
        return defaultCount;
    }
}

// Depth first from the root with an explicit stack: a node met again while
// it is on the current path closes a cycle; one met again after it was
// finished (a second parent) does not. Any depth is fine, and nodes the
// scene does not list are walked like the others.
bool ZevSceneCheckUtility::HasSceneGraphCycles()
{
    if (!mScene)
        return false;
    ZevObjectMap<NodeVisit> visits;
    ZevArray<CycleSearchFrame> path;
    bool found = false;
    auto enter = [&](ZevNode* node) {
        if (!node)
            return;
        // Insert does both the lookup and the marking: a first visit is pushed, and a repeated one
        // is judged by its stored state. With A over B and C, both over D, D is Finished when C
        // reaches it; if D had A as a child, A would still be OnPath and close a cycle.
        const auto inserted = visits.Insert(node, NodeVisit::OnPath);
        if (inserted.inserted)
            path.Add(CycleSearchFrame{node, node->GetChildCount(), 0});
        else if (inserted.node->value == NodeVisit::OnPath)
            found = true;
    };
    enter(mScene->GetRootNode());
    while (!found && !path.IsEmpty()) {
        CycleSearchFrame& frame = path[path.GetCount() - 1];
        if (frame.nextChild < frame.childCount) {
            // The child index is advanced before enter runs. Adding to the path may move its
            // storage, so the frame reference must not be used after this call.
            enter(frame.node->GetChild(frame.nextChild++));
            continue;
        }
        // The mark has to change before the frame is popped; a node left OnPath would make a
        // second parent look like a cycle.
        visits.Find(frame.node)->value = NodeVisit::Finished;
        path.RemoveLast();
    }
    path.Clear();
    visits.Clear();
    if (found) {
        mMessage = "Cycle(s) detected in the scene graph";
        if (mStatus)
            mStatus->SetCode(ZevStatus::kMalformedScene, "%s", mMessage.Buffer());
    }
    return found;
}

bool ZevSceneCheckUtility::HasInvalidData(int flags)
{
    if (!mScene)
        return false;
    const bool animation = (flags & (eCheckEmptyAnimLayers | eCheckAnimCurveKeys)) != 0;
    bool invalid = false;
    // The call stands left of the || so that an earlier finding cannot short-circuit it away. The
    // same order is kept in the lines below.
    if (animation)
        invalid = HasInvalidAnimationData(flags) || invalid;
    if (flags & eCheckGeometry) {
        for (int i = 0; i < mScene->GetGeometryCount(); ++i) {
            ZevGeometry* geometry = mScene->GetGeometry(i);
            if (!geometry)
                continue;
            const ZevString label = GeometryLabel(*geometry);
            invalid = HasInvalidMeshData(geometry, label) || invalid;
            invalid = HasInvalidNurbsData(geometry, label) || invalid;
        }
    }
    // Either animation flag brings in the settings check, once, after the geometries. With
    // eCheckGeometry alone the settings are not looked at.
    if (animation)
        invalid = HasInvalidGlobalSettings() || invalid;
    return invalid;
}

bool ZevSceneCheckUtility::HasInvalidAnimationData(int flags)
{
    bool invalid = false;
    if (flags & eCheckEmptyAnimLayers)
        invalid = HasEmptyAnimLayers() || invalid;
    if (flags & eCheckAnimCurveKeys)
        invalid = HasInvalidAnimCurveKeys() || invalid;
    return invalid;
}

// Reported to the details only: an empty layer is odd, not damage.
bool ZevSceneCheckUtility::HasEmptyAnimLayers()
{
    bool found = false;
    const int stacks = mScene->GetSrcObjectCount<ZevAnimStack>();
    for (int s = 0; s < stacks; ++s) {
        ZevAnimStack* stack = mScene->GetSrcObject<ZevAnimStack>(s);
        const int layers = stack ? stack->GetSrcObjectCount<ZevAnimLayer>() : 0;
        for (int l = 0; l < layers; ++l) {
            ZevAnimLayer* layer = stack->GetSrcObject<ZevAnimLayer>(l);
            if (!layer || layer->GetRootProperty().GetSrcObjectCount() > 0)
                continue;
            // This still makes Validate answer false, though the status is left untouched.
            found = true;
            char text[1024];
            // The layer number counts within its stack, the stack number within the scene. A long
            // stack name is cut to fit the buffer.
            std::snprintf(text, sizeof(text), "Empty AnimLayer %d on AnimStack(%d) [%s]", l, s, stack->GetName());
            mMessage = text;
            AppendDetail(mMessage);
        }
    }
    return found;
}

bool ZevSceneCheckUtility::HasInvalidAnimCurveKeys()
{
    bool found = false;
    const int curves = mScene->GetSrcObjectCount<ZevAnimCurve>();
    for (int c = 0; c < curves; ++c) {
        ZevAnimCurve* curve = mScene->GetSrcObject<ZevAnimCurve>(c);
        const int keys = curve ? curve->KeyGetCount() : 0;
        const ZevString prefix = ZevString("AnimationCurve(") + ZevString(c) + "): ";
        for (int k = 0; k < keys; ++k) {
            const uint32_t interpolation = curve->KeyGetInterpolation(k);
            if ((interpolation & kInterpolationFlags) == 0) {
                Report(prefix + "Unknown Interpolation flag");
                found = true;
            }
            // Tangent bits are asked for only on cubic keys. Since the cubic bit is one of the
            // interpolation flags, a key gets at most one of the two reports, but a curve can get
            // one per bad key.
            if ((interpolation & kCubic) && (curve->KeyGetTangentMode(k, false) & kTangentModeFlags) == 0) {
                Report(prefix + "Unknown TangentMode flag");
                found = true;
            }
        }
    }
    return found;
}

bool ZevSceneCheckUtility::HasInvalidGlobalSettings()
{
    const ZevGlobalSettings* settings = mScene->GetGlobalSettings();
    if (!settings)
        return false;
    struct Setting {
        const char* name;
        int value;
        unsigned highest;
    } const checks[] = {
        {"TimeMode", settings->GetTimeMode(), 17},
        {"TimeProtocol", settings->GetTimeProtocol(), 2},
        {"SnapOnFrameMode", settings->GetSnapOnFrameMode(), 3},
    };
    bool invalid = false;
    for (const Setting& check : checks) {
        // The cast turns a negative value into a huge one, so one comparison covers both ends: for
        // TimeMode, 17 passes, while 18 and -1 are reported.
        if (static_cast<unsigned>(check.value) <= check.highest)
            continue;
        Report(ZevString("GlobalSettings: Invalid ") + check.name + " value(" + ZevString(check.value) + ")");
        invalid = true;
    }
    return invalid;
}

void ZevSceneCheckUtility::Report(const ZevString& message)
{
    mMessage = message;
    if (mStatus)
        mStatus->SetCode(ZevStatus::kMalformedScene);
    AppendDetail(mMessage);
}

void ZevSceneCheckUtility::AppendDetail(const ZevString& message)
{
    if (!mDetails)
        return;
    // A copy that cannot be had is left out; the check goes on.
    void* memory = ZevTryMalloc(sizeof(ZevString));
    if (!memory)
        return;
    ZevString* copy = new (memory) ZevString(message);
    // Once added, the copy belongs to the owner of the list. If the list cannot take it, nobody
    // else holds the pointer and it is released here.
    if (mDetails->Add(copy) < 0) {
        copy->~ZevString();
        ZevFree(copy);
    }
}
