// Motion files other programs wrote (tests/data/models, facts from their
// manifests) read as the converter reads them, with no option set by the
// caller, written to ZEV 7 binary and back to their own format and read
// again; skeletons of one format written as another; refused writes.
#include "tests/scene/formats/motion/motion_scene_files.h"
#include "tests/support/scratch_folder.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"
#include "scene/model/zev_take_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string ModelFile(const std::string& relative)
{
    // The tests folder lies three levels above tests/scene/formats/motion, so the model paths hold
    // as long as TEST_SOURCE_DIR names this file's own folder. Moving the file to another depth
    // breaks them.
    return std::string(TEST_SOURCE_DIR) + "/../../../data/models/" + relative;
}


// The path through a ZEV 7 binary file and back to the original format.
std::unique_ptr<MotionScene> ThroughZevAndBack(const std::string& original, const std::filesystem::path& folder,
                                               const std::string& extension)
{
    // Both file names are fixed inside the folder, so two calls need two folders.
    // SkeletonsComeBackThroughZevAndBvh also opens "back.bvh" by name, so a change to the name
    // here must be made there too.
    const std::string zev = (folder / "motion.zev").string();
    const std::string back = (folder / ("back." + extension)).string();
    {
        // The block ends the first scene before its file is read again, so what the next scene
        // holds can come from disk alone. The checks are EXPECT and not ASSERT because ASSERT
        // needs a function that returns void; after a failed step the path runs on and the caller
        // still gets a scene, not a null pointer.
        MotionScene first;
        EXPECT_TRUE(first.Load(original)) << original << ": " << first.message;
        EXPECT_TRUE(first.Save(zev, true)) << first.message;
    }
    {
        MotionScene middle;
        EXPECT_TRUE(middle.Load(zev)) << middle.message;
        EXPECT_TRUE(middle.Save(back)) << back << ": " << middle.message;
    }
    auto last = std::make_unique<MotionScene>();
    EXPECT_TRUE(last->Load(back)) << back << ": " << last->message;
    return last;
}

bool IsMarker(ZevNode* node)
{
    // A node may carry no attribute, hence the null test before the class is asked for. The second
    // class test keeps optical references out of the marker lists, which would otherwise spoil the
    // counts and the order of names.
    const ZevNodeAttribute* attribute = node->GetNodeAttribute();
    return attribute && attribute->GetClassId().Is(ZevMarker::ClassId) &&
           !attribute->GetClassId().Is(ZevOpticalReference::ClassId);
}

bool IsJoint(ZevNode* node)
{
    const ZevNodeAttribute* attribute = node->GetNodeAttribute();
    return attribute && attribute->GetClassId().Is(ZevSkeleton::ClassId);
}

std::vector<ZevNode*> NodesWhere(ZevScene& scene, bool (*keep)(ZevNode*))
{
    std::vector<ZevNode*> nodes;
    // Nodes are kept in the order the visit reaches them. The tests rely on that order: markers[0]
    // is held against the file's first marker, and name lists are compared element by element.
    scene.GetRootNode()->VisitSubtree([&nodes, keep](ZevNode* node) {
        if (keep(node))
            nodes.push_back(node);
    });
    return nodes;
}

std::vector<std::string> NamesOf(const std::vector<ZevNode*>& nodes)
{
    std::vector<std::string> names;
    for (ZevNode* node : nodes)
        names.push_back(node->GetName());
    return names;
}

// The marker's translation keys, one (x, y, z, time) per key of its X curve.
std::vector<ZevVector4> MarkerKeys(MotionScene& motion, ZevNode* marker)
{
    // The list stays empty when the scene has no layer or when one of the three curves is missing,
    // so callers that index into it check its size first.
    std::vector<ZevVector4> keys;
    ZevAnimLayer* layer = motion.Layer();
    ZevAnimCurve* curves[3] = {};
    const char* channels[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis)
        curves[axis] = layer ? marker->LclTranslation.GetCurve(layer, nullptr, channels[axis], false) : nullptr;
    if (!curves[0] || !curves[1] || !curves[2])
        return keys;
    // Y and Z are read at X's key indices, which presumes that the three curves are keyed at the
    // same frames. The time goes in the fourth component, so key[3] is seconds and key[0] to
    // key[2] are the position.
    for (int k = 0; k < curves[0]->KeyGetCount(); ++k) {
        keys.emplace_back(curves[0]->KeyGetValue(k), curves[1]->KeyGetValue(k), curves[2]->KeyGetValue(k),
                          curves[0]->KeyGetTime(k).GetSeconds());
    }
    return keys;
}

