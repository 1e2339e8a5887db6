/*
 * Checks saving settings to XML preset files and loading them back, along with the XML helpers and
 * the lookup of the documents folder. Most tests fill one settings object, write it to a scratch
 * folder and read the file into a second one that has declared the same options. That declaration
 * is needed because reading matches elements by name, from the root down, against options that
 * exist, and skips the rest. The last two tests change the numeric locale and environment
 * variables, which belong to the whole process, so they put the earlier state back.
 */
#include "io_settings_world.h"

#include "tests/scene/core/scratch_folder.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

using IOSettingsPresets = IOSettingsWorld;

// The two PresetTest paths exist only after DeclarePresetTestOptions has run on the settings in
// question. The merge mode and animation options are there from the start.
constexpr char kScalePath[] = "Import|PresetTest|Scale";
constexpr char kFolderPath[] = "Import|PresetTest|Folder";
constexpr char kMergeModePresetPath[] = "Import|IncludeGrp|MergeMode";
constexpr char kAnimationPath[] = "Import|IncludeGrp|Animation";

// A preset document as a user might write it, with the root element given.
std::string PresetDocument(const std::string& body)
{
    // IOSRoot has to equal the root name of the settings that read the document, or nothing in the
    // body would apply.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<IOSRoot>" + body + "</IOSRoot>\n";
}

// Savable options of each kind under "Import|PresetTest".
void DeclarePresetTestOptions(ZevIOSettings& settings)
{
    // Call this on the writer and the reader alike. Scale starts at 1.0, which the tests use as
    // the sign that a preset did not apply.
    const ZevProperty group =
        settings.AddSubGroup(settings.GetProperty("Import"), "PresetTest", ZevGetDataTypeFromName("KString"), "Test");
    const double scale = 1.0;
    settings.AddOption(group, "Scale", ZevGetDataTypeFromName("Number"), "Scale", &scale);
    // The initial value is passed by address with its type named separately, so a KString option
    // needs a ZevString here, not a plain char pointer.
    const ZevString folder("");
    settings.AddOption(group, "Folder", ZevGetDataTypeFromName("KString"), "Folder", &folder);
}

// Declares an integer option without limits under Import, for limit tests.
ZevProperty AddUnlimitedInteger(ZevIOSettings& settings)
{
    // The variable must be an int to suit the "Integer" type. The 5 differs from the values the
    // presets carry, so a value that was not read stands out.
    const int value = 5;
    return settings.AddOption(settings.GetProperty("Import"), "Count", ZevGetDataTypeFromName("Integer"), "Count",
                              &value);
}

