// Skeleton frames read and turned on several threads: every key must be
// the one a single-threaded read gives, for good files and for files that
// stop at a short line; and the range splitter covers each item once.
#include "motion_test_support.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/formats/motion/zev_bvh_file.h"
#include "scene/formats/motion/zev_htr_file.h"
#include "scene/formats/motion/zev_motion_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Every key of every animated property under the node, in walk order.
struct KeyRecord {
    // Names the node, the property (0 translation, 1 rotation, 2 scaling), the channel and the
    // key. The first key on the X rotation of j5 is "j5/1/0 key 0".
    std::string where;
    long long time;
    float value;
};

// Visits a node before its children and the channels in a fixed order, so two imports of one file
// can be compared entry by entry. A property without a curve node adds nothing. One that has a
// node adds a default for each channel, even where the channel has no curve, so a lost curve or a
// changed default shows up as well.
void CollectKeys(ZevNode& node, ZevAnimStack* stack, std::vector<KeyRecord>& keys)
{
    ZevProperty* properties[3] = {&node.LclTranslation, &node.LclRotation, &node.LclScaling};
    for (int p = 0; p < 3; ++p) {
        ZevAnimCurveNode* curveNode = properties[p]->GetCurveNode(stack, false);
        for (unsigned int c = 0; curveNode && c < 3; ++c) {
            const std::string where = std::string(node.GetName()) + "/" + std::to_string(p) + "/" + std::to_string(c);
            keys.push_back({where + " default", 0, curveNode->GetChannelValue(static_cast<int>(c), 0.0f)});
            ZevAnimCurve* curve = curveNode->GetCurve(c);
            for (int k = 0; curve && k < curve->KeyGetCount(); ++k)
                keys.push_back({where + " key " + std::to_string(k), curve->KeyGetTime(k).Get(), curve->KeyGetValue(k)});
        }
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        CollectKeys(*node.GetChild(i), stack, keys);
}

void ExpectSameKeys(const std::vector<KeyRecord>& threaded, const std::vector<KeyRecord>& single)
{
    // The sizes come first because the loop indexes both lists by one count. The checks are fatal,
    // so the first difference ends the comparison and doesn't flood the log with thousands of
    // keys.
    ASSERT_EQ(threaded.size(), single.size());
    for (size_t i = 0; i < threaded.size(); ++i) {
        ASSERT_EQ(threaded[i].where, single[i].where);
        ASSERT_EQ(threaded[i].time, single[i].time) << threaded[i].where;
        // Bit for bit: NaN and signed zeros included.
        ASSERT_EQ(0, std::memcmp(&threaded[i].value, &single[i].value, sizeof(float)))
            << threaded[i].where << ": " << threaded[i].value << " vs " << single[i].value;
    }
}

// Angles anywhere in two turns either way, with a share of exact gimbal
// and half-turn values; channel orders and six-channel joints mixed.
std::string RandomBvh(int joints, int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> angle(-720.0, 720.0);
    const char* const orders[] = {"Zrotation Xrotation Yrotation", "Xrotation Yrotation Zrotation",
                                  "Yrotation Zrotation Xrotation", "Xrotation Zrotation Yrotation"};
    const double special[] = {90.0, -90.0, 270.0, 180.0, 0.0};
    std::string text = "HIERARCHY\nROOT r\n{\nOFFSET 0 0 0\nCHANNELS 6 Xposition Yposition Zposition "
                       "Zrotation Xrotation Yrotation\n";
    // Keeps the channel count of each joint in the order the hierarchy lists them, as a frame line
    // must hold just that many values. For 14 joints the root, j5 and j10 have six and the other
    // eleven have three, so a frame line has 51 values.
    std::vector<int> channels{6};
    for (int j = 1; j < joints; ++j) {
        const bool moves = j % 5 == 0;
        text += "JOINT j" + std::to_string(j) + "\n{\nOFFSET 1 2 3\nCHANNELS " + (moves ? "6 Xposition Zposition "
                                                                                          "Yposition "
                                                                                        : "3 ") +
                orders[j % 4] + "\nEnd Site\n{\nOFFSET 0 1 0\n}\n}\n";
        channels.push_back(moves ? 6 : 3);
    }
    text += "}\nMOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.0333333\n";
    char number[40];
    for (int f = 0; f < frames; ++f) {
        for (int count : channels) {
            for (int c = 0; c < count; ++c) {
                // About one value in twenty is taken from the special list. Position channels draw
                // from the same numbers as the angles.
                const double value = random() % 20 == 0 ? special[random() % 5] : angle(random);
                // One blank follows each number, the last one included. CutLine counts words by
                // these blanks.
                std::snprintf(number, sizeof number, "%.6f ", value);
                text += number;
            }
        }
        text += '\n';
    }
    return text;
}

// Segments in a chain with turned base positions, random frame values.
std::string RandomHtr(int segments, int frames, const char* order, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-500.0, 500.0);
    std::uniform_real_distribution<double> base(-90.0, 90.0);
    std::string text = "[Header]\nFileType htr\nDataType HTRS\nFileVersion 1\nNumSegments " +
                       std::to_string(segments) + "\nNumFrames " + std::to_string(frames) +
                       "\nDataFrameRate 30\nEulerRotationOrder " + order +
                       "\nCalibrationUnits mm\nRotationUnits Degrees\nGlobalAxisofGravity Y\nBoneLengthAxis Y\n"
                       "ScaleFactor 1.0\n[SegmentNames&Hierarchy]\n";
    // The first segment hangs under GLOBAL and each later one under the segment before it.
    for (int s = 0; s < segments; ++s)
        text += "s" + std::to_string(s) + "\t" + (s == 0 ? std::string("GLOBAL") : "s" + std::to_string(s - 1)) + "\n";
    text += "[BasePosition]\n";
    char line[200];
    for (int s = 0; s < segments; ++s) {
        std::snprintf(line, sizeof line, "s%d\t1 20 3 %.3f %.3f %.3f 20\n", s, base(random), base(random),
                      base(random));
        text += line;
    }
    // The file is ordered by segment and not by frame: one section holds all frames of a segment
    // before the next section starts.
    for (int s = 0; s < segments; ++s) {
        text += "[s" + std::to_string(s) + "]\n";
        for (int f = 0; f < frames; ++f) {
            double v[6];
            for (double& item : v)
                item = random() % 20 == 0 ? 90.0 : value(random);
            // A frame line has eight values: the frame number counted from 1, three for
            // translation, three for rotation and a scale of 1.
            std::snprintf(line, sizeof line, "%d %.5f %.5f %.5f %.5f %.5f %.5f 1\n", f + 1, v[0], v[1], v[2], v[3],
                          v[4], v[5]);
            text += line;
        }
    }
    return text + "[EndOfFile]\n";
}

