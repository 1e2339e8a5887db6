// A mesh's number texts are announced (how many numbers, the counts an
// index list stays within) when the document is built and written when it
// is saved: a text that no longer is what was announced fails the save,
// says which, and leaves the old file whole; each text is written only where
// its reference was placed, once.

#include "tests/support/scratch_folder.h"

#include "scene/core/zev_xml_document_writer.h"
#include "scene/formats/collada/collada_late_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// What a text's source gives when it is saved.
struct Source {
    std::vector<int> values;
    bool refused = false;
};

TEST(ColladaLateTexts, ATextThatIsNoLongerWhatWasAnnouncedFailsTheSave)
{
    const struct {
        const char* what;
        Source saved;
        std::string changed; // "" for a save that goes through
    } cases[] = {
        {"as announced", {{1, 2, 3}, false}, ""},
        {"fewer numbers", {{1, 2}, false},
         "Mesh \"box\" changed after its counts were written: its <p> holds 2 numbers where 3 were announced"},
        {"more numbers", {{1, 2, 3, 4}, false},
         "Mesh \"box\" changed after its counts were written: its <p> holds 4 numbers where 3 were announced"},
        {"an index outside", {{1}, true},
         "Mesh \"box\" changed after its counts were written: its <p> reads outside them"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        test_support::ScratchFolder scratch;
        const std::string path = (scratch / "kept.dae").string();
        std::ofstream(path, std::ios::binary) << "the old file";
        xmlDoc* document = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        xmlNode* root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("mesh"));
        xmlDocSetRootElement(document, root);
        xmlNode* list = xmlNewChild(root, nullptr, reinterpret_cast<const xmlChar*>("p"), nullptr);
        Source source;
        ColladaLateTexts texts;
        texts.Add(list, ZevString("box"), 3, [&source](auto& text) {
            for (int value : source.values)
                text.AppendAfterBlank(value);
            if (source.refused)
                text.Refuse();
        });
        // The source changes between the counts and the save.
        source = item.saved;
        const bool saved = ZevSaveXmlDocument(document, path.c_str(), &texts);
        xmlFreeDoc(document);
        EXPECT_EQ(saved, item.changed.empty());
        EXPECT_EQ(std::string(texts.Changed().Buffer()), item.changed);
        const std::string file = test_support::ReadFileBytes(path);
        if (saved)
            EXPECT_NE(file.find("<p> 1 2 3</p>"), std::string::npos) << file;
        else
            EXPECT_EQ(file, "the old file");
    }
}

// The reference's text stands where the writer placed it, once; the same
// reference anywhere else (a copy of the node) is no text of the document.
TEST(ColladaLateTexts, ATextIsWrittenOnlyOnceWhereItWasPlaced)
{
    test_support::ScratchFolder scratch;
    const std::string path = (scratch / "once.dae").string();
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "the reference copied" : "the reference alone");
        xmlDoc* document = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        xmlNode* root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("mesh"));
        xmlDocSetRootElement(document, root);
        xmlNode* list = xmlNewChild(root, nullptr, reinterpret_cast<const xmlChar*>("p"), nullptr);
        ColladaLateTexts texts;
        texts.Add(list, ZevString("box"), 2, [](auto& text) {
            text.AppendAfterBlank(4);
            text.AppendAfterBlank(5);
        });
        if (copied)
            xmlAddChild(root, xmlCopyNode(list, 1));
        EXPECT_EQ(ZevSaveXmlDocument(document, path.c_str(), &texts), !copied);
        xmlFreeDoc(document);
    }
}

} // namespace