double TakeSeconds(MotionScene& motion)
{
    const ZevTakeInfo* take = motion.scene->GetTakeInfo(motion.scene->ActiveAnimStackName.Get());
    // A missing take gives -1, which can't equal a real duration, so the callers' comparison fails
    // there instead of passing by chance.
    return take ? take->mLocalTimeSpan.GetDuration().GetSeconds() : -1.0;
}

// What a marker file must yield once loaded. The frames are points in time, so the take lasts
// (frames - 1) / rate: 5 frames at 100 a second make 0.04 s.
struct MarkerFileFacts {
    const char* path;
    int markers;
    int frames;
    double rate;
    const char* firstMarker;
    // How near written values come back: TRC keeps 1e-5 mm, C3D points
    // are whole steps of the written scale.
    double precision;
    // The first marker's file x at the last frame, in centimetres, and the
    // sign the importer's axes give it (C3D files map the screen axes).
    double lastX;
    double sign;
};

// The two walk files start with the same marker but differ in length, 112 frames against 1103. In
// the C3D row the sign turns the file's x of -233.675 into an expected scene x of +233.675.
const MarkerFileFacts kMarkerFiles[] = {
    {"trc/exampleFormat.trc", 3, 5, 100.0, "marker1", 2e-3, -27.3, 1.0},
    {"trc/std_walking5_markers.trc", 40, 112, 250.0, "LTH3", 2e-3, -233.68, 1.0},
    {"c3d/walking5.c3d", 40, 1103, 250.0, "LTH3", 2e-2, -233.6750977, -1.0},
};

void ExpectSameMarkers(MotionScene& original, MotionScene& again, double tolerance, const std::string& what)
{
    const std::vector<ZevNode*> before = NodesWhere(*original.scene, IsMarker);
    const std::vector<ZevNode*> after = NodesWhere(*again.scene, IsMarker);
    // Comparing the name lists checks count and order at once, and makes it valid to pair
    // before[i] with after[i] below. A failed ASSERT leaves this helper, not the test that called
    // it.
    ASSERT_EQ(NamesOf(after), NamesOf(before)) << what;
    for (size_t i = 0; i < before.size(); ++i) {
        const std::vector<ZevVector4> a = MarkerKeys(original, before[i]);
        const std::vector<ZevVector4> b = MarkerKeys(again, after[i]);
        ASSERT_EQ(b.size(), a.size()) << what << " " << before[i]->GetName();
        for (size_t k = 0; k < a.size(); ++k) {
            for (int axis = 0; axis < 3; ++axis)
                ASSERT_NEAR(b[k][axis], a[k][axis], tolerance) << what << " " << before[i]->GetName() << " " << k;
            // Times are measured from the first key on both sides, so a take that starts at
            // another moment after the round trip still matches as long as the spacing is kept.
            ASSERT_NEAR(b[k][3] - b[0][3], a[k][3] - a[0][3], 1e-6) << what << " " << k;
        }
    }
}

