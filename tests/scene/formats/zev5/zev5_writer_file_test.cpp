/*
 * Builds small scenes, writes them with the ZEV 5 writer and checks the file, the scene left
 * behind or the error text. The usual path is that SceneNode, Take or TriangleAndQuad fill the
 * scene, WriteFile writes it and reports through lastStatus, Dump turns the file into text and
 * SectionOf cuts out one part of it. In a binary file section 0 holds the scene and section 1 the
 * summary; an ASCII file has only section 0. Two tests call the writer's pre- and postprocessing
 * directly, without a file. The last test makes the write fail and checks that the earlier file
 * survives.
 */
#include "zev5_writer_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_take_info.h"

#include "tests/support/file_size_limit.h"
#include "tests/support/unprivileged_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

class Zev5WriterFileTest : public Zev5WriterTest {
protected:
    ZevMesh* TriangleAndQuad(const char* nodeName) { return Zev5WriterTriangleAndQuad(*scene, *SceneNode(nodeName)); }

    // Makes an animation stack with one layer connected to it. The layer is needed for the take to
    // be written, since a stack without one is skipped. The layer is returned because curves are
    // attached to it and not to the stack.
    ZevAnimLayer* Take(const char* name)
    {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, name);
        ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
        stack->ConnectMember(layer);
        return layer;
    }

    // Cuts the text from "section N:" up to the next section's heading, or to the end for the last
    // section. The colon keeps section 1 from matching section 10. A missing section gives an
    // empty string, in which a check that something is absent also passes, so pair such checks
    // with one that expects text.
    static std::string SectionOf(const std::string& dump, int index)
    {
        const std::string head = "section " + std::to_string(index) + ":";
        const size_t start = dump.find(head);
        if (start == std::string::npos)
            return std::string();
        const size_t end = dump.find("section " + std::to_string(index + 1) + ":", start);
        return dump.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    ScratchDir dir;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Zev5WriterFileTest, BinaryFileCarriesTheMeshTheVersionAndASummary)
{
    TriangleAndQuad("tri");
    // A take named "Default" is added only to show that it is left out, both from the scene
    // section and from the summary.
    Take("Default");
    Take("my take");
    const std::string path = dir.File("scene.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    const std::string dump = Dump(path);

    EXPECT_TRUE(Contains(dump, "version: 5800")) << dump;
    const std::string main = SectionOf(dump, 0);
    // The triangle is 0 1 2 and the quad 1 3 4 2. The last point of each is stored as -(2) - 1 =
    // -3, which marks the end of the polygon.
    EXPECT_TRUE(Contains(main, "PolygonVertexIndex: 0 1 -3 1 3 4 -3")) << main;
    EXPECT_TRUE(Contains(main, "Model: \"Model::tri\"")) << main;
    EXPECT_TRUE(Contains(main, "Take: \"my take\"")) << main;
    EXPECT_TRUE(Contains(main, "FileName: \"my_take.tak\"")) << main;
    EXPECT_FALSE(Contains(main, "Take: \"Default\"")) << main;

    const std::string summary = SectionOf(dump, 1);
    ASSERT_TRUE(Contains(summary, "Summary: {")) << dump;
    EXPECT_TRUE(Contains(summary, "Character: 0")) << summary;
    EXPECT_TRUE(Contains(summary, "Constraint: 0")) << summary;
    // One node was made and one is counted, so the scene's root node is not included.
    EXPECT_TRUE(Contains(summary, "Model: 1")) << summary;
    EXPECT_TRUE(Contains(summary, "Take: \"my take\"")) << summary;
    EXPECT_FALSE(Contains(summary, "Take: \"Default\"")) << summary;
    EXPECT_TRUE(Contains(summary, "PasswordProtection: 0")) << summary;
}

TEST_F(Zev5WriterFileTest, TakeFileNamesTurnBlanksIntoUnderscores)
{
    // The name holds a tab as well as spaces. Each of them becomes one underscore in the file
    // name.
    Take("walk\tand run fast");
    const std::string path = dir.File("takes.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    EXPECT_TRUE(Contains(Dump(path), "FileName: \"walk_and_run_fast.tak\""));
    // The write stored the take information with the computed span.
    const ZevTakeInfo* take = scene->GetTakeInfo(ZevString("walk\tand run fast"));
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->mLocalTimeSpan.GetStart().Get(), 0);
    // The take has no keys to give it a length, so the computed span runs from 0 to one second.
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), ZevTime::kTicksPerSecond);
}

