#pragma once

// The lists one ZEV 6 write keeps: the Definitions table (the ZEV 7
// writer's table, with its entries moved into the ZEV 6 order), the names
// referenced objects are written under, and the objects moved out of
// sub-documents for the write.

#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_definitions.h"
#include "scene/formats/zev7/zev7_write_state.h"

#include <vector>

class ZevDocument;
class ZevObject;

using Zev6DefinitionTable = Zev7DefinitionTable;
using Zev6DefinitionEntry = Zev7DefinitionEntry;

using Zev6WriteReferenceList = Zev7WriteReferenceList;

class Zev6DocumentRenameList {
public:
    void Add(ZevObject* object, ZevDocument* document, const ZevString& formerName, const ZevString& newName)
    {
        mRecords.push_back({object, document, formerName, newName});
    }
    int GetCount() const { return static_cast<int>(mRecords.size()); }
    ZevObject* GetObject(int index) const { return mRecords[index].object; }
    ZevDocument* GetDocument(int index) const { return mRecords[index].document; }
    const ZevString& GetFormerName(int index) const { return mRecords[index].formerName; }
    const ZevString& GetNewName(int index) const { return mRecords[index].newName; }
    // Takes over every record of the other list, which is left empty.
    void Append(Zev6DocumentRenameList& other);
    void Clear() { mRecords.clear(); }
    void Release() { std::vector<Record>().swap(mRecords); }

private:
    struct Record {
        ZevObject* object;
        ZevDocument* document;
        ZevString formerName;
        ZevString newName;
    };
    std::vector<Record> mRecords;
};
