#pragma once

// The writer's Definitions table: one entry per ZEV type name in
// first-counted order, with its object count and the flags that decide
// whether the generic writer writes its objects and whether the type gets
// a PropertyTemplate.

#include "scene/core/zev_array.h"
#include "scene/core/zev_class_id.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_class_families.h"

struct Zev7DefinitionEntry {
    ZevClassId classId;
    ZevString typeName;
    bool nativeClass = false;
    int count = 0;
    bool genericWrite = true;
    bool propertyTemplate = true;
};

class Zev7DefinitionTable {
public:
    Zev7DefinitionTable() = default;
    ~Zev7DefinitionTable() { Clear(); }
    Zev7DefinitionTable(const Zev7DefinitionTable&) = delete;
    Zev7DefinitionTable& operator=(const Zev7DefinitionTable&) = delete;

    void Clear();
    // Counts one object of the type; an empty name counts nothing (false).
    bool AddDefinition(const char* typeName, const ZevClassId& classId, bool nativeClass);
    // Takes out the first entry of the name and inserts it at the index;
    // a negative index or one past the end puts it last.
    void MoveEntry(const char* typeName, int index);
    // Counts the object under its runtime class's ZEV type name (the
    // nearest ancestor's when its own is empty).
    void AddDefinitionForObject(const ZevObject* object);
    Zev7DefinitionEntry* FindDefinition(const char* typeName);
    const Zev7DefinitionEntry* FindDefinition(const char* typeName) const;
    int GetEntryCount() const { return mEntries.GetCount(); }
    Zev7DefinitionEntry& GetEntry(int index) { return *mEntries[index]; }
    const Zev7DefinitionEntry& GetEntry(int index) const { return *mEntries[index]; }
    int GetTotalCount() const { return mTotal; }

private:
    ZevArray<Zev7DefinitionEntry*> mEntries;
    int mTotal = 0;
};

// A new entry from the toolkit's allocation hooks; null when that fails.
Zev7DefinitionEntry* Zev7NewDefinitionEntry();
void Zev7FreeDefinitionEntry(Zev7DefinitionEntry* entry);

// The ZEV type name an object is counted and written under.
const char* Zev7ZevTypeNameOf(const ZevObject* object);

// The generic objects: savable, and their type's entry has the
// generic-write flag. Nothing passes without a table.
class Zev7GenericObjectFilter : public Zev7CollectFilter {
public:
    explicit Zev7GenericObjectFilter(const Zev7DefinitionTable* table) : mTable(table) {}
    bool Accept(ZevObject* object) const override;

private:
    const Zev7DefinitionTable* mTable;
};