// The line of the text at the index (0 first) cut to its first words.
std::string CutLine(const std::string& text, int index, int words)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i)
        start = text.find('\n', start) + 1;
    // The line feed stays, so the lines after the cut one keep their numbers. Cut to two words, "5
    // 1.0 2.0" becomes "5 1.0 " with its blank. The line must have at least that many blanks, or
    // the search would run on into the next line.
    const size_t end = text.find('\n', start);
    size_t cut = start;
    for (int w = 0; w < words; ++w)
        cut = text.find(' ', cut) + 1;
    return text.substr(0, cut) + text.substr(end);
}

// The line at index with a value set in after its first word.
std::string AddValue(const std::string& text, int index)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i)
        start = text.find('\n', start) + 1;
    // The line "5 1.0 2.0" becomes "5 7 1.0 2.0": the frame number stays in front and the values
    // behind it move up by one place.
    const size_t after = text.find(' ', start) + 1;
    return text.substr(0, after) + "7 " + text.substr(after);
}

// Counts the line feeds up to and including the one in front of the line, which gives an index
// from 0: in "a", "b", "c" on lines of their own, "b" is 1. The whole line has to match. It must
// be present and can't be the first line, since the search wants a line feed before it.
int LineIndexOf(const std::string& text, const std::string& line)
{
    const size_t at = text.find("\n" + line + "\n");
    int index = 0;
    for (size_t i = 0; i <= at; ++i)
        index += text[i] == '\n' ? 1 : 0;
    return index;
}

// A global list, because the callback is a plain function and can't carry the test with it. Tests
// clear it before each import.
std::vector<std::string> gErrors;
void CollectError(const char* message) { gErrors.push_back(message); }

