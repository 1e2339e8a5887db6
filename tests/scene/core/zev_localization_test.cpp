/*
 * Tests how translation tables are found by file name in a folder, loaded on request and chosen as
 * the current language. The fixture writes a mix of matching and non-matching files and points
 * mLocalization at them; the first query then lists the folder, and that list stays until Reset.
 * Later tests cover path building, first queries from several threads at once, and the release of
 * memory by Destroy.
 */
#include "scene/core/zev_localization.h"

#include "scene/core/zev_translation_table.h"

#include "counting_hooks.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Builds a minimal XLIFF document with the single unit "greet", whose target text tells which file
// a table came from.
std::string TableFile(const std::string& language, const std::string& target)
{
    return "<xliff version=\"1.2\"><file source-language=\"en\" target-language=\"" + language +
           "\"><body><trans-unit id=\"greet\"><target>" + target + "</target></trans-unit></body></file></xliff>";
}

class ZevLocalizationTest : public ::testing::Test {
protected:
    // Only fr and de are to be found. The others fail on the extension (.txt, and .XLF in
    // capitals), on the prefix OTHER, or for want of a language code. The lower-case prefix of
    // zevlog-de.xlf is accepted.
    void SetUp() override
    {
        mDir.Write("ZEVLOG-fr.xlf", TableFile("fr", "Bonjour"));
        mDir.Write("zevlog-de.xlf", TableFile("de", "Hallo"));
        mDir.Write("ZEVLOG-es.txt", TableFile("es", "Hola"));
        mDir.Write("ZEVLOG-it.XLF", TableFile("it", "Ciao"));
        mDir.Write("OTHER-pt.xlf", TableFile("pt", "Ola"));
        mDir.Write("ZEVLOG.xlf", TableFile("", "no language"));
        mLocalization.SetName("ZEVLOG");
        mLocalization.SetFolder(mDir.Path().c_str());
    }

    std::vector<std::string> Languages()
    {
        std::vector<std::string> codes;
        for (int i = 0; i < mLocalization.GetLanguageCount(); ++i)
            codes.push_back(mLocalization.GetLanguage(i).Buffer());
        return codes;
    }

    ScratchDir mDir;
    ZevLocalization mLocalization;
};

TEST_F(ZevLocalizationTest, ListsLanguagesOfMatchingFiles)
{
    // The comparison includes the order: de comes first although fr was written first.
    EXPECT_EQ(Languages(), (std::vector<std::string>{"de", "fr"}));
    // There are two languages, so 2 is the first index past the end; both wrong indices give an
    // empty string.
    EXPECT_EQ(mLocalization.GetLanguage(2), "");
    EXPECT_EQ(mLocalization.GetLanguage(-1), "");
    EXPECT_EQ(mLocalization.GetCurrentTable(), nullptr) << "no English file, no current table";
}

TEST_F(ZevLocalizationTest, TablesLoadOnceAndAreFoundWithoutCase)
{
    ZevTranslationTable* french = mLocalization.GetTable("fr");
    ASSERT_NE(french, nullptr);
    EXPECT_STREQ(french->Translate("greet", nullptr), "Bonjour");
    // The same pointer shows that the code is matched without case and that no second table was
    // loaded.
    EXPECT_EQ(mLocalization.GetTable("FR"), french);
    // The file is named "zevlog-de.xlf"; the listed code names it.
    ZevTranslationTable* german = mLocalization.GetTable("DE");
    ASSERT_NE(german, nullptr);
    EXPECT_STREQ(german->Translate("greet", nullptr), "Hallo");

    // ZEVLOG-es.txt exists, but its extension kept it off the list.
    EXPECT_EQ(mLocalization.GetTable("es"), nullptr);
    EXPECT_EQ(mLocalization.GetTable(""), nullptr);
    EXPECT_EQ(mLocalization.GetTable(nullptr), nullptr);
}