TEST_F(Zev5WriterFileTest, AsciiFileHasOneSectionAndNoSummary)
{
    TriangleAndQuad("tri");
    const std::string path = dir.File("scene.zev");
    // Mode 0 asks for the ASCII form; calls without the argument write binary.
    ASSERT_TRUE(WriteFile(path, 0)) << lastStatus.GetErrorText();
    const std::string dump = Dump(path);
    EXPECT_TRUE(Contains(dump, "form: ASCII")) << dump.substr(0, 200);
    // The same indices as in the binary file, but the dump shows each ASCII value in quotes.
    EXPECT_TRUE(Contains(dump, "PolygonVertexIndex: \"0\" \"1\" \"-3\" \"1\" \"3\" \"4\" \"-3\""));
    EXPECT_FALSE(Contains(dump, "section 1:"));
    EXPECT_FALSE(Contains(dump, "Summary"));
}

TEST_F(Zev5WriterFileTest, TemplateMarkerCountsOnlyAsAWholeNameAfterANameSpace)
{
    struct Case {
        const char* name;
        bool isTemplate;
    };
    // In the first case the marker is the whole name once "ns:" is taken off. In the second it is
    // only the start of a longer name and does not count. The third is the bare marker without a
    // namespace.
    for (const Case& c : {Case{"ns:~zevexport~", true}, Case{"~zevexport~x", false}, Case{"~zevexport~", true}}) {
        SCOPED_TRACE(c.name);
        ZevNode* node = SceneNode(c.name);
        const std::string path = dir.File("template.zev");
        ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
        const std::string summary = SectionOf(Dump(path), 1);
        EXPECT_TRUE(Contains(summary, c.isTemplate ? "Template: 1" : "Template: 0")) << summary;
        // The write also records its finding in the settings. The default passed here is the
        // opposite of what is expected, so a property that was never set fails the check instead
        // of passing by luck.
        EXPECT_EQ(settings->GetBoolProp("Export|AdvOptGrp|Zev|Template", !c.isTemplate), c.isTemplate);
        // The scene is used again for the next case. A marker node left in it would make that case
        // a template too.
        node->Destroy();
    }
}