TEST_F(IOSettingsPresets, WrittenTreesReadBackIntoFreshSettings)
{
    ScratchFolder folder;
    const std::string path = (folder.Path() / "all.xml").string();
    ZevIOSettings* source = MakeSettings();
    ASSERT_NE(source, nullptr);
    DeclarePresetTestOptions(*source);
    // Seven significant digits are more than the usual six of a "%g" print, so a writer that
    // rounds that way would fail the comparison after reading.
    ASSERT_TRUE(source->SetDoubleProp(kScalePath, 0.1234567));
    ASSERT_TRUE(source->SetBoolProp(kAnimationPath, false));
    source->SetStringProp(kFolderPath, "media & <more>");
    ASSERT_TRUE(source->SelectEnumIndex(kMergeModePresetPath, 2));
    // Adds a fourth item at index 3 that the reader does not have, to show that reading extends
    // the item list.
    source->GetProperty(kMergeModePresetPath).AddEnumValue("Replace");
    ASSERT_TRUE(source->SetOptionFlag(kScalePath, kZevIOFlagDisabled, true));
    source->SetOptionLabel(source->GetProperty(kScalePath), "Scale factor");
    ZevProperty count = AddUnlimitedInteger(*source);
    count.SetMinLimit(-3);
    count.SetMaxLimit(9);
    ASSERT_TRUE(source->SetIntProp("Import|Count", 7));
    // Not savable: left out, so the reader's own value stays.
    const double kept = 1.0;
    source->AddOption(source->GetProperty("Import"), "Secret", ZevGetDataTypeFromName("Number"), "Secret", &kept,
                      true, false);
    // Were this option written after all, the reader would end up with 99 instead of its own 1.
    ASSERT_TRUE(source->SetDoubleProp("Import|Secret", 99.0));
    ASSERT_TRUE(source->WritePresetFile(path.c_str()));

    const std::string text = ScratchFolder::ReadFile(path);
    EXPECT_NE(text.find("<IOSRoot"), std::string::npos) << text;
    EXPECT_NE(text.find("media &amp; &lt;more&gt;"), std::string::npos);
    EXPECT_EQ(text.find("Secret"), std::string::npos);

    // The reader gets the same options but not the limits, the disabled flag, the new label or the
    // extra enum item, so those must come from the file.
    ZevIOSettings* target = MakeSettings();
    DeclarePresetTestOptions(*target);
    AddUnlimitedInteger(*target);
    target->AddOption(target->GetProperty("Import"), "Secret", ZevGetDataTypeFromName("Number"), "Secret", &kept,
                      true, false);
    ASSERT_TRUE(target->ReadPresetFile(path.c_str()));
    EXPECT_DOUBLE_EQ(target->GetDoubleProp(kScalePath, 0.0), 0.1234567);
    EXPECT_FALSE(target->GetBoolProp(kAnimationPath, true));
    EXPECT_STREQ(target->GetStringProp(kFolderPath, "").Buffer(),
                 "media & <more>");
    EXPECT_EQ(target->GetEnumSelectedIndex(kMergeModePresetPath, -1), 2);
    EXPECT_EQ(target->FindEnumItem(kMergeModePresetPath, "Replace"), 3);
    EXPECT_TRUE(target->GetProperty(kScalePath).GetFlag(kZevIOFlagDisabled));
    EXPECT_STREQ(target->GetOptionInfo(target->GetProperty(kScalePath))->labels.GetStringAt(0), "Scale factor");
    EXPECT_EQ(target->GetIntProp("Import|Count", 0), 7);
    const ZevProperty readCount = target->GetProperty("Import|Count");
    // The value returned by GetMinLimit tells nothing by itself about whether a limit was set, so
    // that is asserted first.
    ASSERT_TRUE(readCount.HasMinLimit());
    EXPECT_DOUBLE_EQ(readCount.GetMinLimit(), -3.0);
    EXPECT_DOUBLE_EQ(readCount.GetMaxLimit(), 9.0);
    EXPECT_DOUBLE_EQ(target->GetDoubleProp("Import|Secret", 0.0), 1.0);
}

// A branch file has the chosen option as its top element, and on reading that element is looked up
// among the children of the settings root. "Import" is such a child, while "PresetTest" lies one
// level deeper and is not found.
TEST_F(IOSettingsPresets, BranchesApplyOnlyWhereTheirElementNamesAnOptionFromTheRoot)
{
    ScratchFolder folder;
    const std::string importPath = (folder.Path() / "import.xml").string();
    const std::string advancedPath = (folder.Path() / "advanced.xml").string();
    ZevIOSettings* source = MakeSettings();
    DeclarePresetTestOptions(*source);
    ASSERT_TRUE(source->SetDoubleProp(kScalePath, 3.5));
    ASSERT_TRUE(source->WriteOptionPresetFile(importPath.c_str(), "Import"));
    ASSERT_TRUE(source->WriteOptionPresetFile(advancedPath.c_str(), "Import|PresetTest"));
    // An unknown path fails before a file appears, so the caller has nothing to tidy up.
    EXPECT_FALSE(source->WriteOptionPresetFile((folder.Path() / "none.xml").c_str(), "Import|Nothing"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "none.xml"));
    const std::string branch = ScratchFolder::ReadFile(advancedPath);
    // Two characters for "?>" and one for the line break put the branch element straight after the
    // declaration, with no IOSRoot around it.
    EXPECT_EQ(branch.find("<PresetTest"), branch.find("?>") + 3) << branch;

    ZevIOSettings* target = MakeSettings();
    DeclarePresetTestOptions(*target);
    // Reading returns true although nothing matched: the result tells whether the file could be
    // read, not whether an option changed.
    EXPECT_TRUE(target->ReadPresetFile(advancedPath.c_str()));
    EXPECT_DOUBLE_EQ(target->GetDoubleProp(kScalePath, 0.0), 1.0) << "PresetTest is no child of the root";
    EXPECT_TRUE(target->ReadPresetFile(importPath.c_str()));
    EXPECT_DOUBLE_EQ(target->GetDoubleProp(kScalePath, 0.0), 3.5);

    // Settings of another name write their own name; nothing matches it.
    ZevIOSettings* other = MakeSettings("Other");
    DeclarePresetTestOptions(*other);
    const std::string otherPath = (folder.Path() / "other.xml").string();
    ASSERT_TRUE(other->SetDoubleProp(kScalePath, 7.0));
    ASSERT_TRUE(other->WritePresetFile(otherPath.c_str()));
    EXPECT_TRUE(target->ReadPresetFile(otherPath.c_str()));
    // Still 3.5 from the import file, not the 7.0 held by the file with the other root name.
    EXPECT_DOUBLE_EQ(target->GetDoubleProp(kScalePath, 0.0), 3.5);
}

