// Marker files of other programs (tests/data/models) through the marker
// writers and back as the converter does it: C3D keeps every value and
// refuses one it cannot store, AOA and MCD keep every gap, a skeleton gets
// the same refusal from all four writers, a TRC row cut by the file's end
// is dropped and reported (an AOA or MCD frame too), and TRC rows keep their
// times and numbers.
#include "tests/scene/formats/motion/motion_scene_files.h"
#include "tests/support/scratch_folder.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/motion/zev_c3d_document.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// Named: the test files are compiled together.
namespace marker_keep {

std::string ModelFile(const std::string& relative)
{
    return std::string(TEST_SOURCE_DIR) + "/../../../data/models/" + relative;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}


std::vector<ZevNode*> Markers(ZevScene& scene)
{
    std::vector<ZevNode*> nodes;
    scene.GetRootNode()->VisitSubtree([&nodes](ZevNode* node) {
        const ZevNodeAttribute* attribute = node->GetNodeAttribute();
        if (attribute && attribute->GetClassId().Is(ZevMarker::ClassId) &&
            !attribute->GetClassId().Is(ZevOpticalReference::ClassId))
            nodes.push_back(node);
    });
    return nodes;
}

// One marker key: x, y, z in centimetres, whether it is a gap, its time.
struct MarkerSample {
    double position[3];
    bool gap;
    double seconds;
};

std::vector<MarkerSample> Samples(MotionScene& converted, ZevNode* marker)
{
    std::vector<MarkerSample> samples;
    ZevAnimLayer* layer = converted.Layer();
    if (!layer)
        return samples;
    ZevAnimCurve* curves[3] = {marker->LclTranslation.GetCurve(layer, nullptr, "X", false),
                               marker->LclTranslation.GetCurve(layer, nullptr, "Y", false),
                               marker->LclTranslation.GetCurve(layer, nullptr, "Z", false)};
    ZevProperty occlusion = static_cast<ZevMarker*>(marker->GetNodeAttribute())->GetOcclusion();
    ZevAnimCurve* gaps = occlusion.GetCurve(layer, nullptr, nullptr, false);
    if (!curves[0] || !curves[1] || !curves[2])
        return samples;
    for (int k = 0; k < curves[0]->KeyGetCount(); ++k) {
        MarkerSample sample{{curves[0]->KeyGetValue(k), curves[1]->KeyGetValue(k), curves[2]->KeyGetValue(k)},
                            gaps && gaps->KeyGetValue(k) > 0.5f, curves[0]->KeyGetTime(k).GetSeconds()};
        samples.push_back(sample);
    }
    return samples;
}

// Every marker of the source at every frame against the file written and
// read back: the same gaps, and valid positions within the tolerance
// (relative to the value, at least 1e-6 cm).
void ExpectSameSamples(MotionScene& source, MotionScene& again, double relative, const std::string& what)
{
    const std::vector<ZevNode*> before = Markers(*source.scene);
    const std::vector<ZevNode*> after = Markers(*again.scene);
    ASSERT_EQ(after.size(), before.size()) << what;
    int gapsKept = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const std::vector<MarkerSample> a = Samples(source, before[i]);
        const std::vector<MarkerSample> b = Samples(again, after[i]);
        ASSERT_EQ(b.size(), a.size()) << what << " " << before[i]->GetName();
        for (size_t k = 0; k < a.size(); ++k) {
            ASSERT_EQ(b[k].gap, a[k].gap) << what << " " << before[i]->GetName() << " frame " << k;
            gapsKept += a[k].gap ? 1 : 0;
            if (a[k].gap)
                continue;
            for (int axis = 0; axis < 3; ++axis) {
                const double tolerance = std::max(1e-6, relative * std::fabs(a[k].position[axis]));
                ASSERT_NEAR(b[k].position[axis], a[k].position[axis], tolerance)
                    << what << " " << before[i]->GetName() << " frame " << k << " axis " << axis;
            }
        }
    }
    EXPECT_GT(gapsKept + static_cast<int>(before.size()), 0) << what;
}