// Every joint of the first scene at each of the frames, against the joint
// of the same name in the second. Without bone turns, a joint whose only
// children are end leaves is compared by its position alone: a format
// whose bones run along one axis turns it so its end comes back.
void ExpectSamePose(MotionScene& original, MotionScene& again, int frames, double rate, double tolerance,
                    const std::string& what, bool withEnds = true, bool boneTurns = true)
{
    std::vector<ZevNode*> joints = NodesWhere(*original.scene, IsJoint);
    // A joint without children counts as an end. With withEnds false these are dropped from the
    // comparison, though they still decide below whether their parent has end leaves alone.
    if (!withEnds)
        std::erase_if(joints, [](ZevNode* joint) { return joint->GetChildCount() == 0; });
    ASSERT_FALSE(joints.empty()) << what;
    const ZevTakeInfo* take = original.scene->GetTakeInfo(original.scene->ActiveAnimStackName.Get());
    const ZevTakeInfo* takeAgain = again.scene->GetTakeInfo(again.scene->ActiveAnimStackName.Get());
    // Frames are counted from the start of each scene's own take, so frame 3 at 24 a second is
    // start + 0.125 s in both, even when the two takes begin at different times. Without a take
    // the count starts at 0.
    const double start = take ? take->mLocalTimeSpan.GetStart().GetSeconds() : 0.0;
    const double startAgain = takeAgain ? takeAgain->mLocalTimeSpan.GetStart().GetSeconds() : 0.0;
    double worst = 0.0;
    for (ZevNode* joint : joints) {
        ZevNode* other = again.scene->FindNodeByName(joint->GetName());
        ASSERT_NE(other, nullptr) << what << " " << joint->GetName();
        for (int frame = 0; frame < frames; ++frame) {
            ZevTime time;
            ZevTime timeAgain;
            time.SetSeconds(start + frame / rate);
            timeAgain.SetSeconds(startAgain + frame / rate);
            const ZevAffineMatrix a = joint->EvaluateGlobalTransform(time);
            const ZevAffineMatrix b = other->EvaluateGlobalTransform(timeAgain);
            // True for a joint that has children none of which has children of its own. A joint
            // with no child at all gives false and is compared in full.
            bool endsOnly = joint->GetChildCount() > 0;
            for (int i = 0; i < joint->GetChildCount(); ++i)
                endsOnly = endsOnly && joint->GetChild(i)->GetChildCount() == 0;
            // The condition groups as (boneTurns || !endsOnly) ? 0 : 3. Starting at row 3 skips
            // the three axis rows and leaves the translation.
            for (int row = boneTurns || !endsOnly ? 0 : 3; row < 4; ++row) {
                // Axis rows hold numbers around one while the translation is in scene units. The
                // factor 100 lets one tolerance serve both: at 0.05 an axis entry may be off by
                // 0.0005 and a position by 0.05.
                const double scale = row == 3 ? 1.0 : 100.0;
                for (int column = 0; column < 3; ++column)
                    worst = std::max(worst, std::fabs(a.GetRow(row)[column] - b.GetRow(row)[column]) * scale);
            }
            // The largest difference is carried over joints and frames, but it is tested after
            // each frame, so the message names the first joint and frame that went past the
            // tolerance.
            ASSERT_LT(worst, tolerance) << what << " " << joint->GetName() << " frame " << frame;
        }
    }
}

// Finds the value in the first line that begins with the key, so the text a writer produced can be
// checked without its reader. "Frames: 14" with the key "Frames:" gives "14"; if no line begins
// with the key the result is empty.
std::string FileLineValue(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            std::string rest = line.substr(key.size());
            const size_t begin = rest.find_first_not_of(" \t");
            // Reading by lines leaves the carriage return of a CR LF file at the end, so it is
            // trimmed here along with blanks; otherwise "14\r" would not equal "14".
            const size_t end = rest.find_last_not_of(" \t\r");
            return begin == std::string::npos ? "" : rest.substr(begin, end - begin + 1);
        }
    }
    return "";
}

} // namespace

