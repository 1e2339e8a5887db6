// The BVH reader and writer plug-ins: the checks every skeleton plug-in
// starts with, real files through the registry, and the written layout.
#include "motion_test_support.h"

#include "scene/formats/motion/zev_bvh_file.h"
#include "scene/formats/motion/zev_bvh_plugin.h"
#include "scene/formats/motion/zev_htr_plugin.h"
#include "scene/model/zev_library.h"
#include "scene/core/zev_path.h"
#include "scene/io/zev_io_base.h"
#include "scene/model/zev_skeleton.h"
#include "scene/model/zev_take_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Three joints and one end site. A frame line holds 12 values, 6 for Hips and 3 each for Spine and
// Head; the end site has no channels. Over the three frames only the Hips' Y position (2, 4, 6)
// and the Spine's Z rotation (10, 20, 30) change, and the tests below rely on these numbers.
const char kBvhPluginTwoJoints[] = "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
                                   "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
                                   "  JOINT Spine\n  {\n    OFFSET 0 10 0\n"
                                   "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
                                   "    JOINT Head\n    {\n      OFFSET 0 5 0\n"
                                   "      CHANNELS 3 Zrotation Xrotation Yrotation\n"
                                   "      End Site\n      {\n        OFFSET 0 3 0\n      }\n    }\n  }\n}\n"
                                   "MOTION\nFrames: 3\nFrame Time: 0.0333333\n"
                                   "1 2 3 0 0 0 10 0 0 0 0 0\n"
                                   "1 4 3 0 0 0 20 0 0 0 0 0\n"
                                   "1 6 3 0 0 0 30 0 0 0 0 0\n";

std::string BvhPluginDataFile(const char* name) { return std::string(TEST_SOURCE_DIR) + "/data/" + name; }

// Binary mode keeps the line endings as they are in the file, so an edited copy differs from it in
// the edited place alone. A file that cannot be opened gives an empty string.
std::string ScratchFolderRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A newline at the end of the file adds no empty last line, so the line count can be compared
// exactly. A missing file gives no lines.
std::vector<std::string> BvhPluginLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int BvhPluginWordCount(const std::string& line)
{
    std::istringstream words(line);
    int count = 0;
    for (std::string word; words >> word;)
        ++count;
    return count;
}

// Counts the nodes at all depths below the node, without the node itself: a chain of three joints
// and an end site under a reference node gives 4.
int BvhPluginDescendants(ZevNode* node)
{
    int count = 0;
    for (int i = 0; i < node->GetChildCount(); ++i)
        count += 1 + BvhPluginDescendants(node->GetChild(i));
    return count;
}

// Offers two ways to the plug-ins: through ZevImporter and ZevExporter with the helpers below, or
// by building a reader or writer directly on the fixture's manager and status. The helpers work on
// the fixture's scene, so a test that wants another one assigns it to that member first.
class BvhPluginTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        // Declared here because tests that build a reader or writer themselves do not go through
        // GetImportOptions or GetExportOptions. The base set-up runs before this, as settings is
        // dereferenced here.
        ZevDeclareBvhImportOptions(*settings);
        ZevDeclareBvhExportOptions(*settings);
    }

    // The steps are chained with &&, so the first one to fail ends the import and its status is
    // the one reported. lastError is filled on success too, because a file can be read and still
    // leave a remark there.
    bool ImportThroughRegistry(const std::string& path)
    {
        ZevImporter* importer = ZevImporter::Create(manager, "");
        bool imported = importer->Initialize(path.c_str(), -1, settings) &&
                              importer->GetImportOptions(0) && importer->Import(scene, false);
        // Copied into a string before Destroy, since the status belongs to the importer.
        lastError = importer->GetStatus().GetErrorText();
        importer->Destroy();
        return imported;
    }

    // The exporter's order: the writer's options first, then the caller's.
    bool ExportThroughRegistry(const std::string& path, bool translation, int frames)
    {
        ZevExporter* exporter = ZevExporter::Create(manager, "");
        bool exported = exporter->Initialize(path.c_str(), -1, settings) && exporter->GetExportOptions();
        // Set after GetExportOptions so that the options step cannot replace the caller's values.
        // They are stored even when that step failed; the && below then keeps Export from running.
        settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation", translation);
        settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", frames);
        exported = exported && exporter->Export(scene, false);
        lastError = exporter->GetStatus().GetErrorText();
        exporter->Destroy();
        return exported;
    }

    // Null when the import was told to make no reference node.
    ZevNode* Reference() { return scene->FindNodeByName("BVH:reference"); }

    std::string lastError;
};

