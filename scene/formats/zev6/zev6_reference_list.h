#pragma once

// The entries of a ZEV 6 References section: reference name, the object's
// class-prefixed name, the document path it lives under, and the object
// the resolution found (the entry form is the ZEV 7 reader's).

#include "scene/core/zev_array.h"
#include "scene/formats/zev7/zev7_reader_state.h"

class Zev6ReferenceList {
public:
    Zev6ReferenceList() = default;
    ~Zev6ReferenceList() { Clear(); }
    Zev6ReferenceList(const Zev6ReferenceList&) = delete;
    Zev6ReferenceList& operator=(const Zev6ReferenceList&) = delete;

    // Appends an entry with no object; false when it cannot be allocated.
    bool Add(bool external, const char* referenceName, const char* objectName, const char* rootDocumentName,
             const char* documentPath);
    // The first entry of the name, compared byte for byte.
    bool Find(const char* referenceName, ZevString& objectName, bool& external, ZevObject*& object) const;
    // False when an external entry has no object.
    bool AllResolved() const;
    int GetCount() const { return mEntries.GetCount(); }
    Zev7ReferenceEntry& GetEntry(int index) { return *mEntries[index]; }
    void Clear();

private:
    ZevArray<Zev7ReferenceEntry*> mEntries;
};