// The frame number and time of every data row of a TRC text.
std::vector<std::pair<int, double>> TrcRows(const std::string& text)
{
    std::vector<std::pair<int, double>> rows;
    std::istringstream lines(text);
    std::string line;
    int index = 0;
    while (std::getline(lines, line)) {
        if (++index <= 5 || line.empty() || line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        char* end = nullptr;
        const long number = std::strtol(line.c_str(), &end, 10);
        rows.emplace_back(static_cast<int>(number), std::strtod(end, nullptr));
    }
    return rows;
}

// A TRC text in millimetres at the rate, one marker, rows from the given
// frame number and time, as the motion programs that made the two files of
// the report write them.
std::string TrcText(int version, double rate, int originalStart, int firstNumber, double firstSeconds, int rows)
{
    std::ostringstream text;
    text << "PathFileType\t" << version << "\t(X/Y/Z)\tmade.trc\n";
    text << "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits";
    if (version == 4)
        text << "\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames";
    text << "\n" << rate << "\t" << rate << "\t" << rows << "\t1\tmm";
    if (version == 4)
        text << "\t" << rate << "\t" << originalStart << "\t" << rows;
    text << "\nFrame#\tTime\tR.ASIS\t\t\n\t\tX1\tY1\tZ1\n\n";
    char row[128];
    for (int r = 0; r < rows; ++r) {
        std::snprintf(row, sizeof row, "%d\t%.5f\t%.4f\t%.4f\t%.4f\n", firstNumber + r, firstSeconds + r / rate,
                      100.5 + r, 900.25 - r, -40.125);
        text << row;
    }
    return text.str();
}

} // namespace marker_keep

TEST(MarkerWritersKeep, C3dKeepsEveryValueOfTheSource)
{
    using namespace marker_keep;
    // TRC values carry five or six significant digits, the C3D walk four-byte
    // reals: a real written back keeps them within one part in a million.
    const char* const sources[] = {"trc/exampleFormat.trc", "trc/std_walking5_markers.trc", "c3d/walking5.c3d"};
    for (const char* source : sources) {
        test_support::ScratchFolder scratch;
        MotionScene original;
        ASSERT_TRUE(original.Load(ModelFile(source))) << source << ": " << original.message;
        const std::string written = (scratch / "back.c3d").string();
        ASSERT_TRUE(original.Save(written)) << source << ": " << original.message;
        MotionScene again;
        ASSERT_TRUE(again.Load(written)) << source << ": " << again.message;
        ExpectSameSamples(original, again, 1e-6, source);
    }
}

TEST(MarkerWritersKeep, C3dKeepsALargeValueAndRefusesOneItCannotStore)
{
    using namespace marker_keep;
    // exampleFormat's marker1 at frame 2 is -0.273 m; the integer step of
    // the old writer could not go past 474.8 cm.
    const std::string example = FileText(ModelFile("trc/exampleFormat.trc"));
    const std::string row = "2\t0.02\t-0.273\t";
    ASSERT_NE(example.find(row), std::string::npos);
    const struct {
        const char* value;
        bool written;
    } cases[] = {{"-6.273", true}, {"-2500", true}, {"1e37", false}};
    for (const auto& item : cases) {
        test_support::ScratchFolder scratch;
        std::string text = example;
        text.replace(text.find(row), row.size(), std::string("2\t0.02\t") + item.value + "\t");
        MotionScene original;
        ASSERT_TRUE(original.Load(WriteText(scratch / "large.trc", text))) << original.message;
        const std::filesystem::path written = scratch / "large.c3d";
        ASSERT_EQ(original.Save(written.string()), item.written) << item.value << ": " << original.message;
        if (!item.written) {
            EXPECT_NE(original.message.find("C3D"), std::string::npos) << original.message;
            EXPECT_FALSE(std::filesystem::exists(written)) << item.value;
            continue;
        }
        MotionScene again;
        ASSERT_TRUE(again.Load(written.string())) << again.message;
        ExpectSameSamples(original, again, 1e-6, item.value);
        const std::vector<MarkerSample> first = Samples(again, Markers(*again.scene)[0]);
        ASSERT_GT(first.size(), 1u);
        // The C3D axes put the file's x negated into the scene's x.
        EXPECT_NEAR(first[1].position[0], std::atof(item.value) * 100.0, 1e-3) << item.value;
    }
}

TEST(MarkerWritersKeep, AoaAndMcdKeepEveryGap)
{
    using namespace marker_keep;
    const char* const sources[] = {"trc/exampleFormat.trc", "trc/std_walking5_markers.trc", "c3d/walking5.c3d"};
    for (const char* source : sources) {
        for (const char* extension : {"aoa", "mcd"}) {
            test_support::ScratchFolder scratch;
            MotionScene original;
            ASSERT_TRUE(original.Load(ModelFile(source))) << source << ": " << original.message;
            const std::string written = (scratch / (std::string("back.") + extension)).string();
            ASSERT_TRUE(original.Save(written)) << source << ": " << original.message;
            MotionScene again;
            ASSERT_TRUE(again.Load(written)) << source << " " << extension << ": " << again.message;
            // Positions are printed with six significant digits.
            ExpectSameSamples(original, again, 1e-5, std::string(source) + " -> " + extension);
        }
    }
}

