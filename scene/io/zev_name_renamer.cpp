/*
 * Releases renamers and numbers repeated names. Rename looks the current name up in mByName: a
 * first meeting stores an entry owned by mEntries, a later one raises that entry's count and
 * appends it.
 */
#include "scene/io/zev_name_renamer.h"

#include "scene/core/zev_alloc.h"

#include <new>

void ZevNameRenamer::Destroy(ZevNameRenamer* renamer)
{
    if (!renamer)
        return;
    renamer->~ZevNameRenamer();
    ZevFree(renamer);
}

ZevUniqueNameRenamer::~ZevUniqueNameRenamer() { ZevUniqueNameRenamer::Clear(); }

void ZevUniqueNameRenamer::Clear()
{
    // The map goes first: its values point at the entries freed below.
    mByName.Clear();
    for (NameCount* entry : mEntries) {
        entry->~NameCount();
        ZevFree(entry);
    }
    mEntries.Clear();
}

bool ZevUniqueNameRenamer::Rename(ZevObjectName& name)
{
    mByName.SetCaseSensitive(true);
    const char* current = name.GetCurrentName();
    if (auto* entry = static_cast<NameCount*>(mByName.Find(current))) {
        entry->count += 1;
        ZevString renamed = entry->name;
        renamed += ZevString(entry->count);
        name.SetCurrentName(renamed);
        return true;
    }
    void* block = ZevMalloc(sizeof(NameCount));
    if (!block)
        return false;
    auto* entry = new (block) NameCount{ZevString(current), 0};
    // An entry stands in both or in neither: if the map refuses it, it leaves the list before it
    // is freed.
    if (mEntries.Add(entry) < 0 || !mByName.Add(current, entry)) {
        if (mEntries.GetCount() > 0 && mEntries[mEntries.GetCount() - 1] == entry)
            mEntries.RemoveLast();
        entry->~NameCount();
        ZevFree(entry);
    }
    return false;
}

ZevNameRenamer* ZevUniqueNameRenamer::Clone()
{
    void* block = ZevMalloc(sizeof(ZevUniqueNameRenamer));
    return block ? new (block) ZevUniqueNameRenamer() : nullptr;
}
