/*
 * Turns an open marker file into scene content: a group node with optical markers below it, keyed
 * on a take named after the file. FileOpen has the format's document made, GetReadOptions puts the
 * header's timing into the IO settings, and Read takes start, count and period back from those
 * settings. Read gathers the points of the wanted frames in one store, checks them against its
 * limits, and only then builds nodes and keys curves. Counts that differ between header and data
 * can be reported with a successful status instead of failing the read.
 */
#include "scene/formats/motion/zev_motion_file_reader.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string_list.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/formats/motion/zev_motion_short_report.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_unique_name_table.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

namespace options = zev_motion_options;

constexpr char kMotionNotOpened[] = "File not opened";

// Every frame's points one after another; frame j is
// [starts[j], starts[j + 1]) with the end of the points closing the last.
struct MotionFrameStore {
    // Frames may differ in size, hence the table of starts. Frames of 3, 4 and 3 points give
    // starts 0, 3 and 7 with 10 points in all: Size(1) is 7 - 3 = 4, and End(2) is 10 because no
    // start follows.
    ZevArray<ZevVector4> points;
    ZevArray<int> starts;

    int FrameCount() const { return starts.GetCount(); }
    int Begin(int frame) const { return starts[frame]; }
    int End(int frame) const { return frame + 1 < starts.GetCount() ? starts[frame + 1] : points.GetCount(); }
    int Size(int frame) const { return End(frame) - Begin(frame); }
};

// The strings belong to the caller. Read has to pass the array to ZevArrayDeleteAll on each way
// out after this call, the failing ones included.
void MakeEmptyMotionNames(ZevArray<ZevString*>& names, int count)
{
    names.Resize(count);
    for (int i = 0; i < count; ++i)
        names[i] = new (ZevMalloc(sizeof(ZevString))) ZevString();
}

ZevNode* CreateMarkerNode(ZevManager& manager, const char* name)
{
    ZevNode* node = ZevNode::Create(&manager, name);
    ZevMarker* marker = ZevMarker::Create(&manager, "");
    // Without a marker the node stays bare; OpenMotionMarkerCurves then finds no occlusion
    // property and only the translation is keyed.
    if (marker) {
        marker->SetType(ZevMarker::eOptical);
        node->SetNodeAttribute(marker);
    }
    return node;
}

void DestroyMotionNode(ZevNode* node)
{
    if (!node)
        return;
    // The attribute is reached through the node, so it has to go first.
    if (ZevNodeAttribute* attribute = node->GetNodeAttribute())
        attribute->Destroy(false);
    node->Destroy(false);
}

ZevAnimStack* FindMotionStack(ZevScene& scene, const char* name)
{
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    return static_cast<ZevAnimStack*>(scene.GetRootProperty().FindSrcObject(stacks, name));
}

// Finds the take's stack, or creates it and looks it up again by name, then gives its first layer,
// adding one to a stack that has none. Null means no stack or layer could be had, and Read then
// leaves the markers without keys.
ZevAnimLayer* MotionLayerOf(ZevScene& scene, const char* takeName)
{
    ZevAnimStack* stack = FindMotionStack(scene, takeName);
    if (!stack) {
        scene.CreateAnimStack(takeName);
        stack = FindMotionStack(scene, takeName);
    }
    if (!stack)
        return nullptr;
    ZevAnimLayer* layer =
        static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0));
    if (!layer) {
        layer = ZevAnimLayer::Create(&scene, "Layer0");
        if (layer)
            stack->ConnectMember(layer);
    }
    return layer;
}

void KeyMotionCurve(ZevAnimCurve* curve, int key, const ZevTime& time, double value, uint32_t interpolation)
{
    // A curve that could not be had is passed over, so callers need not test the four entries of
    // MotionMarkerCurves.
    if (curve)
        curve->KeySet(key, time, static_cast<float>(value), interpolation, 256u, 0.0f, 0.0f, 0u, 0.3333333f,
                      0.3333333f, 0.0f, 0.0f);
}

struct MotionMarkerCurves {
    // In the order of a point's components: X, Y, Z, then occlusion for w. An entry is null where
    // there is no curve.
    ZevAnimCurve* curves[4];
};

