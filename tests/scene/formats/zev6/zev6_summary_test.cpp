// The Summary a ZEV 6 write appends, read back through the reader's
// routines, and the reader's open-time options and statistics.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/core/zev_name_count_list.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"

#include <map>
#include <string>

namespace {

// Turns the reader's statistics into a map keyed by name, so a test can compare the whole set at
// once whatever order the list has. If a name were listed twice, the later count would overwrite
// the earlier one.
std::map<std::string, int> Zev6StatisticsOf(Zev6FileReader& reader)
{
    std::map<std::string, int> items;
    ZevNameCountList list;
    reader.GetStatistics(&list);
    for (int i = 0; i < list.GetCount(); ++i) {
        ZevString name;
        int count = 0;
        list.GetAt(i, name, count);
        items[name.Buffer()] = count;
    }
    return items;
}

} // namespace

// The option helpers read the same settings object that the tests pass to SetIOSettings, which is
// where the reader leaves what it learns from a file.
class Zev6SummaryTest : public Zev6Test {
protected:
    // The fallback of -1 cannot be a real count, so an expected 0 shows that the reader stored a
    // value.
    int ImportInt(const char* name) { return Zev7OptionInt(settings, name, -1); }
    // Falls back to false, so a true result proves the option was stored, while a false one may
    // also mean it is absent.
    bool ImportBool(const char* name) { return Zev7OptionBool(settings, name, false); }

    // A file holding a Definitions block with a "Video" count of 3 and a
    // Summary whose "Media" count is 2 and "Model" count 4.
    void WriteCraftedStatisticsFile(const std::string& name)
    {
        // Written field by field instead of from a scene, so the counts can be chosen freely and
        // the two blocks can disagree.
        ZevStreamFieldFile file(false, &writeStatus);
        ASSERT_TRUE(CreateFieldFile(file, name, true));
        file.FieldWriteBegin("Definitions");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Version", 100);
        // The type name is the field's value and its count sits in the nested block, so a reader
        // needs both levels to get "Video" and 3.
        file.FieldWriteBegin("ObjectType");
        file.FieldWriteString("Video");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Count", 3);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        // The Definitions belong to the main section, which is closed before the extra section for
        // the Summary is created.
        file.CloseSection();
        ASSERT_TRUE(file.CreateExtraSection(false));
        file.FieldWriteBegin("Summary");
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("ContentCount");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Model", 4);
        file.FieldWriteNamedInt("Media", 2);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.CloseSection();
        ASSERT_TRUE(file.Close());
    }
};

TEST_F(Zev6SummaryTest, SummaryAndOptionsReadBackAsWritten)
{
    ZevNode* a = SceneNode("a");
    SceneNode("b", a);
    // The ~zevexport~ name, here behind a namespace prefix, is what makes the file a template. The
    // node still counts as a model, so with "a" and its child "b" the Summary gives 3.
    SceneNode("ns:~zevexport~");
    settings->SetStringProp("Export|AdvOptGrp|Zev|Password", "secret");
    // A password is present but switched off, so the Summary must come back without protection.
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Password_Enable", false);
    ASSERT_EQ(WriteFile(scene, "summary.zev"), "");
    // The test never sets this option itself: the write has stored it in the export settings.
    EXPECT_TRUE(Zev7OptionBool(settings, "Export|AdvOptGrp|Zev|Template", false));

    // Passing false leaves the main section unopened, so ReadSummary has to open and close the
    // section it needs.
    auto file = OpenWritten("summary.zev", false);
    ASSERT_NE(file, nullptr);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(file.get());
    ASSERT_TRUE(reader.ReadSummary());
    EXPECT_TRUE(ImportBool("Import|AdvOptGrp|FileFormat|Zev|Template"));
    EXPECT_FALSE(ImportBool("Import|AdvOptGrp|FileFormat|Zev|Password_Enable"));
    EXPECT_EQ(ImportInt("Import|AdvOptGrp|FileFormat|Zev|Model_Count"), 3);
    EXPECT_EQ(ImportInt("Import|AdvOptGrp|FileFormat|Zev|Device_Count"), 0);
    EXPECT_EQ(ImportInt("Import|AdvOptGrp|FileFormat|Zev|Media_Count"), 0);
    // Without protection in the Summary, an arbitrary password is accepted.
    EXPECT_FALSE(reader.CheckPassword("anything") == false);
    // An index of -1 means that no section is open, so reading the Summary leaves the file as it
    // was found.
    EXPECT_EQ(file->GetCurrentSectionIndex(), -1);
}

TEST_F(Zev6SummaryTest, TheSummarysSceneInformationBecomesTheReadersOwn)
{
    ZevDocumentInfo* info = ZevDocumentInfo::Create(manager, "info");
    info->mTitle = "Summary title";
    scene->SetDocumentInfo(info);
    ASSERT_EQ(WriteFile(scene, "summary_info.zev"), "");

    auto file = OpenWritten("summary_info.zev", false);
    ASSERT_NE(file, nullptr);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(file.get());
    // The reader starts without a record, so the title checked below can come only from the
    // Summary.
    EXPECT_EQ(reader.GetSceneInfo(), nullptr);
    ASSERT_TRUE(reader.ReadSummary());
    ASSERT_NE(reader.GetSceneInfo(), nullptr);
    EXPECT_STREQ(reader.GetSceneInfo()->mTitle.Buffer(), "Summary title");
    // A second read replaces the first record.
    ZevDocumentInfo* first = reader.GetSceneInfo();
    ASSERT_TRUE(reader.ReadSummary());
    ASSERT_NE(reader.GetSceneInfo(), nullptr);
    EXPECT_NE(reader.GetSceneInfo(), first);
}

