#include "scene/core/zev_xml_document_writer.h"
#include "scene/core/zev_xml_late_text.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects what the filter passes on.
class StringOutput : public ZevXmlTextOutput {
public:
    // Lends a buffer of the asked size to be filled; nothing counts as output until Commit. The
    // next call may move the buffer, so the pointer is good only until then.
    char* Room(size_t length) override
    {
        mRoom.resize(length);
        return mRoom.data();
    }
    // Takes the first length bytes of the buffer, so length must not exceed what Room was last
    // asked for.
    void Commit(size_t length) override { text.append(mRoom.data(), length); }
    bool Failed() const override { return false; }
    std::string text;

private:
    std::vector<char> mRoom;
};

// Text number n is texts[n]; any other number is refused.
class ListedTexts : public ZevXmlLateTexts {
public:
    explicit ListedTexts(std::vector<std::string> texts) : mTexts(std::move(texts)) {}
    bool WriteText(int number, ZevXmlTextOutput& output) override
    {
        // The lower bound is tested before the cast to size_t, which would turn a negative number
        // into a huge one.
        if (number < 0 || number >= static_cast<int>(mTexts.size()))
            return false;
        const std::string& text = mTexts[static_cast<size_t>(number)];
        return output.Write(text.data(), text.size());
    }

private:
    std::vector<std::string> mTexts;
};

// The stream through the filter in the pieces the cuts give.
std::string Filtered(const std::string& stream, ZevXmlLateTexts& texts, const std::vector<size_t>& cuts,
                     bool* written = nullptr)
{
    // Declared before the filter, which is given a reference to it, and so destroyed after it.
    StringOutput output;
    ZevXmlLateTextFilter filter(texts, output);
    bool ok = true;
    size_t from = 0;
    // Cuts are end offsets in ascending order, none beyond the stream; otherwise end - from would
    // wrap around. Equal offsets give an empty piece.
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t end : ends) {
        // The call stands before && so that every piece is written even after one has failed.
        ok = filter.Write(stream.data() + from, end - from) && ok;
        from = end;
    }
    // Only now is it known that no more bytes follow, so a reference left unfinished at the end
    // must be out as plain text once this returns.
    ok = filter.Finish() && ok;
    if (written)
        *written = ok;
    return output.text;
}

TEST(XmlLateText, ReferencesAreReplacedWhereverTheSavesPiecesCutThem)
{
    // Numbers 2 to 11 are empty and 12 is "twelve", so a number cut after its first digit would
    // show up as "one".
    ListedTexts texts({"zero", "one", "", "", "", "", "", "", "", "", "", "", "twelve"});
    // Escaped text, names that only start like a reference, and one the
    // stream ends inside stay as they are.
    const std::string stream = "<a>&zev-late-text-1;</a>&amp;&zev-late-textual;&zev-late-text-;&zev-late-text-12;"
                               "&&zev-late-text-0;<b>&lt;</b>&zev-late-text-0";
    // In "&&zev-late-text-0;" the first ampersand stays and the second begins the reference, which
    // gives "&zero".
    const std::string expected =
        "<a>one</a>&amp;&zev-late-textual;&zev-late-text-;twelve&zero<b>&lt;</b>&zev-late-text-0";
    EXPECT_EQ(Filtered(stream, texts, {}), expected);
    // Tries every pair of cuts, including empty pieces at the start, in the middle and at the end.
    for (size_t first = 0; first <= stream.size(); ++first) {
        for (size_t second = first; second <= stream.size(); ++second) {
            SCOPED_TRACE("cut at " + std::to_string(first) + " and " + std::to_string(second));
            // ASSERT stops at the first bad pair instead of reporting every one.
            ASSERT_EQ(Filtered(stream, texts, {first, second}), expected);
        }
    }
    std::vector<size_t> everyByte;
    for (size_t at = 1; at < stream.size(); ++at)
        everyByte.push_back(at);
    EXPECT_EQ(Filtered(stream, texts, everyByte), expected);
}

TEST(XmlLateText, AReferenceToNoTextFailsTheFilter)
{
    ListedTexts texts({"zero"});
    bool written = true;
    Filtered("<a>&zev-late-text-1;</a>", texts, {}, &written);
    EXPECT_FALSE(written);
    // The number still fits an int but names no text. The cut at 10 falls inside the name, after
    // "<a>&zev-la".
    Filtered("<a>&zev-late-text-999999999;</a>", texts, {10}, &written);
    EXPECT_FALSE(written);
}

// A document whose element holds a reference saves as the same document
// holding the text: the indentation around it included, and a text larger
// than the save's buffer.
TEST(XmlLateText, SavedDocumentHoldsTheTextWhereTheReferenceStood)
{
    ScratchFolder folder;
    // 3 << 20 is 3145728 characters, or 3 MiB.
    const std::string large(3 << 20, '7');
    for (const std::string& text : {std::string("1 2 3\n4 5 6"), large}) {
        SCOPED_TRACE(text.size());
        // Builds the same tree both ways; only the content of array differs. The sibling "after"
        // makes the indentation behind array part of the comparison.
        const auto save = [&](bool late, const std::string& name) {
            xmlDoc* document = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
            xmlNode* root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("root"));
            xmlDocSetRootElement(document, root);
            xmlNode* mesh = xmlNewChild(root, nullptr, reinterpret_cast<const xmlChar*>("mesh"), nullptr);
            xmlNode* array = xmlNewChild(mesh, nullptr, reinterpret_cast<const xmlChar*>("array"), nullptr);
            xmlNewChild(mesh, nullptr, reinterpret_cast<const xmlChar*>("after"), nullptr);
            // The text is number 1, so a save that ignored the number would write "unused".
            ListedTexts texts({"unused", text});
            if (late)
                EXPECT_NE(ZevXmlAddLateTextReference(array, 1), nullptr);
            else
                xmlNodeAddContent(array, reinterpret_cast<const xmlChar*>(text.c_str()));
            const std::string path = folder.Sub(name);
            EXPECT_TRUE(ZevSaveXmlDocument(document, path.c_str(), late ? &texts : nullptr));
            xmlFreeDoc(document);
            return ScratchFolder::ReadFile(path);
        };
        const std::string inPlace = save(false, "in_place.xml");
        // Makes sure the text is really there, so that two files both lacking it cannot pass as
        // equal. Eleven characters are the whole of the short text.
        ASSERT_NE(inPlace.find(text.substr(0, 11)), std::string::npos);
        // Compared as a bool so that a failure does not print megabytes of text.
        EXPECT_TRUE(save(true, "late.xml") == inPlace);
    }
}

TEST(XmlLateText, ASaveWhoseTextFailsKeepsTheOldFile)
{
    ScratchFolder folder;
    const std::string path = folder.Sub("kept.xml");
    ScratchFolder::WriteFile(path, "old");
    xmlDoc* document = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    xmlNode* root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("root"));
    xmlDocSetRootElement(document, root);
    // The list below holds only number 0, so the text is refused while the save is under way.
    ZevXmlAddLateTextReference(root, 4);
    ListedTexts texts({"zero"});
    // The failure is the result; the library says nothing of it.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ZevSaveXmlDocument(document, path.c_str(), &texts));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    xmlFreeDoc(document);
    EXPECT_EQ(ScratchFolder::ReadFile(path), "old");
}

} // namespace
