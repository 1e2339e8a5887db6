// Names, versions, localization and the message emitter list of a manager.

#include "manager_test_support.h"

#include "scene/core/zev_localization.h"
#include "scene/core/zev_log_msg.h"
#include "scene/core/zev_message_emitter.h"
#include "scene/core/zev_translation_table.h"

#include "tests/support/scratch_folder.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

TEST(ManagerNames, PrefixNameReplacesTheFirstPrefix)
{
    // The name loses everything up to and including its first "::" before the prefix goes in
    // front, so "A::B::C" without a prefix becomes "B::C". When nothing is left of the name, the
    // result is empty and not the bare prefix. A single colon does not separate.
    const struct {
        const char* prefix;
        const char* name;
        const char* expected;
    } cases[] = {
        {"Model::", "Cube", "Model::Cube"},
        {"Model::", "Geometry::Cube", "Model::Cube"},
        {"Model::", "", ""},
        {"Model::", nullptr, ""},
        {"Model::", "Geometry::", ""},
        {nullptr, "A::B::C", "B::C"},
        {"", "Geometry::Cube", "Cube"},
        {"Model::", "A:B", "Model::A:B"},
    };
    // Streaming a null character pointer is undefined, so the failure message puts "(null)" in its
    // place.
    for (const auto& c : cases)
        EXPECT_STREQ(ZevManager::PrefixName(c.prefix, c.name).Buffer(), c.expected)
            << (c.prefix ? c.prefix : "(null)") << " + " << (c.name ? c.name : "(null)");
}

TEST(ManagerNames, VersionsAreFixed)
{
    EXPECT_STREQ(ZevManager::GetVersion(true), "2019.0 Release (b92b15b23)");
    EXPECT_STREQ(ZevManager::GetVersion(false), "2019.0");
    // Starting at -1 makes a value that was never written fail, even the revision, which is
    // expected to be 0.
    int major = -1, minor = -1, revision = -1;
    ZevManager::GetFileFormatVersion(major, minor, revision);
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 5);
    EXPECT_EQ(revision, 0);
}

namespace {

// A folder of translation files "app-<language>.xlf" and "tools-<language>.xlf".
class TranslationFolder {
public:
    const std::string& Path() const { return mPath; }
    // Saves a table with one entry, its id doubling as the source text. The file name must follow
    // the name-language.xlf pattern, for that is how a localization with this folder and name
    // finds it. The table is destroyed whether or not saving worked.
    bool Write(const char* name, const char* language, const char* id, const char* target)
    {
        const std::string file = mPath + "/" + name + "-" + language + ".xlf";
        ZevTranslationTable* table = ZevTranslationTable::Create(language);
        const bool written = table->AddEntry(id, id, target) && table->SaveXliff(file.c_str());
        table->Destroy();
        return written;
    }

private:
    // Must stay declared before mPath, which is initialized from it.
    test_support::ScratchFolder mFolder;
    std::string mPath = mFolder.Path().string();
};

// The caller destroys the result. No language is chosen yet; SelectLanguage on the manager does
// that.
ZevLocalization* OpenLocalization(const TranslationFolder& folder, const char* name)
{
    ZevLocalization* localization = ZevLocalization::Create();
    localization->SetFolder(folder.Path().c_str());
    localization->SetName(name);
    return localization;
}

} // namespace

using ManagerServicesTest = ManagerTest;

TEST_F(ManagerServicesTest, WithoutLocalizationsTheTextStaysAndNoLanguageIsSelected)
{
    // With nothing to look in, the default text comes back, or the id itself when no default is
    // given; a null id stays null.
    EXPECT_STREQ(manager->Localize("X"), "X");
    EXPECT_STREQ(manager->Localize("X", "Default"), "Default");
    EXPECT_EQ(manager->Localize(nullptr), nullptr);
    EXPECT_FALSE(manager->SelectLanguage("fr"));
}