// Reader and writer report into the same status object, so each text is compared right after the
// call that set it, before the next call can replace it.
TEST_F(BvhPluginTest, CommonChecksOfTheReaderAndWriter)
{
    BvhFileReader reader(*manager, 0, status);
    reader.SetIOSettings(settings);
    EXPECT_FALSE(reader.FileOpen((scratch / "missing.bvh").string().c_str()));
    EXPECT_STREQ(status.GetErrorText(), "File not opened");
    EXPECT_FALSE(reader.IsFileOpen());
    EXPECT_STREQ(reader.GetFileName().Buffer(), "");
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_STREQ(status.GetErrorText(), "File not opened");

    const std::string path = WriteMotionFile("walk.bvh", kBvhPluginTwoJoints);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    // The file is open from here on, so a refusal comes from the document: a null one and one that
    // is no scene have different messages.
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_STREQ(status.GetErrorText(), "Invalid document handle");
    ZevLibrary* notAScene = ZevLibrary::Create(manager, "library");
    EXPECT_FALSE(reader.Read(notAScene));
    EXPECT_STREQ(status.GetErrorText(), "Document not supported");
    EXPECT_TRUE(reader.FileClose());
    // The second close finds nothing open and has to fail, not pass silently.
    EXPECT_FALSE(reader.FileClose());
    EXPECT_STREQ(status.GetErrorText(), "File not opened");

    BvhFileWriter writer(*manager, 0, status);
    EXPECT_FALSE(writer.FileCreate((scratch / "no" / "folder.bvh").string().c_str()));
    // Only a part of the message is compared here, unlike the other checks.
    EXPECT_NE(std::string(status.GetErrorText()).find("for writing"), std::string::npos);
    // No file is open at this point, yet the null document is what gets reported: the writer
    // checks its document before its file. With a valid scene, the next call reports the file.
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_STREQ(status.GetErrorText(), "Invalid document handle");
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_STREQ(status.GetErrorText(), "File not opened");
    EXPECT_FALSE(writer.FileClose());
    ASSERT_TRUE(writer.FileCreate((scratch / "unmarked.bvh").string().c_str()));
    // A plain node, with neither a skeleton attribute nor the mark of a root to write, does not
    // count as a skeleton.
    SceneNode("unmarked");
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_STREQ(status.GetErrorText(), "the scene holds no skeleton to write");
}

TEST_F(BvhPluginTest, ImportBuildsTheReferenceAndTheTake)
{
    ASSERT_TRUE(ImportThroughRegistry(WriteMotionFile("walk.bvh", kBvhPluginTwoJoints))) << lastError;
    ZevNode* reference = Reference();
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetParent(), scene->GetRootNode());
    // Hips, Spine, Head and the end site, which becomes a node of its own.
    EXPECT_EQ(BvhPluginDescendants(reference), 4);
    // The take is named after the file, walk.bvh, without its extension.
    EXPECT_STREQ(scene->ActiveAnimStackName.Get().Buffer(), "walk");
    ZevTakeInfo* take = scene->GetTakeInfo(ZevString("walk"));
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->mLocalTimeSpan.GetStart().Get(), 0);
    // Three frames span two intervals, so the take stops at 2 * 0.0333333 = 0.0666666 s, not at
    // three times the frame time.
    EXPECT_NEAR(take->mLocalTimeSpan.GetStop().GetSeconds(), 2 * 0.0333333, 1e-4);
}

TEST_F(BvhPluginTest, DuplicateJointNamesFailTheRead)
{
    std::string text = kBvhPluginTwoJoints;
    // Gives the innermost joint the root's name. The 10 is the length of "JOINT Head", so the rest
    // of the text is untouched and the repeated name is the sole cause of failure.
    text.replace(text.find("JOINT Head"), 10, "JOINT Hips");
    EXPECT_FALSE(ImportThroughRegistry(WriteMotionFile("dup.bvh", text)));
    EXPECT_EQ(lastError, "File is corrupted (or invalid): names held twice: Hips");
}

