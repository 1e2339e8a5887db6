/*
 * Counts objects under their ZEV type names and answers questions by that name. The table's array
 * holds pointers to entries from the toolkit's allocator and Clear frees them, so an entry pointer
 * or reference must not be used after that. Counting, moving and the generic filter share one
 * linear, case-sensitive search.
 */
#include "scene/formats/zev7/zev7_definitions.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_object.h"

#include <cstring>
#include <new>

Zev7DefinitionEntry* Zev7NewDefinitionEntry()
{
    void* block = ZevMalloc(sizeof(Zev7DefinitionEntry));
    return block ? new (block) Zev7DefinitionEntry() : nullptr;
}

void Zev7FreeDefinitionEntry(Zev7DefinitionEntry* entry)
{
    if (!entry)
        return;
    // Placement new built the entry in a ZevMalloc block, so the destructor is run by hand before
    // the block goes back.
    entry->~Zev7DefinitionEntry();
    ZevFree(entry);
}

const char* Zev7ZevTypeNameOf(const ZevObject* object)
{
    return object ? object->GetRuntimeClassId().GetZevTypeName(true) : "";
}

void Zev7DefinitionTable::Clear()
{
    for (Zev7DefinitionEntry* entry : mEntries)
        Zev7FreeDefinitionEntry(entry);
    mEntries.Clear();
    mTotal = 0;
}

bool Zev7DefinitionTable::AddDefinition(const char* typeName, const ZevClassId& classId, bool nativeClass)
{
    if (!typeName || typeName[0] == '\0')
        return false;
    Zev7DefinitionEntry* entry = FindDefinition(typeName);
    if (entry) {
        // A repeated name only raises the count; the class id and native flag stay those of the
        // first call.
        ++entry->count;
    } else {
        entry = Zev7NewDefinitionEntry();
        if (!entry)
            return false;
        entry->classId = classId;
        entry->typeName = typeName;
        entry->nativeClass = nativeClass;
        entry->count = 1;
        if (mEntries.Add(entry) < 0) {
            // The array did not take the entry, so it is freed here and the total stays as it was.
            Zev7FreeDefinitionEntry(entry);
            return false;
        }
    }
    ++mTotal;
    return true;
}

void Zev7DefinitionTable::MoveEntry(const char* typeName, int index)
{
    Zev7DefinitionEntry* entry = FindDefinition(typeName);
    if (!entry)
        return;
    mEntries.RemoveAt(mEntries.Find(entry));
    // The index counts positions after the removal: in A, B, C, moving A to 1 gives B, A, C, and
    // moving it to 2 takes the append path to B, C, A.
    if (index < 0 || index >= mEntries.GetCount())
        mEntries.Add(entry);
    else
        mEntries.InsertAt(index, &entry);
}

void Zev7DefinitionTable::AddDefinitionForObject(const ZevObject* object)
{
    if (!object)
        return;
    const ZevClassId runtime = object->GetRuntimeClassId();
    AddDefinition(runtime.GetZevTypeName(true), runtime, runtime == object->GetClassId());
}

Zev7DefinitionEntry* Zev7DefinitionTable::FindDefinition(const char* typeName)
{
    if (!typeName)
        return nullptr;
    for (Zev7DefinitionEntry* entry : mEntries) {
        if (std::strcmp(entry->typeName.Buffer(), typeName) == 0)
            return entry;
    }
    return nullptr;
}

const Zev7DefinitionEntry* Zev7DefinitionTable::FindDefinition(const char* typeName) const
{
    return const_cast<Zev7DefinitionTable*>(this)->FindDefinition(typeName);
}

bool Zev7GenericObjectFilter::Accept(ZevObject* object) const
{
    if (!mTable || !object->GetObjectFlags(ZevObject::eZevObjectSavable))
        return false;
    const Zev7DefinitionEntry* entry = mTable->FindDefinition(Zev7ZevTypeNameOf(object));
    return entry && entry->genericWrite;
}