TEST(MarkerWritersKeep, EveryMarkerWriterRefusesASkeletonAlike)
{
    using namespace marker_keep;
    // A skeleton holds no marker: its root is no marker to write, in every
    // marker format, with the refusal a mesh gets.
    const char* const sources[] = {"bvh/walk1.bvh", "bvh/cmu_12_01_walk.bvh"};
    for (const char* source : sources) {
        MotionScene skeleton;
        ASSERT_TRUE(skeleton.Load(ModelFile(source))) << source << ": " << skeleton.message;
        for (const char* extension : {"trc", "c3d", "aoa", "mcd"}) {
            test_support::ScratchFolder scratch;
            const std::filesystem::path target = scratch / (std::string("skeleton.") + extension);
            EXPECT_FALSE(skeleton.Save(target.string())) << source << " -> " << extension;
            EXPECT_EQ(skeleton.message, "No marker to write") << source << " -> " << extension;
            EXPECT_FALSE(std::filesystem::exists(target)) << source << " -> " << extension;
        }
    }
}

TEST(MarkerWritersKeep, ATrcRowCutByTheFileEndIsDroppedAndReported)
{
    using namespace marker_keep;
    // Row 52 of the walk (of 112) cut at its frame number, its time, inside
    // its first marker, in the middle, inside its last number and before its
    // line feed: the 51 whole rows stand and the report says so.
    const std::string walk = FileText(ModelFile("trc/std_walking5_markers.trc"));
    const size_t rowStart = walk.find("\n52\t") + 1;
    const size_t rowEnd = walk.find('\n', rowStart);
    ASSERT_NE(rowEnd, std::string::npos);
    const size_t firstValue = walk.find('\t', walk.find('\t', rowStart) + 1) + 1;
    // The last field is a number in the walk's rows.
    const size_t lastValue = walk.rfind('\t', rowEnd - 1) + 1;
    ASSERT_LT(lastValue + 2, rowEnd);
    const size_t walkCuts[] = {rowStart + 1, rowStart + 4, firstValue + 2, (rowStart + rowEnd) / 2, lastValue + 2,
                               rowEnd, 30720};
    MotionScene whole;
    ASSERT_TRUE(whole.Load(ModelFile("trc/std_walking5_markers.trc"))) << whole.message;
    const std::vector<ZevNode*> wholeMarkers = Markers(*whole.scene);
    for (const size_t cut : walkCuts) {
        ASSERT_GT(cut, rowStart);
        ASSERT_LE(cut, rowEnd);
        test_support::ScratchFolder scratch;
        MotionScene motion;
        ASSERT_TRUE(motion.Load(WriteText(scratch / "cut.trc", walk.substr(0, cut)))) << cut << ": " << motion.message;
        EXPECT_EQ(motion.message, "112 frames announced, 51 read") << cut;
        const std::vector<ZevNode*> markers = Markers(*motion.scene);
        ASSERT_EQ(markers.size(), wholeMarkers.size());
        for (size_t i = 0; i < markers.size(); ++i) {
            const std::vector<MarkerSample> kept = Samples(motion, markers[i]);
            const std::vector<MarkerSample> full = Samples(whole, wholeMarkers[i]);
            ASSERT_EQ(kept.size(), 51u) << cut << " " << markers[i]->GetName();
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(kept.back().position[axis], full[50].position[axis]) << cut << " " << markers[i]->GetName();
            EXPECT_EQ(kept.back().gap, full[50].gap) << cut;
        }
    }

    // exampleFormat's last row has no line feed: cut inside it, whatever
    // part of a marker is lost, the four rows before it stand.
    const std::string example = FileText(ModelFile("trc/exampleFormat.trc"));
    const size_t lastRow = example.rfind("\n5\t") + 1;
    for (const size_t cut : {lastRow + 1, lastRow + 4, lastRow + 9, (lastRow + example.size()) / 2,
                             example.rfind('\t') + 1}) {
        test_support::ScratchFolder scratch;
        MotionScene motion;
        ASSERT_TRUE(motion.Load(WriteText(scratch / "cut.trc", example.substr(0, cut)))) << cut << ": "
                                                                                       << motion.message;
        EXPECT_EQ(motion.message, "5 frames announced, 4 read") << cut;
        for (ZevNode* marker : Markers(*motion.scene))
            EXPECT_EQ(Samples(motion, marker).size(), 4u) << cut << " " << marker->GetName();
    }
}