TEST_F(BvhPluginTest, RealFilesImportThroughTheRegistry)
{
    // What each file is known to hold. End sites are listed apart from joints because they have no
    // channels but still become nodes; rootXFirst and rootXLast are the root's X position in the
    // first and last frame.
    const struct {
        const char* name;
        int joints;
        int endSites;
        int frames;
        double frameTime;
        const char* root;
        double rootXFirst;
        double rootXLast;
    } files[] = {
        {"cmu_12_01_walk.bvh", 31, 7, 524, 0.0083333, "Hips", 0.0265, -0.454},
        {"walk1.bvh", 75, 16, 14, 0.041667, "Root", 0.0, 0.0},
    };
    for (const auto& file : files) {
        // Both files go into the same scene, so the nodes and take of the first must be gone
        // before the second is counted.
        scene->Clear();
        ASSERT_TRUE(ImportThroughRegistry(BvhPluginDataFile(file.name))) << file.name << ": " << lastError;
        // A whole file reads without a word.
        EXPECT_EQ(lastError, "") << file.name;
        ZevNode* reference = Reference();
        ASSERT_NE(reference, nullptr) << file.name;
        // For the first file 31 + 7 = 38 nodes, for the second 75 + 16 = 91.
        EXPECT_EQ(BvhPluginDescendants(reference), file.joints + file.endSites) << file.name;
        ZevNode* root = reference->GetChild(0);
        EXPECT_STREQ(root->GetName(), file.root);
        // The import leaves the number of frames it read in the settings. The default of 0 matches
        // neither file, so a missing property fails here.
        EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), file.frames);
        // The take spans the frames; the root's x runs from the first
        // frame's value to the last's, within the band of the constant-key
        // reduction (0.009) that flat runs are merged by.
        const ZevTakeInfo* take = scene->GetTakeInfo(ZevPathUtils::GetFileName(file.name, false));
        ASSERT_NE(take, nullptr) << file.name;
        const ZevTime last = take->mLocalTimeSpan.GetStop();
        // The first frame lies at time 0, so the last is one interval short of the count: 523 *
        // 0.0083333 is about 4.358 s for the first file and 13 * 0.041667 about 0.542 s for the
        // second.
        EXPECT_NEAR(last.GetSeconds(), (file.frames - 1) * file.frameTime, 1e-3) << file.name;
        ZevAnimCurve* x = TranslationCurve(root, "X");
        ASSERT_NE(x, nullptr) << file.name;
        EXPECT_NEAR(x->Evaluate(take->mLocalTimeSpan.GetStart()), file.rootXFirst, 0.009) << file.name;
        EXPECT_NEAR(x->Evaluate(last), file.rootXLast, 0.009) << file.name;
    }
}

// Every curve of the scene with its keys, in the order the read made them.
std::vector<std::vector<float>> BvhPluginKeys(ZevScene& scene)
{
    // Values alone are collected, without key times or curve names. Comparing two results with ==
    // therefore asks for the same number of curves, the same number of keys in each, and exactly
    // equal floats.
    std::vector<std::vector<float>> keys;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevAnimCurve>(); ++i) {
        const ZevAnimCurve* curve = scene.GetSrcObject<ZevAnimCurve>(i);
        std::vector<float> values;
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            values.push_back(curve->KeyGetValue(k));
        keys.push_back(values);
    }
    return keys;
}