TEST_F(ZevLocalizationTest, LanguageCodesCannotLeadOutOfTheFolder)
{
    ScratchDir outside;
    outside.Write("x.xlf", TableFile("x", "escaped"));
    // "ZEVLOG-../../<outside>/x.xlf" folds to a file beside the folder.
    const std::string climb = "../../" + outside.Path().substr(outside.Path().rfind('/') + 1) + "/x";
    EXPECT_EQ(mLocalization.GetTable(climb.c_str()), nullptr);
    EXPECT_EQ(mLocalization.GetTable("a\\b"), nullptr);
}

TEST_F(ZevLocalizationTest, CurrentLanguageChangesOnlyToLoadableTables)
{
    EXPECT_TRUE(mLocalization.SetCurrentLanguage("fr"));
    ZevTranslationTable* french = mLocalization.GetCurrentTable();
    ASSERT_NE(french, nullptr);
    EXPECT_STREQ(french->GetLanguage(), "fr");
    EXPECT_TRUE(mLocalization.SetCurrentLanguage("FR"));
    // A language that cannot be loaded leaves the previous choice in place, as the unchanged
    // pointer below shows.
    EXPECT_FALSE(mLocalization.SetCurrentLanguage("es"));
    EXPECT_EQ(mLocalization.GetCurrentTable(), french);
    EXPECT_TRUE(mLocalization.SetCurrentLanguage("de"));
    EXPECT_STREQ(mLocalization.GetCurrentTable()->GetLanguage(), "de");
}

TEST_F(ZevLocalizationTest, EnglishBecomesCurrentAndResetScansAgain)
{
    // This query has to come before the new file is written, since it is what makes the object
    // list the folder.
    EXPECT_EQ(mLocalization.GetLanguageCount(), 2);
    mDir.Write("ZEVLOG-en.xlf", TableFile("en", "Hello"));
    EXPECT_EQ(mLocalization.GetLanguageCount(), 2) << "the folder is listed once";
    mLocalization.Reset();
    EXPECT_EQ(mLocalization.GetLanguageCount(), 3);
    // English is current without a call to SetCurrentLanguage.
    ZevTranslationTable* current = mLocalization.GetCurrentTable();
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->Translate("greet", nullptr), "Hello");
}

TEST_F(ZevLocalizationTest, FilePathJoinsFolderAndName)
{
    EXPECT_EQ(mLocalization.GetFilePath("fr"), (mDir.Path() + "/ZEVLOG-fr.xlf").c_str());
    ZevLocalization bare;
    bare.SetName("Doc");
    // With an empty folder no separator is put in front, so the result is not "/Doc-en.xlf".
    bare.SetFolder("");
    EXPECT_EQ(bare.GetFilePath("en"), "Doc-en.xlf");
    EXPECT_EQ(bare.GetFolder(), "");
    EXPECT_EQ(bare.GetName(), "Doc");
}

TEST_F(ZevLocalizationTest, ConcurrentFirstQueriesShareOneScanAndTable)
{
    constexpr int kThreads = 6;
    // Sized before the threads start, so each thread writes to its own element and the vectors
    // never move.
    std::vector<ZevTranslationTable*> tables(kThreads);
    std::vector<int> counts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. SetUp
        // made no query, so the first listing really happens in here.
        threads.emplace_back([this, t, &tables, &counts] {
            counts[t] = mLocalization.GetLanguageCount();
            tables[t] = mLocalization.GetTable("fr");
        });
    }
    // The results may be read only after the threads are joined.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(counts[t], 2);
        EXPECT_EQ(tables[t], tables[0]);
    }
    EXPECT_NE(tables[0], nullptr);
}

TEST_F(ZevLocalizationTest, DestroyFreesEveryTable)
{
    // In place before Create, so that the blocks of the new object are counted. The fixture's
    // mLocalization is left alone here, as its blocks would count too.
    CountingHooks hooks;
    ZevLocalization* localization = ZevLocalization::Create();
    localization->SetName("ZEVLOG");
    localization->SetFolder(mDir.Path().c_str());
    ASSERT_NE(localization->GetTable("fr"), nullptr);
    ASSERT_NE(localization->GetTable("de"), nullptr);
    // Takes the place of delete; the pointer must not be used afterwards, and both loaded tables
    // have to go with the object.
    localization->Destroy();
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

}  // namespace