TEST_F(IOSettingsPresets, AnUnselectedEnumIsWrittenWithoutItsIndexAndLeftAlone)
{
    ScratchFolder folder;
    const std::string path = (folder.Path() / "enum.xml").string();
    ZevIOSettings* source = MakeSettings();
    ASSERT_TRUE(source->SelectEnumIndex(kMergeModePresetPath, -1));
    ASSERT_TRUE(source->WriteOptionPresetFile(path.c_str(), "Import"));
    const std::string text = ScratchFolder::ReadFile(path);
    const size_t element = text.find("<MergeMode");
    ASSERT_NE(element, std::string::npos);
    // Cuts out the opening tag only, so that attributes of neighbouring elements cannot affect the
    // checks.
    const std::string line = text.substr(element, text.find('>', element) - element);
    // The leading space makes this match an attribute named just "v", not one whose name merely
    // ends in that letter.
    EXPECT_EQ(line.find(" v="), std::string::npos) << line;
    EXPECT_EQ(line.find("enumSelected"), std::string::npos) << line;
    EXPECT_NE(line.find("enumItem_2=\"Update animation\""), std::string::npos) << line;

    ZevIOSettings* target = MakeSettings();
    // The reader starts at 2, so a missing index wrongly read as -1 or 0 would be noticed.
    ASSERT_TRUE(target->SelectEnumIndex(kMergeModePresetPath, 2));
    ASSERT_TRUE(target->ReadPresetFile(path.c_str()));
    EXPECT_EQ(target->GetEnumSelectedIndex(kMergeModePresetPath, -5), 2);
}

TEST_F(IOSettingsPresets, HandWrittenPresetsApplyWhatMatchesAndIgnoreTheRest)
{
    ScratchFolder folder;
    const std::string path = (folder.Path() / "hand.xml").string();
    // Mixes unknown elements, a comment, malformed numbers, an option nobody declared and a gap in
    // the enum items. The read must still succeed and apply the parts that match.
    ScratchFolder::WriteFile(
        path, PresetDocument("<Unknown v=\"1\"><Deeper/></Unknown><!-- note -->"
                             "<Import><PresetTest UIH=\"true\">"
                             "<Scale dt=\"Number\" v=\"12abc\"/>"
                             "<NotThere dt=\"Number\" v=\"5\"/></PresetTest>"
                             "<Count dt=\"Integer\" v=\"x9\" min=\"-2\"/>"
                             "<IncludeGrp><MergeMode dt=\"Enum\" v=\"7\" enumSelected=\"update animation\" "
                             "enumItem_0=\"ADD\" enumItem_2=\"skipped\"/></IncludeGrp></Import>"));
    ZevIOSettings* settings = MakeSettings();
    DeclarePresetTestOptions(*settings);
    ZevProperty count = AddUnlimitedInteger(*settings);
    ASSERT_FALSE(count.HasMinLimit());
    // Hidden beforehand, so the cleared flag after the read shows that the UIH="true" attribute
    // was applied.
    settings->GetProperty("Import|PresetTest").ModifyFlag(kZevIOFlagHidden, true);

    ASSERT_TRUE(settings->ReadPresetFile(path.c_str()));
    EXPECT_FALSE(settings->GetProperty("Import|PresetTest").GetFlag(kZevIOFlagHidden));
    // Conversion stops at the first character that is not part of a number: "12abc" gives 12, and
    // "x9" gives 0 because it has no leading digits. The 0 replaces the option's starting 5.
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp(kScalePath, -1.0), 12.0);
    EXPECT_EQ(settings->GetIntProp("Import|Count", -1), 0) << "a bad number reads as 0";
    ASSERT_TRUE(count.HasMinLimit());
    // The file gives a minimum without a maximum, so one limit can be set on its own.
    EXPECT_DOUBLE_EQ(count.GetMinLimit(), -2.0);
    // "ADD" exists ignoring case; the items stop at the first gap; the
    // selected text must match exactly, so the index stays as read.
    EXPECT_EQ(settings->GetProperty(kMergeModePresetPath).GetEnumCount(), 3);
    // The list ends at index 2, yet the 7 is stored: reading does not check the index against the
    // items, so code using it must cope with one past the end.
    EXPECT_EQ(settings->GetEnumSelectedIndex(kMergeModePresetPath, -5), 7);
}