class MotionThreadedImportTest : public MotionTest {
protected:
    void TearDown() override
    {
        // The limit is not tied to a test or a scene, so it would carry over to later tests.
        // Setting it here works even when a test ended early at a fatal check.
        ZevSetMotionThreadLimit(0);
        MotionTest::TearDown();
    }

    // The file imported into a new scene with the given thread limit.
    bool ImportBvh(const std::string& path, int threads, std::vector<KeyRecord>& keys)
    {
        ZevSetMotionThreadLimit(threads);
        // Each import gets a scene of its own, so that the keys of one never mix with those of
        // another in the comparison.
        ZevScene* target = ZevScene::Create(manager, "target");
        ZevBvhFile file;
        file.SetIOSettings(settings);
        // The steps depend on this order: the scene is built from the hierarchy, and the motion is
        // read into what was built. A step that fails skips the rest.
        const bool read = file.Open(path.c_str(), "r") && file.ReadFrameInfo() && file.ReadHierarchy() &&
                          file.BuildScene(*manager, *target, *target->GetRootNode(), "Take 001") &&
                          file.ReadMotion();
        // Keys are collected after a failed read as well, because a broken file must leave the
        // same keys behind whatever the number of threads.
        CollectKeys(*target->GetRootNode(), target->GetCurrentAnimationStack(), keys);
        return read;
    }

    bool ImportHtr(const std::string& path, int threads, std::vector<KeyRecord>& keys)
    {
        ZevSetMotionThreadLimit(threads);
        ZevScene* target = ZevScene::Create(manager, "target");
        ZevHtrFile file(true);
        file.SetErrorCallback(&CollectError);
        file.SetIOSettings(settings);
        const bool read = file.Open(path.c_str(), "r") && file.ReadOptions() && file.ReadStructure() &&
                          file.BuildScene(*manager, *target, *target->GetRootNode(), "Take 001") &&
                          file.ReadFrames(*target->GetRootNode());
        CollectKeys(*target->GetRootNode(), target->GetCurrentAnimationStack(), keys);
        return read;
    }
};

TEST(MotionParallelFor, EveryIndexIsWorkedOnceWhateverTheLimit)
{
    // The cases cover no items at all, fewer items than the minimum range, a minimum of 0 and
    // limits of 0, 1 and 3. A limit of 0 is also what the tests set back to when they end.
    const struct {
        int count, minimum, limit;
    } cases[] = {{0, 1, 0}, {1, 1, 0}, {7, 1, 0}, {7, 4, 0}, {1000, 16, 0}, {1000, 16, 1},
                 {1000, 1, 3}, {5, 0, 0}, {4099, 64, 0}, {100, 1000, 0}};
    for (const auto& test : cases) {
        ZevSetMotionThreadLimit(test.limit);
        // Atomic counters, since several threads may be adding at the same time. A plain counter
        // could lose a second visit and hide the error.
        std::vector<std::atomic<int>> visits(static_cast<size_t>(test.count));
        std::atomic<int> ranges{0};
        ZevMotionParallelFor(test.count, test.minimum, [&](int begin, int end) {
            ++ranges;
            EXPECT_LE(begin, end);
            for (int i = begin; i < end; ++i)
                ++visits[static_cast<size_t>(i)];
        });
        for (int i = 0; i < test.count; ++i)
            EXPECT_EQ(visits[static_cast<size_t>(i)].load(), 1) << test.count << " item " << i;
        // Work is not split when the limit is one thread or when there are too few items for two
        // ranges of the minimum size. With 7 items and a minimum of 4, two ranges would need 8, so
        // there is one. A minimum of 0 counts as 1, and an empty count may give no call at all.
        if (test.limit == 1 || test.count < 2 * (test.minimum > 0 ? test.minimum : 1)) {
            EXPECT_LE(ranges.load(), 1) << test.count;
        }
    }
    // This test has no fixture whose TearDown would set the limit back.
    ZevSetMotionThreadLimit(0);
}

