#include "scene/formats/collada/collada_late_texts.h"

void ColladaLateTexts::Link(int number)
{
    EntryBase* entry = mEntries[number];
    const auto last = mLastOfSource.Insert(entry->source, number);
    if (!last.inserted) {
        entry->previous = last.node->value;
        last.node->value = number;
    }
}

void ColladaLateTexts::Settle(const void* source)
{
    const auto* last = mLastOfSource.Find(source);
    for (int number = last ? last->value : -1; number >= 0; number = mEntries[number]->previous) {
        EntryBase* entry = mEntries[number];
        if (entry->reference)
            WriteNow(*entry, entry->reference->parent);
    }
}

void ColladaLateTexts::WriteNow(EntryBase& entry, xmlNode* element)
{
    if (entry.reference) {
        xmlUnlinkNode(entry.reference);
        xmlFreeNode(entry.reference);
        entry.reference = nullptr;
    }
    ColladaTextBuilder text;
    entry.Write(text);
    text.MoveIntoElement(element);
}

void ColladaLateTexts::DropFrom(int mark)
{
    for (int i = mEntries.GetCount() - 1; i >= mark && i >= 0; --i) {
        EntryBase* entry = mEntries[i];
        if (auto* last = mLastOfSource.Find(entry->source)) {
            if (entry->previous >= 0)
                last->value = entry->previous;
            else
                mLastOfSource.Erase(last);
        }
        delete entry;
        mEntries.RemoveLast();
    }
}

bool ColladaLateTexts::WriteText(int number, ZevXmlTextOutput& output)
{
    if (number < 0 || number >= mEntries.GetCount() || !mEntries[number]->reference)
        return false;
    ColladaLateTextStream text(output);
    mEntries[number]->Write(text);
    return !output.Failed();
}