TEST_F(IOSettingsPresets, UnreadableFilesFailAndNothingOutsideTheFileIsRead)
{
    ScratchFolder folder;
    ZevIOSettings* settings = MakeSettings();
    DeclarePresetTestOptions(*settings);
    // A missing file, a null path and a document with unclosed elements are all reported as false.
    EXPECT_FALSE(settings->ReadPresetFile((folder.Path() / "missing.xml").c_str()));
    EXPECT_FALSE(settings->ReadPresetFile(nullptr));

    const std::string broken = (folder.Path() / "broken.xml").string();
    ScratchFolder::WriteFile(broken, "<IOSRoot><Import>");
    EXPECT_FALSE(settings->ReadPresetFile(broken.c_str()));

    // An external entity naming a local file: never loaded, never expanded.
    const std::string secret = (folder.Path() / "secret.txt").string();
    ScratchFolder::WriteFile(secret, "leaked");
    const std::string entity = (folder.Path() / "entity.xml").string();
    // Declares x as an external entity pointing at the other file and uses it in an attribute
    // value. XML does not allow external entities there, so a parser may reject the whole
    // document.
    ScratchFolder::WriteFile(entity, "<?xml version=\"1.0\"?>\n<!DOCTYPE IOSRoot [<!ENTITY x SYSTEM \"file://" +
                                         secret +
                                         "\">]>\n<IOSRoot><Import><PresetTest>"
                                         "<Folder dt=\"KString\" v=\"&x;\"/>"
                                         "</PresetTest></Import></IOSRoot>");
    // The result is not checked, since a refused file and one read without the text are both
    // acceptable. What counts is that "leaked" never reaches the option.
    settings->ReadPresetFile(entity.c_str());
    EXPECT_EQ(std::string(settings->GetStringProp(kFolderPath, "").Buffer())
                  .find("leaked"),
              std::string::npos);
}

TEST_F(IOSettingsPresets, NamesXmlCannotHoldAreRefused)
{
    ScratchFolder folder;
    ZevIOSettings* settings = MakeSettings();
    // The helpers work on plain libxml2 nodes, so this document is built by hand and belongs to
    // the test until xmlFreeDoc.
    xmlDoc* document = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    xmlNode* root = xmlNewDocNode(document, nullptr, reinterpret_cast<const xmlChar*>("root"), nullptr);
    xmlDocSetRootElement(document, root);
    // A space is not allowed in an XML name. The helpers return null and leave the tree without
    // the node, so a caller can detect the failure.
    EXPECT_EQ(ZevIOSettings::AddXmlChildElement(root, "two words", nullptr), nullptr);
    EXPECT_EQ(ZevIOSettings::AddXmlAttribute(root, "a b", "1"), nullptr);
    // The text is passed unescaped and has to come back with its ampersand intact.
    xmlNode* child = ZevIOSettings::AddXmlChildElement(root, "child", "text & more");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(ZevIOSettings::FindXmlChildElement(root, "child"), child);
    EXPECT_EQ(ZevIOSettings::FindXmlChildElement(root, "chi ld"), nullptr);
    ASSERT_NE(ZevIOSettings::AddXmlAttribute(child, "k", "v"), nullptr);
    // The returned string belongs to the caller and goes back through FreeXmlString. A missing
    // attribute gives null, which differs from an attribute with an empty value.
    ZevString* value = ZevIOSettings::GetXmlAttributeString(child, "k");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->Buffer(), "v");
    ZevIOSettings::FreeXmlString(value);
    EXPECT_EQ(ZevIOSettings::GetXmlAttributeString(child, "missing"), nullptr);
    ZevString* content = ZevIOSettings::GetXmlTextContent(child);
    ASSERT_NE(content, nullptr);
    EXPECT_STREQ(content->Buffer(), "text & more");
    ZevIOSettings::FreeXmlString(content);
    // The root has only an element below it and no text of its own; the text inside the child is
    // not gathered.
    EXPECT_EQ(ZevIOSettings::GetXmlTextContent(root), nullptr);
    // Frees the root, the child and its attribute too, so none of those pointers may be used
    // afterwards.
    xmlFreeDoc(document);

    // An option whose name is no XML name makes the save fail, not the file.
    const int value42 = 42;
    // The settings accept this name, which starts with a digit and contains a space. The trouble
    // only shows when saving, as XML allows neither.
    settings->AddOption(settings->GetProperty("Import"), "1 bad", ZevGetDataTypeFromName("Integer"), "Bad",
                        &value42);
    EXPECT_FALSE(settings->WritePresetFile((folder.Path() / "bad.xml").c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "bad.xml"));
}

