#pragma once

// The number texts of a document's meshes (their sources' arrays, their
// polygon groups' index lists) written as the document is saved, from the
// mesh itself: the whole document's numbers never stand in memory at once
// (zev_xml_late_text.h). The counts the document announces of a text are
// taken when it is built, its numbers when it is saved: the save holds each
// text against what was announced (how many numbers, and for index lists
// the counts their indices must stay within) and fails, the old file left
// whole, when its mesh changed in between. A mesh a text reads must live
// until the save.

#include "scene/formats/collada/collada_text_builder.h"

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_xml_late_text.h"

#include <libxml/tree.h>

#include <utility>

class ColladaLateTexts : public ZevXmlLateTexts {
public:
    ColladaLateTexts() = default;
    ~ColladaLateTexts() override { Clear(); }
    ColladaLateTexts(const ColladaLateTexts&) = delete;
    ColladaLateTexts& operator=(const ColladaLateTexts&) = delete;

    // The element's text, made by make(text) into a ColladaTextBuilder or a
    // ColladaLateTextStream: `numbers` numbers, blanks and line breaks, no
    // other character. A text that finds its source no longer what the
    // document announced calls text.Refuse(). `owner` names the mesh in
    // what is said of a text that changed, quoted as the notes quote texts. Without room for a reference the
    // text is made at once.
    template <typename Make>
    void Add(xmlNode* element, const ZevString& owner, long long numbers, Make make)
    {
        if (!element)
            return;
        auto* entry = new Entry<Make>(std::move(make));
        entry->owner = owner;
        entry->element = ZevString(reinterpret_cast<const char*>(element->name));
        entry->numbers = numbers;
        entry->reference = ZevXmlAddLateTextReference(element, mEntries.GetCount());
        if (entry->reference && mEntries.Add(entry) >= 0)
            return;
        WriteNow(*entry, element);
        delete entry;
    }
    // The texts added from here on can be forgotten (DropFrom) when their
    // elements go unsaved.
    int Mark() const { return mEntries.GetCount(); }
    void DropFrom(int mark);
    void Clear();
    // What was said of the first text whose mesh changed after its counts
    // were written (empty while none did); such a save fails.
    const ZevString& Changed() const { return mChanged; }

    // Each text is written once, where its reference stands.
    bool WriteText(int number, ZevXmlTextOutput& output) override;

private:
    struct EntryBase {
        virtual ~EntryBase() = default;
        virtual void Write(ColladaTextBuilder& text) = 0;
        virtual void Write(ColladaLateTextStream& text) = 0;
        ZevString owner;
        ZevString element;
        long long numbers = 0;
        // Null once the text was made into its element.
        xmlNode* reference = nullptr;
        bool written = false;
    };
    template <typename Make>
    struct Entry : EntryBase {
        explicit Entry(Make&& making) : make(std::move(making)) {}
        void Write(ColladaTextBuilder& text) override { make(text); }
        void Write(ColladaLateTextStream& text) override { make(text); }
        Make make;
    };
    // The entry's text made into the element, in place of its reference.
    void WriteNow(EntryBase& entry, xmlNode* element);
    // Whether the text made is the one announced; what changed is kept
    // when it is not.
    template <typename Text>
    bool Announced(const EntryBase& entry, const Text& text);

    ZevArray<EntryBase*> mEntries;
    ZevString mChanged;
};