// The X, Y, Z translation curves of a marker node and, where its marker has
// one, the occlusion curve; each sized to the frames and opened for edits.
MotionMarkerCurves OpenMotionMarkerCurves(ZevNode& node, ZevAnimLayer& layer, int frameCount)
{
    MotionMarkerCurves result = {{node.LclTranslation.GetCurve(&layer, nullptr, "X", true),
                                  node.LclTranslation.GetCurve(&layer, nullptr, "Y", true),
                                  node.LclTranslation.GetCurve(&layer, nullptr, "Z", true), nullptr}};
    ZevNodeAttribute* attribute = node.GetNodeAttribute();
    if (attribute && attribute->GetClassId().Is(ZevMarker::ClassId)) {
        ZevProperty occlusion = static_cast<ZevMarker*>(attribute)->GetOcclusion();
        if (occlusion.IsValid())
            result.curves[3] = occlusion.GetCurve(&layer, nullptr, nullptr, true);
    }
    for (ZevAnimCurve* curve : result.curves) {
        if (curve) {
            // Keys are set by index afterwards, so the buffer takes its full size before editing
            // opens. KeyMotionMarkers closes the edit with KeyModifyEnd once the last frame is in.
            curve->ResizeKeyBuffer(frameCount);
            curve->KeyModifyBegin();
        }
    }
    return result;
}

// An integer the file told, kept on the node as a property of its own.
void KeepMotionInteger(ZevNode& node, const char* name, int value)
{
    ZevProperty kept =
        ZevProperty::Create(&node, ZevGetBuiltInDataType(ZevBuiltInDataType::Integer), name, "", true);
    if (kept.IsValid()) {
        kept.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
        kept.Set(value);
    }
}

// Every marker's translation and occlusion keyed from the frames. Frames
// run outermost so the points are visited in the order they were read.
void KeyMotionMarkers(const ZevArray<ZevNode*>& nodes, ZevAnimLayer& layer, const MotionFrameStore& frames,
                      double scale, const ZevTime& start, const ZevTime& period, int frameCount)
{
    constexpr uint32_t kCubic = 8u;
    constexpr uint32_t kConstant = 2u;
    ZevArray<MotionMarkerCurves> curves;
    curves.SetCount(nodes.GetCount());
    for (int i = 0; i < nodes.GetCount(); ++i)
        curves[i] = OpenMotionMarkerCurves(*nodes[i], layer, frameCount);
    for (int j = 0; j < frameCount; ++j) {
        const ZevTime time = zev_motion_options::FrameTime(start, period, j);
        const bool present = j < frames.FrameCount();
        const int begin = present ? frames.Begin(j) : 0;
        const int size = present ? frames.Size(j) : 0;
        for (int i = 0; i < nodes.GetCount(); ++i) {
            ZevVector4 point(0.0, 0.0, 0.0, 1.0);
            if (i < size)
                point = frames.points[begin + i];
            ZevAnimCurve* const* marker = curves[i].curves;
            // The file's position scale applies to X, Y and Z alone. The fourth value is a flag,
            // keyed unscaled and with constant interpolation so it never takes values between 0
            // and 1 from one frame to the next.
            for (int axis = 0; axis < 3; ++axis)
                KeyMotionCurve(marker[axis], j, time, point[axis] * scale, kCubic);
            KeyMotionCurve(marker[3], j, time, point[3], kConstant);
        }
    }
    for (const MotionMarkerCurves& marker : curves) {
        for (ZevAnimCurve* curve : marker.curves) {
            if (curve)
                curve->KeyModifyEnd();
        }
    }
}

} // namespace

ZevMotionFileReader::ZevMotionFileReader(ZevManager& manager, int id, ZevStatus& status)
    : ZevFileReader(manager, id, status)
{
}

// The document is owned here, and deleting it closes its file.
ZevMotionFileReader::~ZevMotionFileReader() { delete mDocument; }

bool ZevMotionFileReader::Fail(const char* message)
{
    // The message goes in as an argument, not as the format, because it can carry file text with a
    // '%' in it. Returning false lets callers write "return Fail(...)".
    mStatus->SetCode(1, "%s", message);
    return false;
}

