/*
 * Keeps an ordered list of texts, each in its own allocated item beside a caller's integer; the
 * array holds only pointers to the items. InsertAt is the one place that makes items, and copying,
 * assignment and SetText all go through it. DeleteItem undoes that work for removal, clearing and
 * destruction. GetText and SetText convert between the list and one "~"-joined text.
 */
#include "scene/core/zev_string_list.h"

#include "scene/core/zev_alloc.h"

#include <new>

namespace {

// Items are built by placement new in ZevMalloc memory, so the destructor runs by hand before the
// block is freed.
void DeleteItem(ZevStringListItem* item)
{
    item->~ZevStringListItem();
    ZevFree(item);
}

}  // namespace

ZevStringList::ZevStringList(const ZevStringList& other) { CopyItemsFrom(other); }

ZevStringList& ZevStringList::operator=(const ZevStringList& other)
{
    // On self-assignment, Clear would destroy the items before they could be copied.
    if (this != &other) {
        Clear();
        CopyItemsFrom(other);
    }
    return *this;
}

ZevStringList::~ZevStringList()
{
    // Not the virtual Clear: a derived list is already gone here.
    for (ZevStringListItem* item : mItems)
        DeleteItem(item);
    mItems.Clear();
}

// InsertAt is virtual: the copy constructor reaches the version here, while assignment reaches a
// derived override.
void ZevStringList::CopyItemsFrom(const ZevStringList& other)
{
    for (const ZevStringListItem* item : other.mItems)
        InsertAt(GetCount(), item->text, item->reference);
}

bool ZevStringList::SetStringAt(int index, const char* text)
{
    if (index < 0 || index >= GetCount())
        return false;
    mItems[index]->text = text;
    return true;
}

int ZevStringList::InsertAt(int index, const char* text, intptr_t reference)
{
    if (index < 0)
        return -1;
    ZevStringListItem* item = new (ZevMalloc(sizeof(ZevStringListItem))) ZevStringListItem{ZevString(text), reference};
    const int at = mItems.InsertAt(index, &item);
    // The array took no pointer, so the item would leak unless deleted here.
    if (at < 0)
        DeleteItem(item);
    return at;
}

bool ZevStringList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    ZevStringListItem* item = mItems[index];
    mItems.RemoveAt(index);
    DeleteItem(item);
    return true;
}

void ZevStringList::Clear()
{
    for (ZevStringListItem* item : mItems)
        DeleteItem(item);
    mItems.Clear();
}

void ZevStringList::GetText(ZevString& text) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0)
            text += '~';
        text += mItems[i]->text;
    }
}

// "a~~b~" gives "a", "" and "b" and returns 2, the position of "b".
int ZevStringList::SetText(const char* text)
{
    // The text may belong to one of the items about to be cleared.
    const ZevString work(text);
    Clear();
    int result = 0;
    const char* part = work.Buffer();
    for (const char* c = part; *c; ++c) {
        if (*c == '~') {
            result = InsertAt(GetCount(), ZevString(part, static_cast<size_t>(c - part)), 0);
            part = c + 1;
        }
    }
    if (*part)
        result = InsertAt(GetCount(), part, 0);
    return result;
}

// The pointer leads into the list's own text, so don't keep it past a change or removal of that
// item.
const char* ZevStringList::GetStringAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return mItems[index]->text;
}

intptr_t ZevStringList::GetReferenceAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return 0;
    return mItems[index]->reference;
}

int ZevStringList::Find(const char* text) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (mItems[i]->text == text)
            return i;
    }
    return -1;
}

void ZevArrayDeleteAll(ZevArray<ZevString*>& array)
{
    for (ZevString* text : array) {
        if (text) {
            text->~ZevString();
            ZevFree(text);
        }
    }
    array.Clear();
}