TEST_F(Zev5WriterFileTest, PasswordProtectionNeedsANonEmptyPassword)
{
    // Protection is switched on but no password is set yet, so the file has to come out
    // unprotected.
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Password_Enable", true);
    const std::string path = dir.File("open.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    EXPECT_TRUE(Contains(SectionOf(Dump(path), 1), "PasswordProtection: 0"));

    settings->SetStringProp("Export|AdvOptGrp|Zev|Password", "secret");
    const std::string locked = dir.File("locked.zev");
    ASSERT_TRUE(WriteFile(locked)) << lastStatus.GetErrorText();
    // Opened with the field file class directly, since that is what answers whether the file is
    // protected and whether a password fits.
    ZevStreamFieldFile file;
    ASSERT_TRUE(file.OpenFile(locked.c_str()));
    EXPECT_TRUE(file.IsPasswordProtected());
    EXPECT_TRUE(file.CheckPassword("secret"));
    file.Close();
}

TEST_F(Zev5WriterFileTest, ModelOptionOffWritesANullAttributeOfSize100)
{
    TriangleAndQuad("tri");
    SetOption("Model", false);
    const std::string path = dir.File("nomodel.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    const std::string main = SectionOf(Dump(path), 0);
    // The node is still written, but its mesh is replaced by a Null attribute.
    EXPECT_FALSE(Contains(main, "PolygonVertexIndex")) << main;
    EXPECT_TRUE(Contains(main, "TypeFlags: \"Null\"")) << main;
    EXPECT_TRUE(Contains(main, "Size: 100")) << main;
}

TEST_F(Zev5WriterFileTest, ShininessIsStoredInPercentAndTheSceneKeepsItsValue)
{
    ZevAnimLayer* layer = Take("lit");
    ZevSurfacePhong* material = ZevSurfacePhong::Create(scene, "shiny");
    ZevAnimCurveNode* curveNode = material->Shininess.GetCurveNode(layer, true);
    ASSERT_NE(curveNode, nullptr);
    ZevAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), 0u);
    ASSERT_NE(curve, nullptr);
    curve->KeyModifyBegin();
    const int key = curve->KeyAdd(ZevTime(0));
    // A key of 0.2 has to appear in the file as 0.2 * 100 = 20.
    curve->KeySetValue(key, 0.2f);
    curve->KeyModifyEnd();

    const std::string path = dir.File("shiny.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    const std::string main = SectionOf(Dump(path), 0);
    // The search starts at the take, so that it finds the material's animation there and not an
    // entry for the same material earlier in the file. If the take is missing, the inner find
    // returns npos, the outer one then finds nothing either, and the assert reports it.
    const size_t material_block = main.find("Material: \"Material::shiny\"", main.find("Take: \"lit\""));
    ASSERT_NE(material_block, std::string::npos) << main;
    // Time 0, value 20. The blank after 20 keeps a value such as 200 from matching.
    EXPECT_TRUE(Contains(main.substr(material_block), "Key: 0 20 ")) << main.substr(material_block, 3000);
    // The conversion to percent must not stay in the scene: after the write the curve still holds
    // 0.2.
    EXPECT_FLOAT_EQ(curve->KeyGetValue(0), 0.2f);
}

// Default channels come from curve nodes made for the write on the current
// layer; the scene is left without them.
TEST_F(Zev5WriterFileTest, DefaultChannelsHoldTheTransformAndLeaveNoCurveNodes)
{
    Take("current");
    ZevNode* node = SceneNode("moved");
    // Only Z differs from 0, so the value found under "Z" below cannot come from another axis.
    node->LclTranslation.Set(ZevDouble3(0, 0, 2));
    const std::string path = dir.File("defaults.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    // Passing false asks for the curve node without creating one, so the check does not bring
    // about what it looks for.
    EXPECT_EQ(node->LclTranslation.GetCurveNode(false), nullptr);
    EXPECT_FALSE(node->LclTranslation.GetFlag(ZevPropertyFlags::kAnimated));
    const std::string main = SectionOf(Dump(path), 0);
    const size_t model = main.find("Model: \"Model::moved\"");
    ASSERT_NE(model, std::string::npos);
    // The text is cut at the rotation channel. Rotation and scaling have X and Z channels too, and
    // those must not satisfy the checks on translation.
    const std::string block = main.substr(model, main.find("Channel: \"R\"", model) - model);
    // The line break and the indent are part of the match: X has to be the first channel directly
    // inside T.
    EXPECT_TRUE(Contains(block, "Channel: \"T\" {\n      Channel: \"X\" {\n        Default: 0")) << block;
    EXPECT_TRUE(Contains(block, "Channel: \"Z\" {\n        Default: 2")) << block;
    // A translation default of (0, 0, 2) writes only "TZDefault" when limits
    // are not automatic; automatic limits write none.
    EXPECT_FALSE(Contains(block, "TXDefault"));
}

TEST_F(Zev5WriterFileTest, StackWithoutLayerIsSkippedWithItsBlocksClosed)
{
    // Made directly and not through Take, which would connect a layer. It comes before "full", so
    // a block left open by the skipped stack would upset everything written after it.
    ZevAnimStack::Create(scene, "empty");
    Take("full");
    SceneNode("n");
    const std::string path = dir.File("stacks.zev");
    ASSERT_TRUE(WriteFile(path)) << lastStatus.GetErrorText();
    const std::string main = SectionOf(Dump(path), 0);
    EXPECT_FALSE(Contains(main, "Take: \"empty\""));
    EXPECT_TRUE(Contains(main, "Take: \"full\""));
    // Everything after the takes is still there.
    EXPECT_TRUE(Contains(main, "RendererSetting: {"));
}

TEST_F(Zev5WriterFileTest, PreprocessingActsOnlyForTheLegacyVersionName)
{
    ZevNode* node = SceneNode("n");
    Take("t");
    Zev5SceneWriter writer(*manager, exporter, 0, lastStatus);
    writer.SetFileExportVersion(ZevString("ZEV201900"));
    // PreprocessScene returns false for both version names, so its result says nothing about
    // whether it did any work. The curve nodes and the result of PostprocessScene show that.
    EXPECT_FALSE(writer.PreprocessScene(*scene));
    EXPECT_EQ(node->LclTranslation.GetCurveNode(false), nullptr);
    EXPECT_FALSE(writer.PostprocessScene(*scene));

    writer.SetFileExportVersion(ZevString("ZEV53_RM55"));
    EXPECT_FALSE(writer.PreprocessScene(*scene));
    // With the legacy name the curve nodes exist after preprocessing, although no take in this
    // scene animates the node.
    EXPECT_NE(node->LclTranslation.GetCurveNode(false), nullptr);
    EXPECT_NE(node->LclScaling.GetCurveNode(false), nullptr);
    // Starts at -1 so that the expected 0 can only come from GetPivotState.
    int state = -1;
    node->GetPivotState(1, state);
    EXPECT_EQ(state, 0);
    EXPECT_TRUE(writer.PostprocessScene(*scene));
}

TEST_F(Zev5WriterFileTest, LegacyPreprocessingMakesNamesUniqueAndTakesNamespaces)
{
    ZevNode* first = SceneNode("Box");
    ZevNode* second = SceneNode("Box");
    ZevNode* spaced = SceneNode("rig:Hand");
    Zev5SceneWriter writer(*manager, exporter, 0, lastStatus);
    writer.SetFileExportVersion(ZevString("ZEV201900"));
    writer.PreprocessScene(*scene);
    // With another version name the two nodes may go on sharing the name "Box".
    EXPECT_STREQ(second->GetName(), "Box");

    writer.SetFileExportVersion(ZevString("ZEV53_RM55"));
    writer.PreprocessScene(*scene);
    EXPECT_STREQ(first->GetName(), "Box");
    // The first node keeps its name and only the later one gets a suffix: "Box" becomes
    // "Box_ncl1_1".
    EXPECT_STREQ(second->GetName(), "Box_ncl1_1");
    // The part of "rig:Hand" before the colon is stored as the node's namespace.
    EXPECT_STREQ(spaced->GetNameSpace().Buffer(), "rig");
}

} // namespace

namespace {

// A write the file system stops is told in the one form every writer tells
// it in, "cannot write <file>: <reason>", the reason the system's, binary
// and ASCII alike, and the file there before stays whole with nothing
// beside it: a file that grows past what may be written (a full disk
// alike), a folder no one may write in.
TEST_F(Zev5WriterFileTest, AWriteTheFileSystemStopsIsSaidInTheOneFormAndLeavesTheOldFile)
{
    TriangleAndQuad("tri");
    const std::string folder = dir.File("out");
    std::filesystem::create_directory(folder);
    // The write into the locked folder runs as another user, who must be able to pass through the
    // scratch folder. Otherwise the refusal could come from there and not from the folder under
    // test.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    const std::string path = folder + "/scene.zev";
    for (const int mode : {1, 0}) {
        for (const bool locked : {false, true}) {
            SCOPED_TRACE(std::string(mode == 1 ? "binary, " : "ascii, ") + (locked ? "folder locked" : "stops short"));
            {
                // The old file is put back before each of the four runs. The inner scope closes
                // the stream, so its text is on disk before the writer starts.
                std::ofstream old(path, std::ios::binary);
                old << "old zev";
            }
            // Drops the error of the previous run, so the text checked below belongs to this one.
            lastStatus.Clear();
            std::string said;
            if (!locked) {
                // The limit is smaller than the file this scene needs in either form, so the write
                // starts and then breaks off with EFBIG.
                test_support::FileSizeLimit limit(512);
                ASSERT_TRUE(limit.IsSet());
                EXPECT_FALSE(WriteFile(path, mode));
                said = lastStatus.GetErrorText();
            } else {
                std::filesystem::permissions(folder, std::filesystem::perms(0555));
                // The superuser is not held back by permission bits, so the write has to run in a
                // child as another user. The child's lastStatus is not visible here, which is why
                // the lambda returns the error text. A write that succeeds returns "written" and
                // fails the comparison below.
                const std::optional<std::string> text = test_support::RunUnprivileged(
                    [&] { return WriteFile(path, mode) ? std::string("written") : std::string(lastStatus.GetErrorText()); });
                // Write permission comes back before the assert. If the assert ends the test, the
                // folder can still be emptied and removed.
                std::filesystem::permissions(folder, std::filesystem::perms(0755));
                ASSERT_TRUE(text.has_value()) << "no child could run as another user";
                said = *text;
            }
            // A locked folder is named in the reason, giving "cannot write <path>: folder
            // <folder>: " and the system's text for EACCES. A write that stops short has only the
            // system's text for EFBIG.
            const std::string reason = locked ? "folder " + folder + ": " + std::strerror(EACCES) : std::strerror(EFBIG);
            EXPECT_EQ(said, "cannot write " + path + ": " + reason);
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old zev");
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                left.push_back(entry.path().filename().string());
            // The old file must be the only entry left, so a partly written or temporary file
            // beside it fails the test.
            EXPECT_EQ(left, std::vector<std::string>{"scene.zev"});
        }
    }
}

} // namespace
