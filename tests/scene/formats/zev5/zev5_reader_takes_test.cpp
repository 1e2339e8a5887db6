// ZEV 5 takes: the take list and current take, take files beside the file
// (and names that would leave its folder), channels read into stacks, and
// the import offset.

#include "zev5_reader_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/formats/zev5/zev5_reader.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_take_info.h"
#include "tests/scene/animation/curvenode/curve_node_test_support.h"

#include <filesystem>
#include <fstream>

namespace {

// The cast drops any fraction of a tick. The tests pass whole seconds, so times can be compared
// exactly.
ZevTime Zev5TakeTestSeconds(double seconds)
{
    return ZevTime(static_cast<int64_t>(seconds * static_cast<double>(ZevTime::kTicksPerSecond)));
}

// A take body: comments, local time, and the cube's translation X keyed
// from firstKey to firstKey + 2 seconds.
void WriteZev5TakeTestContent(ZevStreamFieldFile& file, const char* comments, double firstKey)
{
    // The reader hands this text back as the take's mDescription, which lets a test tell which
    // source a take was read from.
    file.FieldWriteNamedString("Comments", comments);
    // The span covers the same two seconds as the keys, so a shift of the take can be checked on
    // both the curve and the local time.
    file.FieldWriteNamedTimeSpan("LocalTime", Zev5TakeTestSeconds(firstKey), Zev5TakeTestSeconds(firstKey + 2));
    file.FieldWriteBegin("Model");
    file.FieldWriteString("Model::Cube");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedDouble("Version", 1.1);
    CurveNodePtr translation(KFCurveNode::Create("Lcl Translation", nullptr));
    // X is the first child, and FirstKeySeconds relies on that when it asks for curve 0. Y and Z
    // are written without keys.
    translation->AddChild(KeyedLeaf("X", {{firstKey, 1.0f}, {firstKey + 2, 3.0f}}));
    translation->AddChild(KeyedLeaf("Y", {}));
    translation->AddChild(KeyedLeaf("Z", {}));
    // Stores the channel into the same file, so it has to happen while the "Model" block is still
    // open.
    translation->ZevStore(&file, false, true, true, "Channel", false, 4005);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// One "Take" block for WriteFile. The comments and the keys go into the block even when fileName
// is set, so a take that names a file has two possible sources.
struct Zev5TakeTestTake {
    const char* name;
    const char* fileName; // null: no "FileName"
    const char* comments;
    double firstKey;
};

// The tests write a file, call Open to fill the take list, change entries of that list if they
// need to, then call Read and look at the stacks in the scene. The fixture has one reader, so a
// test that opens several files calls FileClose before the next Open.
class Zev5TakesTest : public Zev5SceneReaderTest {
protected:
    // A legacy file with the model Cube and the takes; current may be null.
    std::string WriteFile(const char* current, std::initializer_list<Zev5TakeTestTake> takes)
    {
        std::filesystem::create_directories(scratch.Sub("scene"));
        const std::string path = scratch.Sub("scene/file.zev");
        const std::vector<Zev5TakeTestTake> list(takes);
        // EXPECT is used because googletest's ASSERT macros only work in functions that return
        // void. After a failed write the path is still returned, and the test then stops at its
        // own check of Open.
        EXPECT_EQ(WriteZev5TestFile(path, true, 5800,
                                    [&](ZevStreamFieldFile& file) {
                                        // The takes animate "Model::Cube", so the scene needs a
                                        // node of that name to carry the curves that
                                        // FirstKeySeconds looks up.
                                        WriteZev5TestModel(file, "Cube", [](ZevStreamFieldFile&) {});
                                        file.FieldWriteBegin("Takes");
                                        file.FieldWriteBlockBegin();
                                        file.FieldWriteNamedInt("Version", 101);
                                        // Null leaves the field out altogether, which is a
                                        // different case from a "Current" that names an unlisted
                                        // take.
                                        if (current)
                                            file.FieldWriteNamedString("Current", current);
                                        for (const Zev5TakeTestTake& take : list) {
                                            file.FieldWriteBegin("Take");
                                            file.FieldWriteString(take.name);
                                            file.FieldWriteBlockBegin();
                                            if (take.fileName)
                                                file.FieldWriteNamedString("FileName", take.fileName);
                                            WriteZev5TakeTestContent(file, take.comments, take.firstKey);
                                            file.FieldWriteBlockEnd();
                                            file.FieldWriteEnd();
                                        }
                                        file.FieldWriteBlockEnd();
                                        file.FieldWriteEnd();
                                    }),
                  "");
        return path;
    }

    // A take file at the path (relative to the scratch folder; the test
    // writer keeps only ".zev" names).
    void WriteTakeFile(const char* relative, const char* comments, double firstKey)
    {
        std::filesystem::create_directories(scratch.Sub("scene"));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(std::string(relative).ends_with(".zev"));
        EXPECT_EQ(WriteZev5TestFile(scratch.Sub(relative), true, 5800,
                                    [&](ZevStreamFieldFile& file) {
                                        // The content sits at the top level of a take file, with
                                        // no "Takes" or "Take" block around it.
                                        WriteZev5TakeTestContent(file, comments, firstKey);
                                    }),
                  "");
    }

    // The options are read only if the file opened. Afterwards the take list and the current take
    // option are filled, but the scene is untouched until Read.
    bool Open(const std::string& path)
    {
        return reader->FileOpen(path.c_str()) && reader->GetReadOptions(true);
    }

    // Returns the reader's own entry, not a copy, so a change to its import offset takes effect in
    // the next Read. Null when no take has the name.
    ZevTakeInfo* ListedTake(const char* name)
    {
        for (ZevTakeInfo* take : *reader->GetTakeInfo())
            if (take->mName == name)
                return take;
        return nullptr;
    }

    // The first key time of the cube's translation X in the take's stack,
    // in seconds; -1 when there is no such curve.
    double FirstKeySeconds(const char* takeName)
    {
        ZevNode* cube = scene->GetRootNode()->FindChild("Cube", true);
        // Without a cube the loop never starts and the result is -1. No test expects a negative
        // key time, so -1 can't pass for a real one.
        for (int i = 0; cube && i < scene->GetSrcObjectCount<ZevAnimStack>(); ++i) {
            ZevAnimStack* stack = scene->GetSrcObject<ZevAnimStack>(i);
            if (std::string(stack->GetName()) != takeName)
                continue;
            ZevAnimLayer* layer = stack->GetSrcObject<ZevAnimLayer>(0);
            ZevAnimCurveNode* node = layer ? cube->LclTranslation.GetCurveNode(layer, false) : nullptr;
            ZevAnimCurve* curve = node ? node->GetCurve(0) : nullptr;
            // A stack with the right name but without keys on X doesn't end the search; the loop
            // goes on to the next stack.
            if (curve && curve->KeyGetCount() > 0)
                return static_cast<double>(curve->KeyGetTime(0).Get()) / static_cast<double>(ZevTime::kTicksPerSecond);
        }
        return -1.0;
    }
};

// The path of the option that AddZev5TestOptions creates with an empty default. Opening a file
// stores the chosen take here.
const char* const kZev5TakeTestCurrentOption = "Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name";

TEST_F(Zev5TakesTest, WithoutCurrentTheFirstTakeIsCurrentAndEveryTakeBecomesAStack)
{
    ASSERT_TRUE(Open(WriteFile(nullptr, {{"walk", nullptr, "slow", 10.0}, {"run", nullptr, "fast", 4.0}})))
        << status.GetErrorText();
    ASSERT_EQ(reader->GetTakeInfo()->GetCount(), 2);
    // The "?" is the fallback for an option that can't be found, so it can't be mistaken for an
    // option that is present but empty.
    EXPECT_EQ(settings->GetStringProp(kZev5TakeTestCurrentOption, "?"), ZevString("walk"));
    EXPECT_EQ(ListedTake("run")->mDescription, ZevString("fast"));
    // The description and the local time are known before Read, from opening the file and reading
    // its options.
    EXPECT_EQ(ListedTake("run")->mLocalTimeSpan.GetStart().Get(), Zev5TakeTestSeconds(4.0).Get());

    ASSERT_TRUE(reader->Read(scene)) << status.GetErrorText();
    // The take chosen at opening becomes the scene's active stack.
    EXPECT_EQ(scene->ActiveAnimStackName.Get(), ZevString("walk"));
    EXPECT_DOUBLE_EQ(FirstKeySeconds("walk"), 10.0);
    EXPECT_DOUBLE_EQ(FirstKeySeconds("run"), 4.0);
    // Read also copies the take's details into the scene, apart from the list the reader holds.
    ASSERT_NE(scene->GetTakeInfo(ZevString("run")), nullptr);
    EXPECT_EQ(scene->GetTakeInfo(ZevString("run"))->mDescription, ZevString("fast"));
}

// Covers three cases: "jump" is not in the list, so the first take, walk, is chosen; "run" is
// listed and kept although it is second; with no takes at all the option ends up empty, even
// though "Current" says run.
TEST_F(Zev5TakesTest, CurrentNamingNoTakeFallsBackAndNamingOneIsKept)
{
    ASSERT_TRUE(Open(WriteFile("jump", {{"walk", nullptr, "", 0.0}, {"run", nullptr, "", 0.0}})));
    EXPECT_EQ(settings->GetStringProp(kZev5TakeTestCurrentOption, "?"), ZevString("walk"));
    // WriteFile writes to the same path each time, so the file is closed before it is written
    // again.
    ASSERT_TRUE(reader->FileClose());
    ASSERT_TRUE(Open(WriteFile("run", {{"walk", nullptr, "", 0.0}, {"run", nullptr, "", 0.0}})));
    EXPECT_EQ(settings->GetStringProp(kZev5TakeTestCurrentOption, "?"), ZevString("run"));
    ASSERT_TRUE(reader->FileClose());
    ASSERT_TRUE(Open(WriteFile("run", {})));
    EXPECT_EQ(settings->GetStringProp(kZev5TakeTestCurrentOption, "?"), ZevString(""));
}

TEST_F(Zev5TakesTest, DeselectedTakesAreNotRead)
{
    ASSERT_TRUE(Open(WriteFile(nullptr, {{"walk", nullptr, "", 1.0}})));
    (*reader->GetTakeInfo())[0]->mSelect = false;
    // The only take was deselected after opening, so Read still succeeds but makes no stack and
    // leaves no active stack name.
    ASSERT_TRUE(reader->Read(scene)) << status.GetErrorText();
    EXPECT_EQ(scene->GetSrcObjectCount<ZevAnimStack>(), 0);
    EXPECT_EQ(scene->ActiveAnimStackName.Get(), ZevString(""));
}

TEST_F(Zev5TakesTest, ATakeFileGivesTheSceneItsThumbnail)
{
    std::filesystem::create_directories(scratch.Sub("scene"));
    ASSERT_EQ(WriteZev5TestFile(scratch.Sub("scene/take.zev"), true, 5800,
                                [](ZevStreamFieldFile& file) {
                                    WriteZev5TakeTestContent(file, "", 1.0);
                                    file.FieldWriteBegin("Thumbnail");
                                    file.FieldWriteBlockBegin();
                                    file.FieldWriteNamedInt("Size", ZevThumbnail::e64x64);
                                    // Three values are enough here, since the test only reads back
                                    // the third one, 9.
                                    WriteZev5TestInts(file, "ImageData", {7, 8, 9});
                                    file.FieldWriteBlockEnd();
                                    file.FieldWriteEnd();
                                }),
              "");
    const std::string path = scratch.Sub("scene/file.zev");
    ASSERT_EQ(WriteZev5TestFile(path, true, 5800,
                                [](ZevStreamFieldFile& file) {
                                    WriteZev5TestModel(file, "Cube", [](ZevStreamFieldFile&) {});
                                    file.FieldWriteBegin("SceneGenericPersistence");
                                    file.FieldWriteBlockBegin();
                                    // This scene info has a type but no thumbnail, so the
                                    // thumbnail found after Read must have come from take.zev.
                                    file.FieldWriteBegin("SceneInfo");
                                    file.FieldWriteString("SceneInfo::GlobalInfo");
                                    file.FieldWriteBlockBegin();
                                    file.FieldWriteNamedString("Type", "UserData");
                                    file.FieldWriteBlockEnd();
                                    file.FieldWriteEnd();
                                    file.FieldWriteBlockEnd();
                                    file.FieldWriteEnd();
                                    file.FieldWriteBegin("Takes");
                                    file.FieldWriteBlockBegin();
                                    file.FieldWriteBegin("Take");
                                    file.FieldWriteString("walk");
                                    file.FieldWriteBlockBegin();
                                    // The name is relative to the folder of file.zev. The block
                                    // holds nothing else, so the take's content can come only from
                                    // that file.
                                    file.FieldWriteNamedString("FileName", "take.zev");
                                    file.FieldWriteBlockEnd();
                                    file.FieldWriteEnd();
                                    file.FieldWriteBlockEnd();
                                    file.FieldWriteEnd();
                                }),
              "");
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(reader->Read(scene)) << status.GetErrorText();
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    ZevThumbnail* thumbnail = scene->GetDocumentInfo()->GetSceneThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetImageData()[2], 9);
}

TEST_F(Zev5TakesTest, ImportOffsetMovesTheTakeByItsType)
{
    // The last two values are the expected results in seconds, for a take that is written with
    // keys and local time starting at 10.
    struct Case {
        int type;
        double offset, firstKey, localStart;
    };
    // Type 1 shifts by the offset itself; type 0 moves the animation start
    // to the offset.
    const Case cases[] = {{1, 0.0, 10.0, 10.0}, {1, 3.0, 13.0, 13.0}, {0, 0.0, 0.0, 0.0}, {0, 5.0, 5.0, 5.0}};
    for (const Case& c : cases) {
        // The file is written and opened anew each round, so every case starts from 10 and not
        // from the result of the case before.
        ASSERT_TRUE(Open(WriteFile(nullptr, {{"walk", nullptr, "", 10.0}})));
        ZevTakeInfo* take = ListedTake("walk");
        // The offset is set between Open and Read because Read is what applies it.
        take->mImportOffsetType = c.type;
        take->mImportOffset = Zev5TakeTestSeconds(c.offset);
        ASSERT_TRUE(reader->Read(scene)) << status.GetErrorText();
        EXPECT_NEAR(FirstKeySeconds("walk"), c.firstKey, 1e-6) << c.type << " " << c.offset;
        const ZevTakeInfo* stored = scene->GetTakeInfo(ZevString("walk"));
        ASSERT_NE(stored, nullptr);
        // The take info stored in the scene must move together with the keys.
        EXPECT_NEAR(static_cast<double>(stored->mLocalTimeSpan.GetStart().Get()) / ZevTime::kTicksPerSecond,
                    c.localStart, 1e-6);
        // The stop moves by the same amount as the start, so the length stays 2 seconds: 10 to 12
        // becomes 13 to 15 for type 1 with offset 3.
        EXPECT_NEAR(static_cast<double>(stored->mLocalTimeSpan.GetStop().Get()) / ZevTime::kTicksPerSecond,
                    c.localStart + 2.0, 1e-6);
        ASSERT_TRUE(reader->FileClose());
    }
}

TEST_F(Zev5TakesTest, TakeFilesBesideTheFileAreReadAndOthersCountAsMissing)
{
    // The take files start at 7 and 9 and the blocks at 1 to 4, so the first key time alone shows
    // where each take was read from.
    WriteTakeFile("scene/inside.zev", "from take file", 7.0);
    WriteTakeFile("outside.zev", "from outside", 9.0);
    const std::string absolute = scratch.Sub("outside.zev");
    // Proves the outside file exists, so the fallback for "climbing" and "absolute" comes from
    // where the file lies and not from a file that can't be found.
    ASSERT_TRUE(std::filesystem::is_regular_file(absolute));
    // "../outside.zev" and the absolute path lead to the same existing file, one folder above
    // file.zev. Only "inside.zev" names a file in the folder itself.
    ASSERT_TRUE(Open(WriteFile(nullptr, {{"inside", "inside.zev", "from block", 1.0},
                                         {"missing", "missing.tak", "from block", 2.0},
                                         {"climbing", "../outside.zev", "from block", 3.0},
                                         {"absolute", absolute.c_str(), "from block", 4.0}})))
        << status.GetErrorText();
    // The take file is already used at opening: its description replaces the one in the block
    // before Read is called.
    EXPECT_EQ(ListedTake("inside")->mDescription, ZevString("from take file"));
    // A take whose file is not used is still listed, with the description from its own block.
    for (const char* name : {"missing", "climbing", "absolute"})
        EXPECT_EQ(ListedTake(name)->mDescription, ZevString("from block")) << name;

    ASSERT_TRUE(reader->Read(scene)) << status.GetErrorText();
    EXPECT_DOUBLE_EQ(FirstKeySeconds("inside"), 7.0);
    // The three fallback takes also get their curves from their blocks, so a take file that isn't
    // used costs no animation and doesn't make Read fail.
    EXPECT_DOUBLE_EQ(FirstKeySeconds("missing"), 2.0);
    EXPECT_DOUBLE_EQ(FirstKeySeconds("climbing"), 3.0);
    EXPECT_DOUBLE_EQ(FirstKeySeconds("absolute"), 4.0);
}

} // namespace
