/*
 * Keeps number texts by their index until the save, then writes each one where its reference node
 * stands. Both ways out, WriteNow into the element and WriteText into the output, run the entry's
 * maker and then Announced, which holds the result against the promised count and words a message
 * for the first mismatch only. The array owns its entries, and an entry's position is the number
 * its reference carries.
 */
#include "scene/formats/collada/collada_late_texts.h"

#include "scene/io/zev_read_connections.h"

#include <cstdio>

namespace {

ZevString ColladaCountText(long long count)
{
    char text[24];
    std::snprintf(text, sizeof text, "%lld", count);
    return ZevString(text);
}

} // namespace

template <typename Text>
bool ColladaLateTexts::Announced(const EntryBase& entry, const Text& text)
{
    if (!text.Refused() && text.Numbers() == entry.numbers)
        return true;
    if (mChanged.IsEmpty()) {
        mChanged = "Mesh " + ZevQuotedInNote(entry.owner.Buffer()) + " changed after its counts were written: its <" +
                   entry.element + ">";
        if (text.Refused())
            mChanged += " reads outside them";
        else
            mChanged += " holds " + ColladaCountText(text.Numbers()) + " numbers where " +
                        ColladaCountText(entry.numbers) + " were announced";
    }
    return false;
}

void ColladaLateTexts::WriteNow(EntryBase& entry, xmlNode* element)
{
    // Add also comes here when the array did not take the entry, so a reference may already stand
    // in the element.
    if (entry.reference) {
        xmlUnlinkNode(entry.reference);
        xmlFreeNode(entry.reference);
        entry.reference = nullptr;
    }
    ColladaTextBuilder text;
    entry.Write(text);
    Announced(entry, text);
    text.MoveIntoElement(element);
}

void ColladaLateTexts::DropFrom(int mark)
{
    // Taken from the back, so entries below mark keep the numbers their references carry.
    for (int i = mEntries.GetCount() - 1; i >= mark && i >= 0; --i) {
        delete mEntries[i];
        mEntries.RemoveLast();
    }
}

void ColladaLateTexts::Clear()
{
    DropFrom(0);
    mChanged.Clear();
}

bool ColladaLateTexts::WriteText(int number, ZevXmlTextOutput& output)
{
    if (number < 0 || number >= mEntries.GetCount())
        return false;
    EntryBase* entry = mEntries[number];
    // Only where the writer placed it, once: a reference anywhere else is
    // no text of this document.
    if (!entry->reference || entry->written)
        return false;
    // Set before writing, so a text that fails halfway is not begun again.
    entry->written = true;
    ColladaLateTextStream text(output);
    entry->Write(text);
    // A failed output returns first and is not recorded as a changed mesh.
    return !output.Failed() && Announced(*entry, text);
}
