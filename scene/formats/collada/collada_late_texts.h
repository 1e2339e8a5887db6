#pragma once

// The number texts of a document's meshes (their sources' arrays, their
// polygon groups' index lists) written as the document is saved, from the
// mesh itself: the whole document's numbers never stand in memory at once
// (zev_xml_late_text.h). A text reads its mesh when the document is saved,
// so a mesh that goes or changes before has its texts made first (Settle).

#include "scene/formats/collada/collada_text_builder.h"

#include "scene/core/zev_array.h"
#include "scene/core/zev_map.h"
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
    // ColladaLateTextStream, from what `source` holds. The text must not be
    // empty and hold only numbers, blanks and line breaks. Without room for
    // a reference it is made at once.
    template <typename Make>
    void Add(xmlNode* element, const void* source, Make make)
    {
        if (!element)
            return;
        auto* entry = new Entry<Make>(source, std::move(make));
        entry->reference = ZevXmlAddLateTextReference(element, mEntries.GetCount());
        if (entry->reference && mEntries.Add(entry) >= 0) {
            Link(mEntries.GetCount() - 1);
            return;
        }
        WriteNow(*entry, element);
        delete entry;
    }
    // The texts made from `source`, made now into their elements.
    void Settle(const void* source);
    // The texts added from here on can be forgotten (DropFrom) when their
    // elements go unsaved.
    int Mark() const { return mEntries.GetCount(); }
    void DropFrom(int mark);
    void Clear() { DropFrom(0); }

    bool WriteText(int number, ZevXmlTextOutput& output) override;

private:
    struct EntryBase {
        explicit EntryBase(const void* from) : source(from) {}
        virtual ~EntryBase() = default;
        virtual void Write(ColladaTextBuilder& text) = 0;
        virtual void Write(ColladaLateTextStream& text) = 0;
        const void* source;
        // Null once the text was made into its element.
        xmlNode* reference = nullptr;
        // The entry of the same source added before, -1 for none.
        int previous = -1;
    };
    template <typename Make>
    struct Entry : EntryBase {
        Entry(const void* from, Make&& making) : EntryBase(from), make(std::move(making)) {}
        void Write(ColladaTextBuilder& text) override { make(text); }
        void Write(ColladaLateTextStream& text) override { make(text); }
        Make make;
    };
    // Chains the entry to the others of its source.
    void Link(int number);
    // The entry's text made into the element, in place of its reference.
    static void WriteNow(EntryBase& entry, xmlNode* element);

    ZevArray<EntryBase*> mEntries;
    // Per source the last of its entries, so settling one mesh does not
    // walk the texts of every other.
    ZevRedBlackTree<const void*, int> mLastOfSource;
};
