/*
 * Turns the markers of a scene into one motion file through the document that the format's
 * subclass creates. FileCreate opens that document, Write drives it in a fixed order (header,
 * names, frames, EndWrite, Close), and FileClose or the destructor discards and deletes it. Write
 * settles the marker list first, and the names, the points and the columns of each frame all
 * follow that list's order. Failures go to the shared status with a false return; what the file
 * could not hold is reported only once Close has succeeded.
 */
#include "scene/formats/motion/zev_motion_file_writer.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string_list.h"
#include "scene/formats/export/renamed_texts.h"
#include "scene/formats/export/write_left_out.h"
#include "scene/formats/export/written_names.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

namespace options = zev_motion_options;

constexpr char kMotionWriterNotOpened[] = "File not opened";
constexpr char kMotionWriterNoMarkers[] = "No marker to write";

// A marked node that is a marker or a plain point: a skeleton's root is
// marked too, but a joint is no marker, so a scene of skeletons alone is
// refused like a mesh.
bool IsExportedMarker(ZevNode& node)
{
    if (!node.GetFlag0x8())
        return false;
    const ZevNodeAttribute* attribute = node.GetNodeAttribute();
    // A node without an attribute passes as a plain point here, while IsMarkerNode demands a
    // marker attribute. Optical references are turned away by both.
    return !attribute || (attribute->GetClassId().Is(ZevMarker::ClassId) &&
                          !attribute->GetClassId().Is(ZevOpticalReference::ClassId));
}

// A marker node whatever its marks: the mark is not kept by every file.
bool IsMarkerNode(ZevNode& node)
{
    const ZevNodeAttribute* attribute = node.GetNodeAttribute();
    return attribute && attribute->GetClassId().Is(ZevMarker::ClassId) &&
           !attribute->GetClassId().Is(ZevOpticalReference::ClassId);
}

// The marked nodes under the root, else every marker node under it.
ZevArray<ZevNode*> GatherMarkers(ZevNode* root)
{
    ZevArray<ZevNode*> markers;
    if (!root)
        return markers;
    root->VisitSubtree([&markers](ZevNode* node) {
        if (IsExportedMarker(*node))
            markers.Add(node);
    });
    // The second pass runs only when the first found nothing, so the two kinds never mix: a single
    // marked node is enough to leave all unmarked markers out.
    if (markers.GetCount() == 0) {
        root->VisitSubtree([&markers](ZevNode* node) {
            if (IsMarkerNode(*node))
                markers.Add(node);
        });
    }
    return markers;
}

ZevAnimStack* ExportedMotionStack(ZevScene& scene)
{
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevString active = scene.ActiveAnimStackName.Get();
    // The stack named as active wins; when no stack has that name the first one stands in. The
    // result is null for a scene without stacks, and callers must allow for that.
    ZevObject* stack = scene.GetRootProperty().FindSrcObject(stacks, active.Buffer());
    if (!stack)
        stack = scene.GetRootProperty().GetSrcObject(stacks, 0);
    return static_cast<ZevAnimStack*>(stack);
}

// The occlusion curve of a marker node in the layer; null when it has none.
ZevAnimCurve* OcclusionCurveOf(ZevNode& node, ZevAnimLayer* layer)
{
    ZevNodeAttribute* attribute = node.GetNodeAttribute();
    if (!layer || !attribute || !attribute->GetClassId().Is(ZevMarker::ClassId))
        return nullptr;
    ZevProperty occlusion = static_cast<ZevMarker*>(attribute)->GetOcclusion();
    // Write takes a null curve as a marker visible at all times.
    return occlusion.IsValid() ? occlusion.GetCurve(layer, nullptr, nullptr, false) : nullptr;
}

// An integer a reader kept from its file (the offset of frames that carry
// their own numbers, number = time x rate + offset; the original data's
// start frame), looked up from the first marker up through its groups;
// false when none was kept.
bool FindKeptMotionInteger(ZevNode* marker, const char* name, int& value)
{
    // The nearest holder wins: a value on the marker itself hides one on its groups. When nothing
    // is found, value keeps what the caller put in it.
    for (ZevNode* node = marker; node; node = node->GetParent()) {
        ZevProperty property = node->FindProperty(name);
        if (property.IsValid()) {
            value = property.Get<int>();
            return true;
        }
    }
    return false;
}

} // namespace