// The header counts of walk1.bvh (14 frames, a root of 6 channels, joints
// of 3) changed as files come damaged or written wrong: the frame lines
// present and the channels named are what is read, as the whole file reads,
// and the status (code 0) says where the header disagreed. A CHANNELS line
// naming fewer channels than the frame lines hold is refused, saying why,
// and so is a file announcing more frames than it holds (a cut file), a
// channel count that is no whole number (the names behind "0.5" would go
// unread) and a frame line holding more values than the channels take.
TEST_F(BvhPluginTest, HeaderCountsThatDisagreeWithTheFileAreReadAsTheLinesSayAndSaid)
{
    const std::string whole = ScratchFolderRead(BvhPluginDataFile("walk1.bvh"));
    const std::string rootChannels = "CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation Zrotation";
    const std::string spineChannels = "CHANNELS 3 Xrotation Yrotation Zrotation";
    // One edit of the file: the first occurrence of from becomes to. read tells whether the import
    // must succeed, and said is the complete status text expected in either case.
    struct Case {
        std::string from;
        std::string to;
        bool read;
        std::string said;
    };
    const Case cases[] = {
        {"Frames: 14", "Frames: 0", true, "0 frames announced, 14 read"},
        {"Frames: 14", "Frames: -1", true, "-1 frames announced, 14 read"},
        {"Frames: 14", "Frames: 10", true, "10 frames announced, 14 read"},
        {"Frames: 14", "Frames: 20", false,
         "File is corrupted (or invalid): line 457: 20 frames announced, 14 frame lines read"},
        {rootChannels, "CHANNELS 5 Xposition Yposition Zposition Xrotation Yrotation Zrotation", true,
         "CHANNELS of \"Root\" on line 5 announce 5 and name 6, the 6 named read"},
        {spineChannels, "CHANNELS 2 Xrotation Yrotation Zrotation", true,
         "CHANNELS of \"Spine1\" on line 9 announce 2 and name 3, the 3 named read"},
        // A count that is no whole number, and frame lines holding more values
        // than the channels named: which values are whose no one can tell.
        {rootChannels, "CHANNELS 0.5 Xposition Yposition Zposition Xrotation Yrotation Zrotation", false,
         "File is corrupted (or invalid): line 5: the channel count \"0.5\" of \"Root\" is no whole number"},
        {rootChannels, "CHANNELS 6x Xposition Yposition Zposition Xrotation Yrotation Zrotation", false,
         "File is corrupted (or invalid): line 5: the channel count \"6x\" of \"Root\" is no whole number"},
        {"0.000000 0.000000 0.000000 -3.255159", "7 0.000000 0.000000 0.000000 -3.255159", false,
         "File is corrupted (or invalid): line 444: frame 1 holds more than the 228 values the CHANNELS name"},
        {"0.000000 0.000000 -0.000001 -4.017690", "7 0.000000 0.000000 -0.000001 -4.017690", false,
         "File is corrupted (or invalid): line 450: frame 7 holds more than the 228 values the CHANNELS name"},
        {rootChannels, "CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation", false,
         "File is corrupted (or invalid): line 444: the CHANNELS lines name 227 channels and disagree with their "
         "counts; the frame lines hold 228 values"},
    };
    ASSERT_TRUE(ImportThroughRegistry(BvhPluginDataFile("walk1.bvh"))) << lastError;
    // The keys of the untouched file are the measure for the edited files that must still be read.
    const std::vector<std::vector<float>> wholeKeys = BvhPluginKeys(*scene);
    for (const Case& c : cases) {
        scene->Clear();
        std::string text = whole;
        const size_t at = text.find(c.from);
        // Without this check a pattern missing from the file would leave a case testing nothing.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        EXPECT_EQ(ImportThroughRegistry(WriteMotionFile("walk1.bvh", text)), c.read) << c.to;
        // Compared for successful reads as well: they return true and still have to say where the
        // header and the lines disagreed.
        EXPECT_EQ(lastError, c.said) << c.to;
        // A refused file has no promised scene content, so its keys are not looked at.
        if (c.read) {
            EXPECT_EQ(BvhPluginKeys(*scene), wholeKeys) << c.to;
        }
    }
}