TEST_F(ManagerServicesTest, LocalizesThroughTheFirstLocalizationThatKnowsTheId)
{
    TranslationFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    ASSERT_TRUE(folder.Write("app", "fr", "greeting", "Bonjour"));
    ASSERT_TRUE(folder.Write("tools", "fr", "farewell", "Au revoir"));
    ASSERT_TRUE(folder.Write("tools", "de", "farewell", "Auf Wiedersehen"));
    ZevLocalization* app = OpenLocalization(folder, "app");
    ZevLocalization* tools = OpenLocalization(folder, "tools");
    manager->AddLocalization(nullptr);
    manager->AddLocalization(app);
    manager->AddLocalization(tools);

    // True needs every localization to switch, and both have a French file. "farewell" is missing
    // from "app", so the search goes on to "tools", and the text found there wins over the default
    // "bye".
    EXPECT_TRUE(manager->SelectLanguage("fr"));
    EXPECT_STREQ(manager->Localize("greeting"), "Bonjour");
    EXPECT_STREQ(manager->Localize("farewell", "bye"), "Au revoir");
    EXPECT_STREQ(manager->Localize("unknown", "fallback"), "fallback");

    // "app" has no German table; "tools" is switched all the same.
    EXPECT_FALSE(manager->SelectLanguage("de"));
    EXPECT_STREQ(manager->Localize("farewell"), "Auf Wiedersehen");

    // The second removal finds nothing and does no harm. Removing does not destroy: the test takes
    // both out of the manager first and then destroys them itself, so the manager keeps no pointer
    // to a dead object.
    manager->RemoveLocalization(tools);
    manager->RemoveLocalization(tools);
    EXPECT_STREQ(manager->Localize("farewell"), "farewell");
    manager->RemoveLocalization(app);
    app->Destroy();
    tools->Destroy();
}

namespace {

struct Heard {
    std::vector<std::string> log;
    static void Record(ZevMessage* message, void* self)
    {
        // The text is copied into the log, so the entries do not depend on how long the message
        // lives.
        ZevString text;
        message->GetValue(ZevLogMsg::kRawMessageKey, text);
        static_cast<Heard*>(self)->log.push_back(text.Buffer());
    }
};

} // namespace

TEST_F(ManagerServicesTest, ReplacingTheEmitterListKeepsTheEmittersInOrder)
{
    // Declared before the emitters so that it outlives them, since both hold its address.
    Heard heard;
    ZevCallbackMessageEmitter first;
    ZevCallbackMessageEmitter second;
    first.SetCallback(&Heard::Record, &heard);
    second.SetCallback(&Heard::Record, &heard);

    ZevMessageEmitterList& list = manager->GetMessageEmitter();
    EXPECT_EQ(&manager->GetMessageEmitter(), &list);
    list.Add(&first);
    list.Add(&second);

    // The test never frees this list; SetMessageEmitter hands it to the manager. From then on the
    // reference taken above no longer names the manager's list and must not be used.
    auto* replacement = new (ZevMalloc(sizeof(ZevMessageEmitterList))) ZevMessageEmitterList();
    EXPECT_TRUE(manager->SetMessageEmitter(replacement));
    EXPECT_EQ(&manager->GetMessageEmitter(), replacement);
    ASSERT_EQ(replacement->GetCount(), 2);
    EXPECT_EQ(replacement->GetAt(0), &first);
    EXPECT_EQ(replacement->GetAt(1), &second);
    // Setting the list already in use must neither empty it nor add its emitters twice.
    EXPECT_TRUE(manager->SetMessageEmitter(replacement));
    EXPECT_EQ(replacement->GetCount(), 2);

    // Null does not leave the manager without a list: the getter still returns one, with both
    // emitters carried over.
    EXPECT_TRUE(manager->SetMessageEmitter(nullptr));
    ASSERT_EQ(manager->GetMessageEmitter().GetCount(), 2);

    // One message reaches both emitters, and both record into the same log, hence two entries.
    manager->EmitMessage(ZevLogMsg::CreateInfo("hello", nullptr));
    EXPECT_EQ(heard.log, (std::vector<std::string>{"hello", "hello"}));
}