// The document's own reason, which can name the place in the file, wins over the fallback. It has
// to be asked while the document is still open.
bool ZevMotionFileReader::FailCorrupted(const char* fallback)
{
    const ZevString reason = mDocument ? mDocument->GetReadRefusal() : ZevString();
    return Fail(ZevMotionCorruptedText(reason.IsEmpty() ? fallback : reason.Buffer()).Buffer());
}

bool ZevMotionFileReader::FileOpen(const char* fileName)
{
    // A reader that is already open lets go of its file first, so one document is held at a time.
    // A null name or a failed CreateDocument leaves the reader closed.
    if (mDocument)
        FileClose();
    mDocument = fileName ? CreateDocument(fileName) : nullptr;
    if (!mDocument)
        return Fail(kMotionNotOpened);
    mFileName = fileName;
    return true;
}

bool ZevMotionFileReader::FileClose()
{
    if (!mDocument)
        return Fail(kMotionNotOpened);
    delete mDocument;
    mDocument = nullptr;
    mFileName.Clear();
    return true;
}

bool ZevMotionFileReader::IsFileOpen() { return mDocument != nullptr; }

bool ZevMotionFileReader::GetReadOptions(bool)
{
    if (!mDocument)
        return Fail(kMotionNotOpened);
    int markers = 0;
    int frames = 0;
    ZevTime start;
    double rate = 0.0;
    double scale = 1.0;
    if (!mDocument->ReadHeader(markers, start, frames, rate, scale))
        return FailCorrupted("the header cannot be read");
    // Only the timing is kept; the marker count and scale are dropped, and Read fetches them with
    // a header read of its own.
    UseFileTiming(start, frames, rate);
    return SetDefaultOptions();
}

// Read takes these values back as its start, count and period, and ZevKeepImportRate looks at the
// rate at the end. The rate is stored even when unusable, as that function tests it again.
void ZevMotionFileReader::UseFileTiming(const ZevTime& start, int frameCount, double rate)
{
    if (!mIOSettings)
        return;
    mIOSettings->SetTimeProp(options::kImportStart, start);
    mIOSettings->SetIntProp(options::kImportFrameCount, frameCount);
    // The frame period follows the file's rate, not the settings' mode.
    if (rate > 0.0 && std::isfinite(rate))
        options::UseFileFrameRate(mIOSettings, rate);
    mIOSettings->SetDoubleProp(options::kImportFrameRate, rate);
}