// The AOA and MCD siblings: a frame is one row per marker, so the file's end
// may cut a frame between its rows or inside one. Cut inside the 52nd frame
// (of 112), before its first row's values, inside a row short of its three
// numbers, at a row's end and inside its last number, the 51 whole frames
// stand and the report says so.
TEST(MarkerWritersKeep, AnAoaOrMcdFrameCutByTheFileEndIsDroppedAndReported)
{
    using namespace marker_keep;
    MotionScene walk;
    ASSERT_TRUE(walk.Load(ModelFile("trc/std_walking5_markers.trc"))) << walk.message;
    for (const char* extension : {"aoa", "mcd"}) {
        SCOPED_TRACE(extension);
        test_support::ScratchFolder scratch;
        const std::filesystem::path whole = scratch / (std::string("walk.") + extension);
        ASSERT_TRUE(walk.Save(whole.string())) << walk.message;
        const std::string text = FileText(whole.string());
        // The header line, then 40 rows a frame: frame 52 starts at row 51 * 40.
        size_t frameStart = text.find('\n') + 1;
        for (int row = 0; row < 51 * 40; ++row)
            frameStart = text.find('\n', frameStart) + 1;
        size_t rowStart = frameStart;
        for (int row = 0; row < 20; ++row)
            rowStart = text.find('\n', rowStart) + 1;
        const size_t rowEnd = text.find('\n', rowStart);
        ASSERT_NE(rowEnd, std::string::npos);
        const size_t secondValue = text.find(' ', rowStart) + 1;
        for (const size_t cut : {frameStart, frameStart + 1, secondValue + 1, rowEnd, rowEnd - 1}) {
            SCOPED_TRACE(cut);
            MotionScene motion;
            ASSERT_TRUE(motion.Load(WriteText(scratch / (std::string("cut.") + extension), text.substr(0, cut))))
                << motion.message;
            EXPECT_EQ(motion.message, "112 frames announced, 51 read");
            for (ZevNode* marker : Markers(*motion.scene))
                EXPECT_EQ(Samples(motion, marker).size(), 51u) << marker->GetName();
        }
    }
}

TEST(MarkerWritersKeep, TrcRowsKeepTheirTimesAndFrameNumbers)
{
    using namespace marker_keep;
    test_support::ScratchFolder scratch;
    // exampleFormat: frame 1 at 0.01 s. The other two are made as the two
    // files of the report are: OrigDataStartFrame 0 with frame 1 at 1/60 s,
    // and rows from frame 185 at 3.067 s under a start frame of 1.
    const struct {
        const char* name;
        std::string path;
        double firstSeconds;
    } sources[] = {
        {"exampleFormat", ModelFile("trc/exampleFormat.trc"), 0.01},
        {"start frame 0", WriteText(scratch / "standing.trc", TrcText(4, 60.0, 0, 1, 1.0 / 60.0, 8)), 1.0 / 60.0},
        {"from frame 185", WriteText(scratch / "walk_free.trc", TrcText(4, 60.0, 1, 185, 184.0 / 60.0, 8)),
         184.0 / 60.0},
        {"version 3 from frame 185", WriteText(scratch / "walk_v3.trc", TrcText(3, 60.0, 1, 185, 184.0 / 60.0, 8)),
         184.0 / 60.0},
    };
    for (const auto& source : sources) {
        const std::vector<std::pair<int, double>> before = TrcRows(FileText(source.path));
        ASSERT_FALSE(before.empty()) << source.name;
        MotionScene original;
        ASSERT_TRUE(original.Load(source.path)) << source.name << ": " << original.message;
        EXPECT_NEAR(original.TakeStart(), source.firstSeconds, 1e-6) << source.name;
        const std::string written = (scratch / "back.trc").string();
        ASSERT_TRUE(original.Save(written)) << source.name << ": " << original.message;
        const std::vector<std::pair<int, double>> after = TrcRows(FileText(written));
        ASSERT_EQ(after.size(), before.size()) << source.name;
        for (size_t r = 0; r < before.size(); ++r) {
            EXPECT_EQ(after[r].first, before[r].first) << source.name << " row " << r;
            // Times are written to the millisecond.
            EXPECT_NEAR(after[r].second, before[r].second, 5e-4 + 1e-9) << source.name << " row " << r;
        }
        // Read again, the written file starts where the source did.
        MotionScene again;
        ASSERT_TRUE(again.Load(written)) << source.name << ": " << again.message;
        EXPECT_NEAR(again.TakeStart(), source.firstSeconds, 1e-6) << source.name;
        ExpectSameSamples(original, again, 1e-6, source.name);

        // No frame before 0: the C3D writer takes it, and its first frame is
        // the source's.
        const std::string c3d = (scratch / "back.c3d").string();
        ASSERT_TRUE(original.Save(c3d)) << source.name << ": " << original.message;
        MotionScene fromC3d;
        ASSERT_TRUE(fromC3d.Load(c3d)) << source.name << ": " << fromC3d.message;
        EXPECT_NEAR(fromC3d.TakeStart(), source.firstSeconds, 1e-6) << source.name;
    }
}