TEST_F(BvhPluginTest, ExportWithoutTranslationWritesRootSixAndJointsThree)
{
    ASSERT_TRUE(ImportThroughRegistry(WriteMotionFile("walk.bvh", kBvhPluginTwoJoints))) << lastError;
    // The reader marked the root it read: it writes again unmarked by hand.
    EXPECT_TRUE(scene->FindNodeByName("Hips")->GetFlag0x8());
    const std::string out = (scratch / "out.bvh").string();
    ASSERT_TRUE(ExportThroughRegistry(out, false, 3)) << lastError;
    const std::vector<std::string> lines = BvhPluginLines(out);
    int sixes = 0, threes = 0;
    // Starts past the end, so if no MOTION line is found the line count check below cannot hold
    // and the test stops there.
    size_t motion = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("CHANNELS 6") != std::string::npos)
            ++sixes;
        if (lines[i].find("CHANNELS 3") != std::string::npos)
            ++threes;
        if (lines[i] == "MOTION")
            motion = i;
    }
    // With translation switched off the root alone keeps its position channels; Spine and Head are
    // written with their rotations.
    EXPECT_EQ(sixes, 1);
    EXPECT_EQ(threes, 2);
    const int joints = 1 + threes;
    // MOTION, the frame count and the frame time take three lines and the frames three more.
    // Equality also rules out anything after the last frame.
    ASSERT_EQ(lines.size(), motion + 3 + 3);
    // Each frame line must fit the CHANNELS lines counted above: 6 + 3 * 2 = 12 values.
    for (size_t i = motion + 3; i < lines.size(); ++i)
        EXPECT_EQ(BvhPluginWordCount(lines[i]), 6 + 3 * (joints - 1)) << lines[i];
}

// Only the hierarchy's top joint is marked, with or without a reference
// node above it, so the export starts there and nothing else is taken.
TEST_F(BvhPluginTest, ReadSkeletonExportsAgainWithOrWithoutReferenceNode)
{
    const std::string path = WriteMotionFile("walk.bvh", kBvhPluginTwoJoints);
    for (const bool reference : {true, false}) {
        SCOPED_TRACE(reference ? "reference node" : "no reference node");
        // A new scene for each pass, assigned to the fixture's member because Reference and
        // ExportThroughRegistry work on that one. Nothing from the first pass can then be found in
        // the second.
        scene = ZevScene::Create(manager, reference ? "with reference" : "without reference");
        // The options step turns the reference node on; the choice comes after it.
        ZevImporter* importer = ZevImporter::Create(manager, "");
        ASSERT_TRUE(importer->Initialize(path.c_str(), -1, settings) && importer->GetImportOptions(0));
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode", reference);
        const bool imported = importer->Import(scene, false);
        importer->Destroy();
        ASSERT_TRUE(imported);
        EXPECT_EQ(Reference() != nullptr, reference);
        // In the second pass there is no reference node to ask.
        if (Reference()) {
            EXPECT_FALSE(Reference()->GetFlag0x8());
        }
        EXPECT_TRUE(scene->FindNodeByName("Hips")->GetFlag0x8());
        EXPECT_FALSE(scene->FindNodeByName("Spine")->GetFlag0x8());
        EXPECT_FALSE(scene->FindNodeByName("Head")->GetFlag0x8());
        const std::string out = (scratch / "again.bvh").string();
        ASSERT_TRUE(ExportThroughRegistry(out, true, 3)) << lastError;
        // The line after HIERARCHY names the joint the export started from. With a reference node
        // in the scene it must still be Hips, not the node above it. The at call throws if the
        // file is shorter than that.
        EXPECT_EQ(BvhPluginLines(out).at(1), "ROOT Hips");
    }
}