// The scene is left alone until the frames, limits and names have all passed, so a read that fails
// leaves it as it was. The IO settings are not held back in this way: the timing and frame count
// in them may already have changed.
bool ZevMotionFileReader::Read(ZevDocument* document)
{
    if (!document)
        return Fail("Invalid document handle");
    if (!document->GetClassId().Is(ZevScene::ClassId))
        return Fail("Document not supported");
    if (!mDocument)
        return Fail(kMotionNotOpened);
    ZevScene& scene = *static_cast<ZevScene*>(document);
    mRenameReport.Clear();
    mFrameReport.Clear();
    // Without a count from the caller the import takes the file's own
    // start, count and rate, as after GetReadOptions.
    if (mIOSettings && options::GetInt(mIOSettings, options::kImportFrameCount, 0) <= 0 && !GetReadOptions(true))
        return false;

    int markerCount = 0;
    int headerFrames = 0;
    ZevTime headerStart;
    double rate = 0.0;
    double scale = 1.0;
    if (!mDocument->ReadHeader(markerCount, headerStart, headerFrames, rate, scale))
        return FailCorrupted("the header cannot be read");
    // Bounded before any array is sized from it, since the number comes straight from the file.
    if (markerCount < 0 || markerCount > kMaxMarkers) {
        char why[96];
        std::snprintf(why, sizeof(why), "the header's %d markers are more than the %d a file may hold", markerCount,
                      kMaxMarkers);
        return Fail(ZevMotionCorruptedText(why).Buffer());
    }
    // A file without markers is a success that adds neither a group nor a take.
    if (markerCount == 0)
        return true;

    // A document that counts the frames its file holds gives that count
    // and the header's apart: the frames present are read, and where the
    // header says otherwise that is said.
    const int fileAnnounced =
        mDocument->GetAnnouncedFrameCount() >= 0 ? mDocument->GetAnnouncedFrameCount() : headerFrames;
    // A caller's count is cut to the frames there are: 500 asked of a file with 200 becomes 200,
    // while 50 stays 50 and reads only the first 50.
    if (mIOSettings && headerFrames < options::GetInt(mIOSettings, options::kImportFrameCount, 0))
        mIOSettings->SetIntProp(options::kImportFrameCount, headerFrames);
    const ZevTime start = options::GetTime(mIOSettings, options::kImportStart, ZevTime());
    const ZevTime period = options::FramePeriod(mIOSettings, false, rate);
    const int wantedFrames = mIOSettings ? options::GetInt(mIOSettings, options::kImportFrameCount, 0) : headerFrames;

    ZevArray<ZevString*> names;
    MakeEmptyMotionNames(names, markerCount);
    if (!mDocument->GetMarkerNames(names, options::GetBool(mIOSettings, options::kImportActorPrefix, true))) {
        ZevArrayDeleteAll(names);
        return FailCorrupted("the marker names cannot be read");
    }

    // Names are taken in file order together with their place from 1. Where the table gives back a
    // different name, that one replaces the original before any node is made, and the pair goes
    // into the rename report.
    if (options::GetBool(mIOSettings, options::kImportRenameDuplicates, true)) {
        ZevUniqueNameTable table(8, 64);
        ZevString report;
        for (int i = 0; i < markerCount; ++i) {
            const char* unique = table.AddUnique(names[i]->Buffer(), i + 1);
            if (!unique || *names[i] == unique)
                continue;
            report += *names[i];
            report += "  -->  ";
            report += unique;
            report += "\n";
            *names[i] = unique;
        }
        if (!report.IsEmpty()) {
            mRenameReport = "Some objects have been renamed due to naming conflicts:\n";
            mRenameReport += report;
        }
    }

    // Frames are read into one growing store, never sized from the
    // header, and the points held are capped.
    MotionFrameStore frames;
    // One buffer serves all frames: it is emptied before each read and its content copied to the
    // end of the store.
    ZevArray<ZevVector4> framePoints;
    const bool exactZero = options::GetBool(mIOSettings, options::kImportExactZero, true);
    const bool fillOccluded = options::GetBool(mIOSettings, options::kImportOccludedToLastValid, true);
    int excess = 0;
    bool numbered = false;
    int numberOffset = 0;
    bool stopped = false;
    for (int i = 0; i < wantedFrames; ++i) {
        framePoints.SetCount(0);
        ZevTime time;
        int frameNumber = 0;
        if (!mDocument->ReadFrame(framePoints, markerCount, time, frameNumber, period, exactZero)) {
            // A file that ends before the frames its header announces keeps
            // the frames it holds; lines past the frames announced that
            // read as no frame end the frames.
            if (i > 0 && (mDocument->IsAtEndOfFrames() || i >= fileAnnounced)) {
                stopped = true;
                break;
            }
            ZevArrayDeleteAll(names);
            char why[64];
            std::snprintf(why, sizeof(why), "frame %d cannot be read", i + 1);
            return FailCorrupted(why);
        }
        // Tested before the store grows, so an oversized frame is refused without being added.
        if (frames.points.GetCount() + framePoints.GetCount() > kMaxHeldPoints) {
            ZevArrayDeleteAll(names);
            char why[96];
            std::snprintf(why, sizeof(why), "frame %d brings the points past the %d a read may hold", i + 1,
                          kMaxHeldPoints);
            return Fail(ZevMotionCorruptedText(why).Buffer());
        }
        // The first frame alone sets the offset. A row numbered 101 at 1 s in a file of 100 frames
        // a second gives 101 - floor(100 + 0.5) = 1.
        if (i == 0 && mDocument->HasStoredFrameNumbers()) {
            const double offset = frameNumber - std::floor(time.GetSeconds() * rate + 0.5);
            // A NaN or a value outside the range fails both or one of these comparisons, so the
            // cast below only sees what an int can hold. Without a usable offset the property is
            // not set.
            numbered = offset >= -2147483647.0 && offset <= 2147483647.0;
            numberOffset = numbered ? static_cast<int>(offset) : 0;
        }
        const int begin = frames.points.GetCount();
        // The start is noted before the points go in, as Begin and End of this frame depend on it.
        frames.starts.Add(begin);
        frames.points.SetCount(begin + framePoints.GetCount());
        for (int p = 0; p < framePoints.GetCount(); ++p)
            frames.points[begin + p] = framePoints[p];
        // The largest surplus of points over the named markers in one frame; each surplus place
        // later gets a node of its own.
        if (framePoints.GetCount() - markerCount > excess)
            excess = framePoints.GetCount() - markerCount;
        // An occluded point takes the position one frame back and stays flagged occluded. That
        // frame was filled already, so the last valid position carries through a run: x = 5, then
        // two occluded frames, gives 5, 5, 5. Points occluded from the first frame on keep what
        // the file gave until a valid one comes.
        if (i > 0 && fillOccluded) {
            const int previous = frames.Begin(i - 1);
            const int previousSize = frames.Size(i - 1);
            for (int p = 0; p < framePoints.GetCount() && p < previousSize; ++p) {
                ZevVector4& point = frames.points[begin + p];
                if (point[3] == 1.0) {
                    const ZevVector4& last = frames.points[previous + p];
                    point = ZevVector4(last[0], last[1], last[2], 1.0);
                }
            }
        }
    }
    if (!mDocument->EndRead()) {
        ZevArrayDeleteAll(names);
        return FailCorrupted("the end of the frames cannot be read");
    }
    // Zero only when no frame was wanted, since an unreadable first frame has already failed the
    // read.
    const int frameCount = frames.FrameCount();
    // Frames announced and none held: nothing of the motion is there.
    if (frameCount == 0 && fileAnnounced > 0) {
        ZevArrayDeleteAll(names);
        ZevString why = ZevMotionShortReport(fileAnnounced, 0);
        const ZevString reason = mDocument->GetReadRefusal();
        if (!reason.IsEmpty()) {
            why += ": ";
            why += reason;
        }
        return Fail(ZevMotionCorruptedText(why.Buffer()).Buffer());
    }
    // Frames a key cannot stand at (an absurd rate or start) are no motion
    // a curve holds.
    if (!zev_motion_options::FramesFitKeyTimes(start, period, frameCount)) {
        ZevArrayDeleteAll(names);
        char why[160];
        std::snprintf(why, sizeof(why),
                      "the %d frames from %g s, %g s apart, reach beyond the times a curve holds (rate %g)",
                      frameCount, start.GetSeconds(), period.GetSeconds(), rate);
        return Fail(ZevMotionCorruptedText(why).Buffer());
    }
    // The stop is the time of the last frame, not the end of its period: 31 frames from 0 at 30 a
    // second stop at 1 s. ZevGetMotionExportRange adds the closing frame back when it counts such
    // a span.
    const ZevTime stop = zev_motion_options::FrameTime(start, period, frameCount > 0 ? frameCount - 1 : 0);
    // The settings follow the frames really read, so whoever looks at them later finds the true
    // count.
    if (frameCount < wantedFrames && mIOSettings)
        mIOSettings->SetIntProp(options::kImportFrameCount, frameCount);
    // Said where the frames read are not those the header announces: the
    // file ended before the frames wanted, or every frame present was read
    // (no smaller count asked for) and the header counts otherwise.
    if ((frameCount < wantedFrames || wantedFrames == headerFrames) && fileAnnounced != frameCount)
        mFrameReport = ZevMotionShortReport(fileAnnounced, frameCount);
    // What the file holds behind the frames read is said, unless fewer
    // frames than it holds were asked for, or it holds fewer than it
    // announces (its end cut the rest, which the frame report says).
    ZevString leftOver;
    if ((stopped || wantedFrames == headerFrames) && frameCount >= fileAnnounced)
        leftOver = mDocument->ReportLeftOver();

    // Every marker gets one key per frame: the keys are capped like the
    // points held.
    if (static_cast<long long>(frameCount) * (markerCount + excess) > kMaxHeldPoints) {
        ZevArrayDeleteAll(names);
        char why[128];
        std::snprintf(why, sizeof(why), "%d frames of %d markers are more keys than the %d a read may hold",
                      frameCount, markerCount + excess, kMaxHeldPoints);
        return Fail(ZevMotionCorruptedText(why).Buffer());
    }
    // The nodes are made in the manager and hang under no scene yet; until the group is attached,
    // a failure has to destroy them here.
    ZevArray<ZevNode*> nodes;
    for (int i = 0; i < markerCount; ++i)
        nodes.Add(CreateMarkerNode(*mManager, names[i]->Buffer()));
    // Surplus points are named by their place from 1: with 3 named markers and 2 more points, they
    // become *Unnamed_4 and *Unnamed_5. They follow the named nodes, so node i still matches point
    // i of a frame.
    for (int k = 0; k < excess; ++k) {
        char name[32];
        std::snprintf(name, sizeof(name), "*Unnamed_%d", markerCount + k + 1);
        nodes.Add(CreateMarkerNode(*mManager, name));
    }
    ZevArrayDeleteAll(names);

    ZevString groupName = mFormatName;
    groupName += options::GetBool(mIOSettings, options::kImportAsOpticalSegments, true) ? ":optical" : ":reference";
    ZevNode* group = ZevNode::Create(mManager, groupName.Buffer());
    if (ZevOpticalReference* reference = ZevOpticalReference::Create(mManager, ""))
        group->SetNodeAttribute(reference);
    for (ZevNode* node : nodes) {
        // Marked for export as a skeleton reader marks its root.
        node->SetFlag0x8(true);
        group->AddChild(node);
    }
    ZevString duplicates = "Duplicate names found in ";
    duplicates += ZevPathUtils::GetFileName(mFileName.Buffer(), true);
    duplicates += ":";
    // Marks where the heading ends, so the reason for a refusal is made only from what
    // CheckDuplicateNodeNames puts behind it.
    const int duplicatesHead = static_cast<int>(duplicates.GetLength());
    if (!CheckDuplicateNodeNames(group, duplicates)) {
        // The markers go before their group, each with its attribute.
        for (ZevNode* node : nodes)
            DestroyMotionNode(node);
        DestroyMotionNode(group);
        const ZevString why = ZevMotionNameClashReason(duplicates.Buffer() + duplicatesHead);
        return Fail(ZevMotionCorruptedText(why.Buffer()).Buffer());
    }
    // From here on the scene changes, and no later step makes the read fail.
    scene.GetRootNode()->AddChild(group);
    // Kept with the markers so a writer numbers the frames as the file did,
    // and writes the original data's start frame it named.
    if (numbered)
        KeepMotionInteger(*group, kZevMotionFrameNumberOffset, numberOffset);
    int originalStart = 0;
    if (mDocument->GetOriginalStartFrame(originalStart))
        KeepMotionInteger(*group, kZevMotionOriginalStartFrame, originalStart);

    // One name serves the stack, the take info and the active take, which is how CurrentTakeSpan
    // finds this motion again on export.
    const ZevString takeName = ZevPathUtils::GetFileName(mFileName.Buffer(), false);
    if (ZevAnimLayer* layer = MotionLayerOf(scene, takeName.Buffer()))
        KeyMotionMarkers(nodes, *layer, frames, scale, start, period, frameCount);

    ZevTakeInfo take;
    take.mName = takeName;
    take.mLocalTimeSpan.Set(start, stop);
    take.mReferenceTimeSpan.Set(start, stop);
    scene.SetTakeInfo(take);
    scene.ActiveAnimStackName.Set(takeName);
    ZevKeepImportRate(scene, mIOSettings);
    // Where the header disagreed with what was read goes with the success.
    const int announcedMarkers =
        mDocument->GetAnnouncedMarkerCount() >= 0 ? mDocument->GetAnnouncedMarkerCount() : markerCount;
    ZevString said;
    auto say = [&said](const ZevString& text) {
        if (text.IsEmpty())
            return;
        if (!said.IsEmpty())
            said += "; ";
        said += text;
    };
    // Surplus points count as markers read: a header of 3 with 5 points in a frame is reported as
    // 3 against 5.
    if (announcedMarkers != markerCount + excess)
        say(ZevMotionMarkerReport(announcedMarkers, markerCount + excess));
    say(mDocument->GetHeaderReport());
    say(mFrameReport);
    say(leftOver);
    // The text rides on a success code; with nothing to say the status is left untouched.
    if (!said.IsEmpty())
        mStatus->SetCode(ZevStatus::kSuccess, "%s", said.Buffer());
    return true;
}
