#pragma once

// The toolkit's list of texts, each with a caller's pointer-size reference
// that the list does not own. Items come from the allocation hooks.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

#include <cstdint>

struct ZevStringListItem {
    ZevString text;
    intptr_t reference;
};

class ZevStringList {
public:
    ZevStringList() = default;
    // Copies are new items with the same texts and references, in order.
    ZevStringList(const ZevStringList& other);
    ZevStringList& operator=(const ZevStringList& other);
    virtual ~ZevStringList();

    // False when the index is not inside the list.
    virtual bool SetStringAt(int index, const char* text);
    // An index at or beyond the count appends; the position used, or -1 for
    // a negative index.
    virtual int InsertAt(int index, const char* text, intptr_t reference = 0);
    // False when the index is not inside the list.
    virtual bool RemoveAt(int index);
    virtual void Clear();
    // Appends the texts joined by "~".
    virtual void GetText(ZevString& text) const;
    // Replaces the items by the "~"-separated parts of the text; a trailing
    // empty part is dropped. The result of the last insertion, 0 when none.
    virtual int SetText(const char* text);

    int Add(const char* text, intptr_t reference = 0) { return InsertAt(GetCount(), text, reference); }
    int GetCount() const { return mItems.GetCount(); }
    // Null outside 0..count-1.
    const char* GetStringAt(int index) const;
    intptr_t GetReferenceAt(int index) const;
    // First item with exactly this text, -1 when none.
    int Find(const char* text) const;

private:
    void CopyItemsFrom(const ZevStringList& other);

    ZevArray<ZevStringListItem*> mItems;
};

// Destroys and frees every non-null string of the array, then clears it.
void ZevArrayDeleteAll(ZevArray<ZevString*>& array);