TEST(MotionFileRoundTrip, MarkerFilesImportEveryFrameAtTheirRate)
{
    for (const MarkerFileFacts& facts : kMarkerFiles) {
        MotionScene motion;
        ASSERT_TRUE(motion.Load(ModelFile(facts.path))) << facts.path << ": " << motion.message;
        const std::vector<ZevNode*> markers = NodesWhere(*motion.scene, IsMarker);
        ASSERT_EQ(static_cast<int>(markers.size()), facts.markers) << facts.path;
        EXPECT_STREQ(markers[0]->GetName(), facts.firstMarker) << facts.path;
        for (ZevNode* marker : markers) {
            const std::vector<ZevVector4> keys = MarkerKeys(motion, marker);
            // Stopping on a wrong count also protects the next line, which needs at least two
            // keys.
            ASSERT_EQ(static_cast<int>(keys.size()), facts.frames) << facts.path << " " << marker->GetName();
            EXPECT_NEAR(keys[1][3] - keys[0][3], 1.0 / facts.rate, 1e-6) << facts.path;
            for (const ZevVector4& key : keys) {
                for (int axis = 0; axis < 3; ++axis)
                    ASSERT_TRUE(std::isfinite(key[axis])) << facts.path << " " << marker->GetName();
            }
        }
        // For the C3D walk this is 1102 / 250 = 4.408 s; dividing the full frame count would give
        // one frame too many.
        EXPECT_NEAR(TakeSeconds(motion), (facts.frames - 1) / facts.rate, 1e-6) << facts.path;
        const std::vector<ZevVector4> first = MarkerKeys(motion, markers[0]);
        EXPECT_NEAR(first.back()[0], facts.sign * facts.lastX, 1e-3) << facts.path;
    }
}

TEST(MotionFileRoundTrip, NotANumberIsAnOccludedMarker)
{
    // The walk's first marker is "NaN" in its first row: occluded there,
    // with finite keys, and visible at the end.
    MotionScene motion;
    ASSERT_TRUE(motion.Load(ModelFile("trc/std_walking5_markers.trc"))) << motion.message;
    ZevNode* marker = motion.scene->FindNodeByName("LTH3");
    ASSERT_NE(marker, nullptr);
    // The cast takes for granted that the node found by this name carries a marker attribute, as
    // kMarkerFiles states for the file's first marker.
    ZevProperty occlusion = static_cast<ZevMarker*>(marker->GetNodeAttribute())->GetOcclusion();
    ZevAnimCurve* curve = occlusion.GetCurve(motion.Layer(), nullptr, nullptr, false);
    ASSERT_NE(curve, nullptr);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(0), 1.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(curve->KeyGetCount() - 1), 0.0f);
    const std::vector<ZevVector4> keys = MarkerKeys(motion, marker);
    ASSERT_FALSE(keys.empty());
    // The position key under the occluded frame must still be a number: a NaN in a curve would
    // spread to whatever is computed from it.
    EXPECT_TRUE(std::isfinite(keys[0][0]));
}