TEST_F(MotionThreadedImportTest, BvhKeysMatchASingleThreadedRead)
{
    // 2100 frames: two whole blocks and a partial one.
    const std::string text = RandomBvh(14, 2100, 11);
    // The frames begin on the line right after the frame time, hence the added one.
    const int firstFrameLine = LineIndexOf(text, "Frame Time: 0.0333333") + 1;
    // Each text is imported twice, and both imports have to give the stated result. The early end
    // is cut just behind a line feed, so whole frame lines are missing and none is short, unlike
    // in the two cases before it.
    const struct {
        const char* what;
        std::string text;
        bool reads;
    } cases[] = {
        {"whole file", text, true},
        {"short line in the second block", CutLine(text, firstFrameLine + 1500, 10), false},
        {"short line first", CutLine(text, firstFrameLine, 3), false},
        // The frame lines present are keyed, then the cut file is refused.
        {"file ends early", text.substr(0, text.find('\n', text.size() / 2) + 1), false},
    };
    for (const auto& test : cases) {
        const std::string path = WriteMotionFile("threads.bvh", test.text);
        std::vector<KeyRecord> threaded, single;
        EXPECT_EQ(ImportBvh(path, 0, threaded), test.reads) << test.what;
        // A limit of one thread gives the reference that the threaded keys are held against.
        EXPECT_EQ(ImportBvh(path, 1, single), test.reads) << test.what;
        // Two empty lists would compare as equal, so there must be more records than the 84 that
        // 14 joints with six channels make.
        EXPECT_GT(threaded.size(), 14u * 6u) << test.what;
        ExpectSameKeys(threaded, single);
    }
}

TEST_F(MotionThreadedImportTest, HtrKeysMatchASingleThreadedReadAndErrorsNameTheirLine)
{
    for (const char* order : {"ZYX", "XYZ", "YZX"}) {
        // 5000 frames a segment: a whole block and a partial one.
        const std::string text = RandomHtr(4, 5000, order, 29);
        // Each rotation order runs with the option both on and off, which makes six pairs of
        // imports.
        for (bool baseInPreRotation : {true, false}) {
            settings->SetBoolProp("Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseRInPrerotation",
                                  baseInPreRotation);
            const std::string path = WriteMotionFile("threads.htr", text);
            std::vector<KeyRecord> threaded, single;
            EXPECT_TRUE(ImportHtr(path, 0, threaded)) << order;
            EXPECT_TRUE(ImportHtr(path, 1, single)) << order;
            // Four segments with six channels and 5000 frames make 120000, so the comparison can't
            // pass on defaults alone.
            EXPECT_GT(threaded.size(), 4u * 6u * 5000u) << order;
            ExpectSameKeys(threaded, single);
        }
    }
    // The loop above leaves the option off, so it is set again for the broken files.
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseRInPrerotation", true);
    const std::string text = RandomHtr(4, 5000, "ZYX", 31);
    // The added one steps over the "[s2]" line itself, so the damaged line is frame 4201 of the
    // third segment. Two whole segments and most of a third come before it.
    const int badLine = LineIndexOf(text, "[s2]") + 1 + 4200;
    // A line cut after some of its words, or holding a value more (which
    // values are whose no one can tell): refused at that line.
    const struct {
        // The count includes the frame number. Two words leave one translation value of three,
        // five leave the translation and one rotation value, and seven leave everything but the
        // scale. The -1 stands for no cut: that case gets an extra value instead.
        int words;
        const char* message;
    } cuts[] = {{2, "Can't read frame translation"}, {5, "Can't read frame rotation"},
                {7, "Can't read frame scaling"}, {-1, "the frame line holds more than the 8 values of a frame"}};
    for (const auto& cut : cuts) {
        const std::string path = WriteMotionFile(
            "threads.htr", cut.words < 0 ? AddValue(text, badLine) : CutLine(text, badLine, cut.words));
        std::vector<KeyRecord> threaded, single;
        gErrors.clear();
        EXPECT_FALSE(ImportHtr(path, 0, threaded));
        // Exactly one message, even if several threads were at work when the line was refused. The
        // check is fatal because the next lines read the first entry.
        ASSERT_EQ(gErrors.size(), 1u);
        // LineIndexOf counts from 0 and messages count from 1.
        const std::string expected = "HTR read error (line " + std::to_string(badLine + 1) + "): " + cut.message;
        EXPECT_EQ(gErrors[0], expected);
        gErrors.clear();
        EXPECT_FALSE(ImportHtr(path, 1, single));
        ASSERT_EQ(gErrors.size(), 1u);
        EXPECT_EQ(gErrors[0], expected);
        // The keys set before the failure have to agree too, not only the message.
        ExpectSameKeys(threaded, single);
    }
}

} // namespace