TEST_F(Zev6SummaryTest, ThePasswordOptionsSetTheSummarysProtection)
{
    settings->SetStringProp("Export|AdvOptGrp|Zev|Password", "");
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Password_Enable", true);
    ASSERT_EQ(WriteFile(scene, "open.zev"), "");
    auto file = OpenWritten("open.zev", false);
    ASSERT_NE(file, nullptr);
    // The extra section is opened by hand to look at the stored fields themselves, not at the
    // options a reader would derive from them.
    ASSERT_TRUE(file->OpenExtraSection(0));
    ASSERT_TRUE(Zev6EnterField(*file, "Summary"));
    // Each fallback differs from the expected value (0 against 101, true against false), so a
    // missing field fails the check.
    EXPECT_EQ(file->FieldReadNamedInt("Version", 0), 101);
    EXPECT_FALSE(file->FieldReadNamedBool("PasswordProtection", true));
    EXPECT_FALSE(file->FieldReadNamedBool("Template", true));
}

TEST_F(Zev6SummaryTest, MainSectionOptionsCountModelsAndFindTheTemplateMarker)
{
    ZevStreamFieldFile file(false, &writeStatus);
    ASSERT_TRUE(CreateFieldFile(file, "models.zev", false));
    // These records stand directly in the main section and there is no Summary, so the model count
    // has to come from scanning them. The marker is found behind both "Model::" and a namespace.
    for (const char* name : {"Model::a", "Model::ns:~zevexport~", "Model::c"}) {
        file.FieldWriteBegin("Model");
        file.FieldWriteString(name);
        file.FieldWriteEnd();
    }
    file.FieldWriteNamedInt("Device", 1);
    file.CloseSection();
    ASSERT_TRUE(file.Close());
    auto read = OpenWritten("models.zev");
    ASSERT_NE(read, nullptr);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(read.get());
    reader.ReadOptions();
    EXPECT_EQ(ImportInt("Import|AdvOptGrp|FileFormat|Zev|Model_Count"), 3);
    EXPECT_EQ(ImportInt("Import|AdvOptGrp|FileFormat|Zev|Device_Count"), 1);
    EXPECT_TRUE(ImportBool("Import|AdvOptGrp|FileFormat|Zev|Template"));
    // The scan must not use up the records it counted: a "Model" can still be begun afterwards, as
    // the import proper needs.
    EXPECT_TRUE(read->FieldReadBegin("Model"));
}

TEST_F(Zev6SummaryTest, StatisticsKeepVideoAndGainNoMediaItem)
{
    WriteCraftedStatisticsFile("stats.zev");
    auto file = OpenWritten("stats.zev", false);
    ASSERT_NE(file, nullptr);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(file.get());
    reader.CollectStatistics();
    const std::map<std::string, int> items = Zev6StatisticsOf(reader);
    // "Video" comes from the Definitions and "Model" from the Summary, while the Summary's "Media"
    // count of 2 must not appear. Comparing whole maps also catches an unexpected extra item.
    EXPECT_EQ(items, (std::map<std::string, int>{{"Video", 3}, {"Model", 4}}));
}

TEST_F(Zev6SummaryTest, TheReaderNeverWritesIntoAFileItReads)
{
    // A file written with these arguments gives ReadSummary nothing to read, which is the case
    // where a reader might want to add a Summary.
    ASSERT_EQ(WriteFile(scene, "kept.zev", "ZEV201000", 0), "");
    const std::string before = test_support::ReadFileBytes(Path("kept.zev"));
    {
        // The inner scope ends the reader and the file before the bytes are compared, so a delayed
        // write would show up too.
        auto file = OpenWritten("kept.zev", false);
        ASSERT_NE(file, nullptr);
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        reader.SetIOSettings(settings);
        reader.AttachFieldFile(file.get());
        EXPECT_FALSE(reader.ReadSummary());
        // Called on purpose on a file opened for reading, where it must change nothing.
        reader.WriteSummary();
        file->Close();
    }
    EXPECT_EQ(test_support::ReadFileBytes(Path("kept.zev")), before);
}

TEST_F(Zev6SummaryTest, GlobalSettingsArePeekedFromTheObjectsBlock)
{
    ZevStreamFieldFile file(false, &writeStatus);
    ASSERT_TRUE(CreateFieldFile(file, "settings.zev", false));
    file.FieldWriteBegin("Objects");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("GlobalSettings");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 1000);
    file.FieldWriteBegin("Properties60");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Property");
    file.FieldWriteString("TimeMode");
    file.FieldWriteString("enum");
    file.FieldWriteString("");
    // The value comes fourth in the record, after three strings, so a reader that stops early does
    // not get the 10.
    file.FieldWriteInt(10);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.CloseSection();
    ASSERT_TRUE(file.Close());
    auto read = OpenWritten("settings.zev", false);
    ASSERT_NE(read, nullptr);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.AttachFieldFile(read.get());
    // Works without import settings and with no section open: it finds the section itself, keeps
    // the time mode in the reader and closes the section again.
    reader.PeekGlobalSettings();
    EXPECT_EQ(reader.GetOpenTimeTimeMode(), 10);
    EXPECT_EQ(read->GetCurrentSectionIndex(), -1);
}