TEST(MotionFileRoundTrip, AShortMarkerFileKeysItsRowsAndSaysSo)
{
    test_support::ScratchFolder scratch;
    // The C3D walk (data from block 14, 40 points of four reals and 96
    // analog reals a frame) cut after 500 of its 1103 frames and part of
    // the next.
    std::ifstream walkFile(ModelFile("c3d/walking5.c3d"), std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of reading the file.
    const std::string walk((std::istreambuf_iterator<char>(walkFile)), std::istreambuf_iterator<char>());
    // 640 bytes of points and 384 of analog data make 1024 a frame. Blocks are counted from 1, so
    // 13 blocks of 512 bytes come before block 14. The size check below proves this layout before
    // the cut relies on it.
    const size_t walkFrameBytes = 40 * 16 + 96 * 4;
    ASSERT_EQ(walk.size(), 13 * 512 + 1103 * walkFrameBytes);
    // In the TRC text the header announces 5 frames and three rows follow. In the AOA text a line
    // is one marker, so four lines with two markers make 2 frames of the 3 announced. The C3D cut
    // keeps 300 bytes of frame 501, which ends among its points, and that partial frame must not
    // be keyed.
    const struct {
        const char* name;
        std::string text;
        int markers;
        int rows;
        double rate;
        const char* report;
    } cases[] = {
        {"short.trc",
         "PathFileType\t4\t(X/Y/Z)\tshort.trc\n"
         "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\n"
         "60\t60\t5\t2\tmm\t60\t1\t5\n"
         "Frame#\tTime\tA\t\t\tB\n\t\tX1\tY1\tZ1\tX2\tY2\tZ2\n\n"
         "1\t0\t10\t20\t30\t40\t50\t60\n2\t0.016667\t11\t21\t31\t41\t51\t61\n3\t0.033333\t12\t22\t32\t42\t52\t62\n",
         2, 3, 60.0, "5 frames announced, 3 read"},
        {"short.aoa", "frames = 3 markers = 2 Hz = 30\n1 2 3\n4 5 6\n7 8 9\n10 11 12\n", 2, 2, 30.0,
         "3 frames announced, 2 read"},
        {"short.c3d", walk.substr(0, 13 * 512 + 500 * walkFrameBytes + 300), 40, 500, 250.0,
         "1103 frames announced, 500 read"},
    };
    for (const auto& item : cases) {
        const std::string path = (scratch / item.name).string();
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before Load opens it. Binary mode keeps the C3D bytes and the line ends as given.
        std::ofstream(path, std::ios::binary) << item.text;
        MotionScene motion;
        ASSERT_TRUE(motion.Load(path)) << item.name << ": " << motion.message;
        // The load succeeds and the message still carries the report, so here a filled message
        // does not mean failure.
        EXPECT_EQ(motion.message, item.report) << item.name;
        const std::vector<ZevNode*> markers = NodesWhere(*motion.scene, IsMarker);
        ASSERT_EQ(static_cast<int>(markers.size()), item.markers) << item.name;
        for (ZevNode* marker : markers)
            EXPECT_EQ(static_cast<int>(MarkerKeys(motion, marker).size()), item.rows) << item.name;
        // The take must follow the rows read, not the header: the TRC case lasts 2 / 60 s, not 4 /
        // 60 s.
        EXPECT_NEAR(TakeSeconds(motion), (item.rows - 1) / item.rate, 1e-6) << item.name;
    }
}

TEST(MotionFileRoundTrip, MarkerFilesComeBackThroughZevAndTheirOwnFormat)
{
    for (const MarkerFileFacts& facts : kMarkerFiles) {
        // A new folder for each model, since ThroughZevAndBack reuses its file names.
        test_support::ScratchFolder scratch;
        const std::string path = ModelFile(facts.path);
        const std::string extension = path.substr(path.rfind('.') + 1);
        std::unique_ptr<MotionScene> again = ThroughZevAndBack(path, scratch.Path(), extension);
        MotionScene original;
        ASSERT_TRUE(original.Load(path));
        ExpectSameMarkers(original, *again, facts.precision, facts.path);
        EXPECT_NEAR(TakeSeconds(*again), (facts.frames - 1) / facts.rate, 1e-6) << facts.path;
    }
}

TEST(MotionFileRoundTrip, SkeletonsComeBackThroughZevAndBvh)
{
    const struct {
        const char* path;
        int joints;
        int frames;
        double rate;
    } cases[] = {
        {"bvh/walk1.bvh", 75, 14, 24.0},
        {"bvh/cmu_12_01_walk.bvh", 31, 524, 120.0},
    };
    for (const auto& item : cases) {
        test_support::ScratchFolder scratch;
        std::unique_ptr<MotionScene> again = ThroughZevAndBack(ModelFile(item.path), scratch.Path(), "bvh");
        // The frame count is checked in the written text as well, because ExpectSamePose samples a
        // given number of frames and would not notice additional ones.
        EXPECT_EQ(FileLineValue((scratch / "back.bvh").string(), "Frames:"), std::to_string(item.frames));
        MotionScene original;
        ASSERT_TRUE(original.Load(ModelFile(item.path)));
        EXPECT_EQ(NamesOf(NodesWhere(*again->scene, IsJoint)), NamesOf(NodesWhere(*original.scene, IsJoint)));
        ExpectSamePose(original, *again, item.frames, item.rate, 0.05, item.path);
    }
}

TEST(MotionFileRoundTrip, AColladaSkeletonWritesAsBvh)
{
    test_support::ScratchFolder scratch;
    const std::string bvh = (scratch / "skin.bvh").string();
    MotionScene original;
    ASSERT_TRUE(original.Load(ModelFile("dae/skin_2_influence.dae"))) << original.message;
    ASSERT_TRUE(original.Save(bvh)) << original.message;
    MotionScene again;
    ASSERT_TRUE(again.Load(bvh)) << again.message;
    const std::vector<std::string> joints = NamesOf(NodesWhere(*original.scene, IsJoint));
    ASSERT_EQ(joints.size(), 5u);
    std::vector<std::string> read = NamesOf(NodesWhere(*again.scene, IsJoint));
    // The last joint, with no joint below it, becomes the end site.
    ASSERT_GE(read.size(), joints.size() - 1);
    // Cuts the list to the first four names, so whatever the reader made of the end site is left
    // out of the comparison.
    read.resize(joints.size() - 1);
    EXPECT_EQ(read, std::vector<std::string>(joints.begin(), joints.end() - 1));
    // Written as i + 1 < size so that the last joint is skipped, as in the name comparison above.
    // The pose is compared at time 0 alone and by position alone.
    for (size_t i = 0; i + 1 < joints.size(); ++i) {
        const ZevVector4 a =
            original.scene->FindNodeByName(joints[i].c_str())->EvaluateGlobalTransform(ZevTime(0)).GetTranslation();
        const ZevVector4 b =
            again.scene->FindNodeByName(joints[i].c_str())->EvaluateGlobalTransform(ZevTime(0)).GetTranslation();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(b[axis] - a[axis], 0.0, 1e-3) << joints[i];
    }
}

TEST(MotionFileRoundTrip, HtrKeepsTheBvhPoseFrameByFrame)
{
    // Frames from the take, and as many set by the caller at the file's rate.
    for (const int count : {0, 14}) {
        test_support::ScratchFolder scratch;
        const std::string htr = (scratch / "walk1.htr").string();
        MotionScene original;
        ASSERT_TRUE(original.Load(ModelFile("bvh/walk1.bvh"))) << original.message;
        original.settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", count);
        original.settings->SetDoubleProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 24.0);
        original.settings->GetExportInfo().SetTimeMode(0, 24.0);
        ASSERT_TRUE(original.Save(htr)) << original.message;
        // Both passes must give 14: a count of 0 leaves the number to the take, and 14 asks for
        // the same number outright.
        EXPECT_EQ(FileLineValue(htr, "NumFrames"), "14");
        // The comparison uses a fresh load of the BVH file, so nothing that the export settings or
        // the save did to the first scene can affect it.
        MotionScene source;
        ASSERT_TRUE(source.Load(ModelFile("bvh/walk1.bvh")));
        MotionScene again;
        ASSERT_TRUE(again.Load(htr)) << again.message;
        // End sites are no segments of the file: the reader puts them at the
        // bone length along the bone axis, where the last joint is turned.
        ExpectSamePose(source, again, 14, 24.0, 0.05, "walk1.htr", false, false);
    }
}

TEST(MotionFileRoundTrip, ARefusedWriteLeavesTheOldFileAlone)
{
    // An empty scene holds neither skeleton nor markers: every motion
    // writer refuses it and the file it was to replace stays as it was.
    const char* const extensions[] = {"asf", "amc", "bvh", "htr", "trc", "aoa", "mcd", "c3d"};
    for (const char* extension : extensions) {
        test_support::ScratchFolder scratch;
        const std::filesystem::path target = scratch / (std::string("old.") + extension);
        const std::string old = std::string("previous contents of the ") + extension + " file\n";
        std::ofstream(target, std::ios::binary) << old;
        // Nothing is loaded into this scene, which is what makes the writers refuse it.
        MotionScene empty;
        EXPECT_FALSE(empty.Save(target.string())) << extension;
        EXPECT_EQ(test_support::ReadFileBytes(target), old) << extension;
        // One regular file left means that the old file is still there and that the refused write
        // put no partial or temporary file beside it.
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1) << extension;
        // A refused write to a new name leaves nothing behind.
        EXPECT_FALSE(empty.Save((scratch / (std::string("new.") + extension)).string())) << extension;
        EXPECT_FALSE(std::filesystem::exists(scratch / (std::string("new.") + extension))) << extension;
    }
}