TEST_F(IOSettingsPresets, NumbersAreTheSameInEveryLocaleAndFailedSavesKeepTheOldFile)
{
    const char* chosen = nullptr;
    // setlocale returns null for a locale that is not installed, so the first one available is
    // used. These write a decimal comma, where locale-dependent printing would turn 0.5 into
    // "0,5". With none installed the test still runs in the current locale.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    }
    ScratchFolder folder;
    const std::string path = (folder.Path() / "numbers.xml").string();
    ZevIOSettings* settings = MakeSettings();
    DeclarePresetTestOptions(*settings);
    ASSERT_TRUE(settings->SetDoubleProp(kScalePath, 0.5));
    // Both results are kept and asserted only after the locale is back to "C", because a failing
    // ASSERT_TRUE leaves the test at once.
    const bool saved = settings->WriteOptionPresetFile(path.c_str(), "Import");
    ZevIOSettings* target = MakeSettings();
    DeclarePresetTestOptions(*target);
    const bool read = target->ReadPresetFile(path.c_str());
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(saved);
    ASSERT_TRUE(read);
    EXPECT_NE(ScratchFolder::ReadFile(path).find("v=\"0.5\""), std::string::npos) << (chosen ? chosen : "C");
    EXPECT_DOUBLE_EQ(target->GetDoubleProp(kScalePath, 0.0), 0.5);

    // A save that fails leaves the earlier file as it was.
    const std::string before = ScratchFolder::ReadFile(path);
    const int value = 1;
    // '<' cannot be part of an XML name, so the next save to the same path has to fail.
    settings->AddOption(settings->GetProperty("Import"), "no<name", ZevGetDataTypeFromName("Integer"), "Bad",
                        &value);
    EXPECT_FALSE(settings->WriteOptionPresetFile(path.c_str(), "Import"));
    EXPECT_EQ(ScratchFolder::ReadFile(path), before);
    // Counts the folder's entries: only numbers.xml may be there, so a failed save must not leave
    // a partial or temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(IOSettingsPresets, TheDocumentsFolderComesFromTheEnvironment)
{
    ScratchFolder folder;
    const char* savedDocuments = std::getenv("XDG_DOCUMENTS_DIR");
    // Copied into a string because the pointer from getenv may no longer hold the old value once
    // setenv has run.
    const std::string keep = savedDocuments ? savedDocuments : "";
    // The added slash checks that a trailing separator is removed from the returned folder.
    const std::string documents = folder.Path().string() + "/";
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    EXPECT_EQ(std::string(ZevIOSettings::GetDocumentsFolder().Buffer()), folder.Path().string());

    std::filesystem::create_directories(folder.Path() / "Presets");
    ZevIOSettings* settings = MakeSettings();
    DeclarePresetTestOptions(*settings);
    ASSERT_TRUE(settings->SetDoubleProp(kScalePath, 4.25));
    // The documents folder, then the sub folder with no separator, then "//".
    EXPECT_TRUE(settings->WriteOptionPresetToDocuments("/Presets", "a.xml", "Import"));
    // The parts join to "<documents>/Presets//a.xml", and the doubled slash counts as one, so this
    // names the same file.
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Presets" / "a.xml"));
    ZevIOSettings* target = MakeSettings();
    DeclarePresetTestOptions(*target);
    EXPECT_TRUE(target->ReadPresetFromDocuments("/Presets", "a.xml"));
    EXPECT_DOUBLE_EQ(target->GetDoubleProp(kScalePath, 0.0), 4.25);

    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    unsetenv("XDG_DOCUMENTS_DIR");
    // With XDG_DOCUMENTS_DIR unset the lookup falls back to "Documents" under HOME. That folder
    // does not exist yet, so the result is empty; once it is created below, the same call returns
    // its path.
    setenv("HOME", (folder.Path() / "nohome").c_str(), 1);
    EXPECT_STREQ(ZevIOSettings::GetDocumentsFolder().Buffer(), "");
    std::filesystem::create_directories(folder.Path() / "nohome" / "Documents");
    EXPECT_EQ(std::string(ZevIOSettings::GetDocumentsFolder().Buffer()),
              (folder.Path() / "nohome" / "Documents").string());
    EXPECT_FALSE(ZevIOSettings::LocalMachineKeyExists("Software"));

    setenv("HOME", home.c_str(), 1);
    // The variable was unset above, so only a former value needs putting back.
    if (savedDocuments)
        setenv("XDG_DOCUMENTS_DIR", keep.c_str(), 1);
}

} // namespace