ZevMotionFileWriter::ZevMotionFileWriter(ZevManager& manager, int id, ZevStatus& status)
    : ZevFileWriter(manager, id, status)
{
}

ZevMotionFileWriter::~ZevMotionFileWriter()
{
    if (mDocument)
        mDocument->Discard();
    delete mDocument;
}

bool ZevMotionFileWriter::FileCreate(const char* fileName)
{
    // Set even when opening fails. Write needs the path again later, for the text of a failed
    // Close and for the take name in WrittenContent.
    mFileName = fileName ? fileName : "";
    // A second FileCreate without a FileClose drops the earlier document before the new one is
    // opened, so at most one is held at a time.
    if (mDocument) {
        mDocument->Discard();
        delete mDocument;
        mDocument = nullptr;
    }
    mDocument = fileName ? CreateDocument(fileName) : nullptr;
    if (!mDocument) {
        mStatus->SetCode(1, "Cannot open file \"%s\" for writing", fileName ? fileName : "");
        return false;
    }
    return true;
}

bool ZevMotionFileWriter::FileClose()
{
    if (!mDocument) {
        mStatus->SetCode(1, "%s", kMotionWriterNotOpened);
        return false;
    }
    // A file that Write did not put in place leaves the path as it was.
    mDocument->Discard();
    // Write leaves the document in place whether it succeeds or fails, so this call is still
    // needed after it and reports "File not opened" only when there is no document.
    delete mDocument;
    mDocument = nullptr;
    return true;
}

bool ZevMotionFileWriter::IsFileOpen() { return mDocument != nullptr; }

bool ZevMotionFileWriter::GetWriteOptions() { return SetDefaultOptions(); }

bool ZevMotionFileWriter::PreprocessScene(ZevScene&) { return true; }

bool ZevMotionFileWriter::PostprocessScene(ZevScene&) { return true; }