// A scene of no skeleton (a mesh, say, converted to a skeleton format), or
// of several with none marked as the one to write: the BVH and HTR writers
// refuse it and say which.
TEST_F(BvhPluginTest, AWriterRefusesASceneWithoutOneSkeletonToWriteSayingWhy)
{
    // Makes a node that counts as part of a skeleton through its attribute, but leaves it
    // unmarked, which is what the case of two skeletons needs.
    auto joint = [this](const char* name, ZevNode* parent) {
        ZevNode* node = SceneNode(name, parent);
        ZevSkeleton* skeleton = ZevSkeleton::Create(manager, name);
        skeleton->SetSkeletonType(ZevSkeleton::eLimbNode);
        node->SetNodeAttribute(skeleton);
        return node;
    };
    const std::string none = "the scene holds no skeleton to write";
    const std::string two = "the scene holds 2 skeletons and none is marked as the one to write";
    struct Case {
        const char* name;
        int skeletons;
        // A reference to one of the strings above, which therefore have to outlive the table of
        // cases.
        const std::string& said;
    };
    const Case cases[] = {{"mesh", 0, none}, {"two", 2, two}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZevNode* group = SceneNode("group");
        SceneNode("mesh", group);
        // The inner call runs first and makes the top joint, the outer one puts a Spine below it.
        // Two rounds give Hips with a Spine and Pelvis with a Spine: four joints, but the message
        // must say 2, as skeletons are counted by their top joints.
        for (int i = 0; i < c.skeletons; ++i)
            joint("Spine", joint(i == 0 ? "Hips" : "Pelvis", group));
        BvhFileWriter bvh(*manager, 0, status);
        bvh.SetIOSettings(settings);
        ASSERT_TRUE(bvh.FileCreate((scratch / "out.bvh").string().c_str()));
        EXPECT_FALSE(bvh.Write(scene));
        EXPECT_EQ(std::string(status.GetErrorText()), c.said);
        // The same scene goes to the second writer, and both must give the same text.
        HtrFileWriter htr(*manager, 0, status);
        htr.SetIOSettings(settings);
        ASSERT_TRUE(htr.FileCreate((scratch / "out.htr").string().c_str()));
        EXPECT_FALSE(htr.Write(scene));
        EXPECT_EQ(std::string(status.GetErrorText()), c.said);
        // The group holds everything the case made, so taking it out leaves the next case without
        // these nodes.
        scene->GetRootNode()->RemoveChild(group);
        group->Destroy(true);
    }
}

TEST_F(BvhPluginTest, NamesWithSpacesAreListedInTheFailure)
{
    ZevNode* top = SceneNode("top");
    // The mark makes this node the one to write although it has no skeleton attribute, so the
    // writer gets as far as checking the names.
    top->SetFlag0x8(true);
    SceneNode("a b", top);
    // A tab counts as a space too, and the message shows it as \x09 so that it can be seen. Both
    // names have to be listed, not just the first one found.
    SceneNode("c\td", top);
    BvhFileWriter writer(*manager, 0, status);
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.FileCreate((scratch / "spaces.bvh").string().c_str()));
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_STREQ(status.GetErrorText(), "Spaces are not allowed in BVH node names: \"a b\", \"c\\x09d\"");
}

TEST_F(BvhPluginTest, WrittenFileReadsBackWithTheSameJointsAndKeys)
{
    ASSERT_TRUE(ImportThroughRegistry(WriteMotionFile("walk.bvh", kBvhPluginTwoJoints))) << lastError;
    // The writer is used directly here, with no options step in between, so the settings can be
    // made before it exists.
    settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation", true);
    settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 3);
    const std::string out = (scratch / "again.bvh").string();
    {
        BvhFileWriter writer(*manager, 0, status);
        writer.SetIOSettings(settings);
        ASSERT_TRUE(writer.FileCreate(out.c_str()));
        ASSERT_TRUE(writer.Write(scene)) << status.GetErrorText();
        // The file has to be closed before it is read again below, so that everything written has
        // reached it.
        ASSERT_TRUE(writer.FileClose());
    }
    // Without this the joints and keys of the first import would still be there, and the checks
    // below could pass on them.
    scene->Clear();
    ASSERT_TRUE(ImportThroughRegistry(out)) << lastError;
    for (const char* name : {"Hips", "Spine", "Head"})
        EXPECT_NE(scene->FindNodeByName(name), nullptr) << name;
    ZevNode* hips = scene->FindNodeByName("Hips");
    ZevAnimCurve* y = TranslationCurve(hips, "Y");
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(y->KeyGetCount(), 3);
    // Keys count from 0, so these are the second and third frame, whose Hips Y positions are 4 and
    // 6 in the source text.
    EXPECT_NEAR(y->KeyGetValue(1), 4.0, 1e-3);
    EXPECT_NEAR(y->KeyGetValue(2), 6.0, 1e-3);
    // The Head has no position channels in the source, so its Y translation must come back as its
    // offset, 5.
    EXPECT_NEAR(scene->FindNodeByName("Head")->LclTranslation.Get()[1], 5.0, 1e-3);
}

} // namespace
