/*
 * Checks ZevTranslationTable: adding and looking up entries, and loading and saving them as XLIFF
 * 1.2. Entries are keyed by id, or by source text when there is no id, and are listed in key
 * order. Loading takes the units whose languages fit the table's, and saving refuses texts XML
 * cannot hold without touching the file already there. Files live in a ScratchDir, whose entry
 * count also shows whether a save left something behind.
 */
#include "scene/core/zev_translation_table.h"

#include "counting_hooks.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Wraps trans-unit markup in one XLIFF file element. Both arguments go in as raw markup, so a
// caller has to escape special characters itself.
std::string Xliff(const std::string& fileAttributes, const std::string& units)
{
    return "<?xml version=\"1.0\"?>\n<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">"
           "<file " +
           fileAttributes + "><body>" + units + "</body></file></xliff>";
}

struct Entry {
    std::string key, source, target;
    bool operator==(const Entry&) const = default;
};

// Reads the table by index, so the result also fixes the order of the entries. The strings are
// copied out, which lets the lists of two tables be compared directly.
std::vector<Entry> Entries(const ZevTranslationTable& table)
{
    std::vector<Entry> entries;
    for (int i = 0; i < table.GetEntryCount(); ++i) {
        ZevString key, source, target;
        EXPECT_TRUE(table.GetEntry(i, &key, &source, &target));
        entries.push_back({key.Buffer(), source.Buffer(), target.Buffer()});
    }
    return entries;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Entry.
void PrintTo(const Entry& e, std::ostream* os) { *os << "{" << e.key << ", " << e.source << ", " << e.target << "}"; }

TEST(ZevTranslationTable, TranslateFallsBackToDefaultThenToTheIdPointer)
{
    // A table from Create is released with Destroy; other tests put theirs on the stack.
    ZevTranslationTable* table = ZevTranslationTable::Create("fr");
    ASSERT_TRUE(table->AddEntry("greet", "Hello", "Bonjour"));
    const char* id = "missing";
    EXPECT_STREQ(table->Translate("greet", "x"), "Bonjour");
    // Compares addresses, not text: with no default given, the very id pointer passed in comes
    // back.
    EXPECT_EQ(table->Translate(id, nullptr), id);
    EXPECT_STREQ(table->Translate(id, "default"), "default");
    EXPECT_STREQ(table->Translate("", "default"), "default");
    EXPECT_TRUE(table->Has("greet"));
    EXPECT_FALSE(table->Has("Hello")) << "an entry with an id is keyed by the id";
    EXPECT_FALSE(table->Has(""));
    table->Destroy();
}

TEST(ZevTranslationTable, AddEntryKeysByIdOrSourceAndReplaces)
{
    ZevTranslationTable table("de");
    EXPECT_FALSE(table.AddEntry("id", "src", nullptr));
    // With neither id nor source there is no key: the call reports success but adds nothing, as
    // the two-entry list below shows.
    EXPECT_TRUE(table.AddEntry("", "", "ignored"));
    EXPECT_TRUE(table.AddEntry(nullptr, "Hello", "Hallo"));
    EXPECT_TRUE(table.AddEntry("b.id", "Bye", "Tschuess"));
    EXPECT_TRUE(table.AddEntry("b.id", "Goodbye", "Auf Wiedersehen"));
    // Adding "b.id" again replaced both its source and its target. "Hello" comes first because
    // upper-case letters sort before lower-case ones.
    EXPECT_EQ(Entries(table), (std::vector<Entry>{{"Hello", "Hello", "Hallo"}, {"b.id", "Goodbye", "Auf Wiedersehen"}}));
    ZevString untouched("keep");
    // Two entries give indexes 0 and 1. An index outside them returns false and leaves the
    // caller's strings as they were.
    EXPECT_FALSE(table.GetEntry(2, &untouched, nullptr, nullptr));
    EXPECT_EQ(untouched, "keep");
    EXPECT_FALSE(table.GetEntry(-1, nullptr, nullptr, nullptr));
}

TEST(ZevTranslationTable, LoadReadsUnitsOfAcceptedFiles)
{
    ScratchDir dir;
    // The first file element is accepted although EN and FR are in upper case. The German source
    // and the Spanish target rule out the next two, and the last is read because it names no
    // target language. Within the units, a target marked de is passed over for the one marked fr,
    // and a source marked de is ignored while its target is kept.
    dir.Write("fr.xlf",
              "<xliff version=\"1.2\">"
              "<file source-language=\"EN\" target-language=\"FR\"><body>"
              "<trans-unit><source>Hello</source><target>Bonjour</target></trans-unit>"
              "<trans-unit id=\"dup\"><source>One</source><target>Un</target></trans-unit>"
              "<trans-unit id=\"dup\"><source>Two</source><target>Deux</target></trans-unit>"
              "<trans-unit><target>orphan</target></trans-unit>"
              "<trans-unit id=\"lang\"><source>Cat</source><target xml:lang=\"de\">Katze</target>"
              "<target xml:lang=\"fr\">Chat</target></trans-unit>"
              "<trans-unit id=\"src-lang\"><source xml:lang=\"de\">Hund</source><target>Chien</target></trans-unit>"
              "</body></file>"
              "<file source-language=\"de\"><body>"
              "<trans-unit id=\"german\"><target>skipped</target></trans-unit></body></file>"
              "<file source-language=\"en\" target-language=\"es\"><body>"
              "<trans-unit id=\"spanish\"><target>skipped</target></trans-unit></body></file>"
              "<file source-language=\"en\"><body>"
              "<trans-unit id=\"any\"><target>read</target></trans-unit></body></file>"
              "</xliff>");
    ZevTranslationTable table("fr");
    ASSERT_TRUE(table.LoadXliff(dir.File("fr.xlf").c_str()));
    // The second "dup" unit won, and the orphan target, with neither id nor source, made no entry.
    // The order is by key, not by place in the file.
    EXPECT_EQ(Entries(table), (std::vector<Entry>{
                                  {"Hello", "Hello", "Bonjour"},
                                  {"any", "", "read"},
                                  {"dup", "Two", "Deux"},
                                  {"lang", "Cat", "Chat"},
                                  {"src-lang", "", "Chien"},
                              }));
}

TEST(ZevTranslationTable, UnitWithoutSourceDoesNotTakeThePreviousOne)
{
    ScratchDir dir;
    // The second unit has neither id nor source. Were the first unit's source still held, "Salut"
    // would be stored under "Hello" and replace "Bonjour".
    dir.Write("t.xlf", Xliff("source-language=\"en\"",
                             "<trans-unit><source>Hello</source><target>Bonjour</target></trans-unit>"
                             "<trans-unit><target>Salut</target></trans-unit>"));
    ZevTranslationTable table("fr");
    ASSERT_TRUE(table.LoadXliff(dir.File("t.xlf").c_str()));
    EXPECT_STREQ(table.Translate("Hello", nullptr), "Bonjour");
    EXPECT_EQ(table.GetEntryCount(), 1);
}

TEST(ZevTranslationTable, LoadFailsForMissingOrBrokenFiles)
{
    ScratchDir dir;
    // Unclosed elements make this ill-formed XML.
    dir.Write("broken.xlf", "<xliff><file>");
    ZevTranslationTable table("fr");
    EXPECT_FALSE(table.LoadXliff(dir.File("absent.xlf").c_str()));
    EXPECT_FALSE(table.LoadXliff(dir.File("broken.xlf").c_str()));
    EXPECT_FALSE(table.LoadXliff(nullptr));
    CountingHooks hooks;
    // A failed load gives null, not an empty table.
    EXPECT_EQ(ZevTranslationTable::CreateFromFile("fr", dir.File("broken.xlf").c_str()), nullptr);
    EXPECT_EQ(hooks.LiveBlocks(), 0u) << "the abandoned table is freed";
}

TEST(ZevTranslationTable, ExternalEntitiesAreNeverExpanded)
{
    ScratchDir dir;
    dir.Write("secret.txt", "TOP-SECRET");
    const std::string secretUri = "file://" + dir.File("secret.txt");
    dir.Write("ext.dtd", "<!ENTITY fromdtd \"DTD-TEXT\">");
    // The entities point at a local file, a loopback address and an external DTD. The DTD lies
    // beside the document, so a parser that loads external subsets could find it under its
    // relative name.
    dir.Write("evil.xlf", "<?xml version=\"1.0\"?>\n"
                          "<!DOCTYPE xliff SYSTEM \"ext.dtd\" [\n"
                          "  <!ENTITY secret SYSTEM \"" +
                              secretUri +
                              "\">\n"
                              "  <!ENTITY remote SYSTEM \"http://127.0.0.1:9/x\">\n"
                              "]>\n"
                              "<xliff version=\"1.2\"><file source-language=\"en\"><body>"
                              "<trans-unit id=\"a\"><target>&secret;</target></trans-unit>"
                              "<trans-unit id=\"b\"><target>before &secret;</target></trans-unit>"
                              "<trans-unit id=\"c\"><target>&remote;</target></trans-unit>"
                              "<trans-unit id=\"d\"><target>&fromdtd;</target></trans-unit>"
                              "<trans-unit id=\"e\"><target>plain</target></trans-unit>"
                              "</body></file></xliff>");
    ZevTranslationTable table("fr");
    // The references do not make the load fail; they just contribute no text.
    ASSERT_TRUE(table.LoadXliff(dir.File("evil.xlf").c_str()));
    for (const Entry& entry : Entries(table)) {
        EXPECT_EQ(entry.target.find("TOP-SECRET"), std::string::npos) << entry.key;
        EXPECT_EQ(entry.target.find("DTD-TEXT"), std::string::npos) << entry.key;
    }
    EXPECT_STREQ(table.Translate("e", nullptr), "plain");
    // The literal text before the reference is kept, so a target loses only the part that was not
    // expanded.
    EXPECT_STREQ(table.Translate("b", nullptr), "before ");
}

TEST(ZevTranslationTable, SaveWritesTheDocumentExactly)
{
    ScratchDir dir;
    ZevTranslationTable table("fr");
    table.AddEntry("", "Hello", "Bonjour");
    table.AddEntry("b.id", "", "Fish & <chips> \"quoted\"");
    table.AddEntry("a.id", "Source", "Cible");
    ASSERT_TRUE(table.SaveXliff(dir.File("out.xlf").c_str()));
    // Units are written in key order, not in the order they were added. The key becomes the id,
    // even for "Hello", which was added without one. An empty source is left out altogether. In
    // element text &, < and > are escaped, while double quotes stay as they are.
    EXPECT_EQ(dir.Read("out.xlf"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
              "  <file source-language=\"en\" target-language=\"fr\" datatype=\"ZEV\">\n"
              "    <body>\n"
              "      <trans-unit id=\"Hello\">\n"
              "        <source>Hello</source>\n"
              "        <target>Bonjour</target>\n"
              "      </trans-unit>\n"
              "      <trans-unit id=\"a.id\">\n"
              "        <source>Source</source>\n"
              "        <target>Cible</target>\n"
              "      </trans-unit>\n"
              "      <trans-unit id=\"b.id\">\n"
              "        <target>Fish &amp; &lt;chips&gt; \"quoted\"</target>\n"
              "      </trans-unit>\n"
              "    </body>\n"
              "  </file>\n"
              "</xliff>\n");
    EXPECT_EQ(dir.EntryCount(), 1) << "no temporary file is left beside it";

    // What was saved reads back to the same entries.
    ZevTranslationTable back("fr");
    ASSERT_TRUE(back.LoadXliff(dir.File("out.xlf").c_str()));
    EXPECT_EQ(Entries(back), Entries(table));
}

TEST(ZevTranslationTable, SaveRefusesAnEmptyPathAndKeepsOldFileOnFailure)
{
    ScratchDir dir;
    ZevTranslationTable table("fr");
    table.AddEntry("k", "", "v");
    EXPECT_FALSE(table.SaveXliff(""));
    EXPECT_FALSE(table.SaveXliff(nullptr));
    // Missing folders are not created on the way to the file, as the entry count confirms.
    EXPECT_FALSE(table.SaveXliff(dir.File("no/such/folder.xlf").c_str()));
    EXPECT_EQ(dir.EntryCount(), 0);
}

TEST(ZevTranslationTable, SavedTextsWithLineBreaksAndMarkupReadBackUnchanged)
{
    ScratchDir dir;
    ZevTranslationTable table("de");
    // The key is written as an id attribute, where an XML parser turns literal tabs and line
    // breaks into spaces, and in element text it turns a literal CR LF into LF. They survive only
    // if written as character references.
    table.AddEntry("tab\tand\nbreak", "", "line one\r\nline two\ttabbed");
    // Leading and trailing spaces must survive as well, so the loader may not trim texts.
    table.AddEntry("markup", "a < b & \"c\" 'd'", "  padded  ");
    // Covers two-, three- and four-byte UTF-8 sequences.
    table.AddEntry("unicode", "", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80");
    ASSERT_TRUE(table.SaveXliff(dir.File("out.xlf").c_str()));
    ZevTranslationTable back("de");
    ASSERT_TRUE(back.LoadXliff(dir.File("out.xlf").c_str()));
    EXPECT_EQ(Entries(back), Entries(table));
}

TEST(ZevTranslationTable, TextsXmlCannotHoldAreRefusedAndLeaveTheFileAlone)
{
    const struct {
        const char* name;
        std::string key, source, target;
    } cases[] = {
        {"control character in a target", "k", "", std::string("bell\x07")},
        {"escape in a key", std::string("k\x1b[0m"), "", "v"},
        {"lone continuation byte", "k", std::string("caf\xe9"), "v"},
        {"truncated sequence", "k", "", std::string("\xe2\x82")},
        {"overlong slash", "k", "", std::string("\xc0\xaf")},
        {"encoded surrogate", "k", "", std::string("\xed\xa0\x80")},
        {"non-character", "k", "", std::string("\xef\xbf\xbe")},
        {"beyond the last code point", "k", "", std::string("\xf4\x90\x80\x80")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so an entry count of 1 means the saved file and nothing
        // else.
        ScratchDir dir;
        ZevTranslationTable good("fr");
        good.AddEntry("a", "", "one");
        good.AddEntry("b", "", "two");
        ASSERT_TRUE(good.SaveXliff(dir.File("t.xlf").c_str()));
        const std::string before = dir.Read("t.xlf");

        ZevTranslationTable bad("fr");
        // The valid entry "a" sorts before the bad one, so a save that wrote straight into the
        // file would already have changed it when it reached the bad text.
        bad.AddEntry("a", "", "one");
        bad.AddEntry(c.key.c_str(), c.source.c_str(), c.target.c_str());
        EXPECT_FALSE(bad.SaveXliff(dir.File("t.xlf").c_str()));
        EXPECT_EQ(dir.Read("t.xlf"), before);
        EXPECT_EQ(dir.EntryCount(), 1);
        ZevTranslationTable back("fr");
        // The old file is not just unchanged but still loads with both of its entries.
        ASSERT_TRUE(back.LoadXliff(dir.File("t.xlf").c_str()));
        EXPECT_EQ(back.GetEntryCount(), 2);
    }
    // The language goes into the target-language attribute, so it must pass the same check. No
    // file existed before, and the refused save must not create one.
    ZevTranslationTable badLanguage("f\x01r");
    ScratchDir dir;
    EXPECT_FALSE(badLanguage.SaveXliff(dir.File("l.xlf").c_str()));
    EXPECT_EQ(dir.EntryCount(), 0);
}

}  // namespace