bool ZevMotionFileWriter::Write(ZevDocument* document)
{
    if (!document) {
        mStatus->SetCode(1, "Invalid document handle");
        return false;
    }
    // The static_cast below relies on this class check, which in turn needs the null check before
    // it.
    if (!document->GetClassId().Is(ZevScene::ClassId)) {
        mStatus->SetCode(1, "Document not supported");
        return false;
    }
    ZevScene& scene = *static_cast<ZevScene*>(document);
    if (!mDocument) {
        mStatus->SetCode(1, "%s", kMotionWriterNotOpened);
        return false;
    }

    // A scene without markers gets the same answer from every marker format,
    // before any format looks at the frame range.
    ZevNode* root = scene.GetRootNode();
    if (options::GetBool(mIOSettings, options::kExportFromGlobalPosition, true)) {
        if (ZevNode* found = FindRootNode(scene))
            root = found;
    }
    ZevArray<ZevNode*> markers = GatherMarkers(root);
    // The narrowed root may hold no markers at all; the search then widens to the whole scene. The
    // root moves along with it, because the pivot conversion below has to cover the nodes that are
    // sampled.
    if (markers.GetCount() == 0 && root != scene.GetRootNode()) {
        root = scene.GetRootNode();
        markers = GatherMarkers(root);
    }
    const int count = markers.GetCount();
    if (count == 0) {
        mStatus->SetCode(1, "%s", kMotionWriterNoMarkers);
        return false;
    }
    // This hook runs only for a scene that has markers. A false return ends the export without
    // setting a status here, so an override that refuses must set its own.
    if (!PreprocessScene(scene))
        return false;
    // Must come before the first EvaluateGlobalTransform, since it changes the nodes and animation
    // that the frame loop samples. A scene refused for lack of markers never gets this far.
    root->ResetPivotSetAndConvertAnimation(30.0, false, true, true);

    // Each marker its own name: two the format would write alike, or one
    // it would leave without a name, are told apart as the file holds them.
    std::vector<std::string> given;
    for (ZevNode* node : markers) {
        const char* name = node->GetName();
        const char* colon = std::strrchr(name, ':');
        // Only the part after the last colon is kept: "a:b:LASI" gives "LASI", and "a:" gives an
        // empty name, which the step below replaces. Two markers that differ only in their prefix
        // become alike here.
        given.push_back(colon ? colon + 1 : name);
    }
    ZevRenamedTexts renamed("marker", "markers");
    const ZevMotionDocument& format = *mDocument;
    // The format is asked how it would hold each candidate, so names that differ in the scene but
    // would be written alike are still told apart. The result is indexed like the markers.
    const std::vector<std::string> writtenNames = ZevUniqueWrittenNames(
        given,
        ZevNameAsWrittenAt([&format](const std::string& name, size_t index) {
            const ZevString held =
                format.MarkerNameAsWritten(ZevString(name.data(), name.size()), static_cast<int>(index));
            return std::string(held.Buffer(), held.GetLength());
        }),
        &renamed);
    // This array owns its strings. They are freed after EndWrite and WrittenContent, both of which
    // come before any return below.
    ZevArray<ZevString*> names;
    ZevArray<ZevVector4> points;
    for (int i = 0; i < count; ++i) {
        names.Add(new (ZevMalloc(sizeof(ZevString))) ZevString(writtenNames[i].data(), writtenNames[i].size()));
        // Gives points one element per marker so the frame loop can assign by index; these first
        // values are all replaced before WriteFrame sees them.
        points.Add(markers[i]->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite)).GetTranslation());
    }

    ZevAnimStack* stack = ExportedMotionStack(scene);
    // Occlusion is looked up in the stack's first layer only. Without a stack or layer every
    // marker counts as visible.
    ZevAnimLayer* layer = stack && count > 0 ? static_cast<ZevAnimLayer*>(stack->GetMember(
                                                   ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                                             : nullptr;

    const ZevMotionExportRange range = ZevGetMotionExportRange(mIOSettings, scene, 0.0);
    const int frameCount = range.count;
    const ZevTime start = range.start;
    const double rate = range.rate;
    const ZevTime period = range.step;
    const bool gapsAsValid = options::GetBool(mIOSettings, options::kExportGapsAsValid, false);
    // In C3D a negative point scale marks coordinates stored as floating-point numbers, so the
    // sign carries the choice.
    const double pointScale = options::GetBool(mIOSettings, options::kExportC3dRealFormat, false) ? -1.0 : 1.0;

    int numberOffset = 0;
    // Only the first marker and its groups are searched, so one offset serves the whole file.
    const bool keptNumbers = FindKeptMotionInteger(markers[0], kZevMotionFrameNumberOffset, numberOffset);
    int originalStart = 0;
    if (FindKeptMotionInteger(markers[0], kZevMotionOriginalStartFrame, originalStart))
        mDocument->SetOriginalStartFrame(originalStart);

    mDocument->WriteHeader(count, start, frameCount, rate, pointScale);
    mDocument->WriteMarkerNames(names);
    // Where the document cannot hold a position at the origin, a visible marker at exactly 0, 0, 0
    // is counted as lost. The count is per marker and frame: two such markers over three frames
    // make 6.
    const bool originIsGap = !mDocument->HoldsOriginPositions();
    int originGaps = 0;
    ZevTime time = start;
    // Frames count from 1 and time advances by whole ticks, so frame n is sampled at start + (n -
    // 1) x period. A count of 0 still writes the header and names.
    for (int frame = 1; frame <= frameCount; ++frame) {
        for (int i = 0; i < count; ++i) {
            ZevNode& node = *markers[i];
            const ZevVector4 position = node.EvaluateGlobalTransform(time, ZevNode::kSourcePivot, false, false)
                                            .GetTranslation();
            // Travels in the fourth component of the point: 1 for occluded, 0 for visible. A curve
            // value of exactly 0.5 is visible, and with gaps exported as valid data it stays 0
            // throughout.
            double occluded = 0.0;
            if (!gapsAsValid) {
                if (ZevAnimCurve* curve = OcclusionCurveOf(node, layer))
                    occluded = curve->Evaluate(time) > 0.5f ? 1.0 : 0.0;
            }
            points[i] = ZevVector4(position[0], position[1], position[2], occluded);
            if (originIsGap && occluded == 0.0 && position[0] == 0.0 && position[1] == 0.0 && position[2] == 0.0)
                ++originGaps;
        }
        int number = frame;
        if (keptNumbers) {
            // Rounds to the nearest frame before adding the offset: 0.5 s at 120 frames a second
            // with offset 1 gives 60 + 1 = 61. A number outside the checked range would not
            // convert to int, so the running count is used instead.
            const double sampled = std::floor(time.GetSeconds() * rate + 0.5) + numberOffset;
            if (sampled >= -2147483647.0 && sampled <= 2147483647.0)
                number = static_cast<int>(sampled);
        }
        mDocument->WriteFrame(points, count, time, number);
        time = ZevTime(time.Get() + period.Get());
    }
    mDocument->EndWrite();
    // Has to run while the document is open and the names still exist, as it consults both.
    const ZevWrittenContent written = WrittenContent(markers, names, start, stack, originGaps);
    ZevArrayDeleteAll(names);
    if (const char* error = mDocument->GetWriteError()) {
        mStatus->SetCode(1, "%s", error);
        mDocument->Discard();
        return false;
    }
    PostprocessScene(scene);
    // errno is read straight after Close, before another call can change it.
    if (!mDocument->Close()) {
        mStatus->SetCode(1, "%s", ZevCannotWriteText(mFileName.Buffer(), errno).c_str());
        return false;
    }
    // Both notes wait until the file is in place, so a failed export reports only its error.
    ZevNoteLeftOut(*this, scene, written);
    renamed.Note(*mManager);
    return true;
}

ZevWrittenContent ZevMotionFileWriter::WrittenContent(const ZevArray<ZevNode*>& markers,
                                                      const ZevArray<ZevString*>& names, const ZevTime& start,
                                                      const ZevAnimStack* take, int originGaps)
{
    ZevWrittenContent content;
    // Holds a reference to the caller's marker array, so the returned content must not be used
    // after that array is gone.
    content.writesNode = [&markers](const ZevNode& node) {
        return markers.Find(const_cast<ZevNode*>(&node)) >= 0;
    };
    content.holdsMotion = true;
    content.take = take;
    content.takeNameRead = ZevTakeNameOfFile(mFileName.Buffer());
    content.originGaps = originGaps;
    content.dropsSceneInformation = true;
    // Reads "markers only" when the document holds both names and start, and "unnamed markers from
    // time 0 only" when it holds neither.
    content.holds = std::string(mDocument->HoldsMarkerNames() ? "" : "unnamed ") + "markers" +
                    (mDocument->HoldsStart() ? "" : " from time 0") + " only";
    if (!mDocument->HoldsMarkerNames()) {
        // Names the format gives back are no loss.
        ZevArray<ZevString*> given;
        for (int i = 0; i < names.GetCount(); ++i)
            given.Add(new (ZevMalloc(sizeof(ZevString))) ZevString());
        mDocument->GetMarkerNames(given, false);
        // One differing name is enough: the loss is listed once for the file, not per marker.
        for (int i = 0; i < names.GetCount(); ++i) {
            if (*given[i] != *names[i]) {
                content.dropped.push_back("the marker names");
                break;
            }
        }
        ZevArrayDeleteAll(given);
    }
    // A take that starts at 0 loses nothing. One starting at 2.5 s adds "the start time 2.5 s".
    if (!mDocument->HoldsStart() && start.Get() != 0) {
        char seconds[64];
        std::snprintf(seconds, sizeof(seconds), "%g", start.GetSeconds());
        content.dropped.push_back(std::string("the start time ") + seconds + " s");
    }
    return content;
}