TEST(MarkerWritersKeep, C3dDocumentStoresRealsAndNamesWhatItCannotStore)
{
    using namespace marker_keep;
    test_support::ScratchFolder scratch;
    const double huge = 1e300;
    const struct {
        ZevVector4 point;
        bool refused;
        double x;
        double occluded;
    } cases[] = {
        // The integer step was 0.1449 mm and stopped at 474.8 cm.
        {ZevVector4(-627.3125, 0.0001, 12345.678, 0.0), false, -627.3125, 0.0},
        {ZevVector4(huge, 1.0, 2.0, 0.0), true, 0.0, 0.0},
        // 2e38 mm: a float holds it, the DEC real the file stores does not.
        {ZevVector4(2e37, 1.0, 2.0, 0.0), true, 0.0, 0.0},
        // A gap's position is no data: not refused, stored as the origin.
        {ZevVector4(huge, 1.0, 2.0, 1.0), false, 0.0, 1.0},
    };
    for (const auto& item : cases) {
        const std::string path = (scratch / "points.c3d").string();
        {
            ZevC3dDocument document;
            ASSERT_TRUE(document.Open(path.c_str(), "wb"));
            ZevArray<ZevString*> names;
            names.Add(new (ZevMalloc(sizeof(ZevString))) ZevString("M"));
            document.WriteHeader(1, ZevTime(), 1, 100.0, 1.0);
            document.WriteMarkerNames(names);
            ZevArrayDeleteAll(names);
            ZevArray<ZevVector4> points;
            points.Add(item.point);
            document.WriteFrame(points, 1, ZevTime(), 1);
            document.EndWrite();
            EXPECT_EQ(document.GetWriteError() != nullptr, item.refused) << item.x;
            ASSERT_TRUE(document.Close());
        }
        if (item.refused)
            continue;
        ZevC3dDocument document;
        ASSERT_TRUE(document.Open(path.c_str(), "rb"));
        int markers = 0;
        int frames = 0;
        ZevTime start;
        double rate = 0.0;
        double scale = 0.0;
        ASSERT_TRUE(document.ReadHeader(markers, start, frames, rate, scale));
        ZevArray<ZevString*> names;
        names.Add(new (ZevMalloc(sizeof(ZevString))) ZevString());
        ASSERT_TRUE(document.GetMarkerNames(names, false));
        ZevArrayDeleteAll(names);
        ZevArray<ZevVector4> points;
        ZevTime time;
        int number = 0;
        ASSERT_TRUE(document.ReadFrame(points, 1, time, number, ZevTime(), false));
        ASSERT_EQ(points.GetCount(), 1);
        EXPECT_EQ(points[0][3], item.occluded);
        EXPECT_NEAR(points[0][0], item.x, 1e-4);
        if (item.occluded == 0.0) {
            EXPECT_NEAR(points[0][1], item.point[1], 1e-9);
            EXPECT_NEAR(points[0][2], item.point[2], 1e-3);
        }
    }
}

TEST(MarkerWritersKeep, AC3dOfIntegerPointsFromTheOldWriterStillReads)
{
    using namespace marker_keep;
    // exampleFormat.trc written by the C3D writer before it stored reals:
    // each value one step of 0.1449 mm or less toward zero, gaps as gaps.
    MotionScene source;
    ASSERT_TRUE(source.Load(ModelFile("trc/exampleFormat.trc"))) << source.message;
    MotionScene old;
    ASSERT_TRUE(old.Load(std::string(TEST_SOURCE_DIR) + "/data/old_writer_example.c3d")) << old.message;
    const std::vector<ZevNode*> before = Markers(*source.scene);
    const std::vector<ZevNode*> after = Markers(*old.scene);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_STREQ(after[i]->GetName(), before[i]->GetName());
        const std::vector<MarkerSample> a = Samples(source, before[i]);
        const std::vector<MarkerSample> b = Samples(old, after[i]);
        ASSERT_EQ(b.size(), a.size());
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(b[k].gap, a[k].gap) << i << " " << k;
            if (a[k].gap)
                continue;
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(b[k].position[axis], a[k].position[axis], 0.01449 + 1e-6) << i << " " << k << " " << axis;
        }
    }
}
