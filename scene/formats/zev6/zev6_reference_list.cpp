/*
 * Holds a scene file's named references as heap entries the list owns. Add fills an entry, Find
 * looks one up, and Clear, which the destructor also runs, gives them back. Entries are built with
 * placement new in ZevMalloc memory, so they end with an explicit destructor call and ZevFree, not
 * delete.
 */
#include "scene/formats/zev6/zev6_reference_list.h"

#include "scene/core/zev_alloc.h"

#include <cstring>
#include <new>

bool Zev6ReferenceList::Add(bool external, const char* referenceName, const char* objectName,
                            const char* rootDocumentName, const char* documentPath)
{
    void* block = ZevMalloc(sizeof(Zev7ReferenceEntry));
    if (!block)
        return false;
    auto* entry = new (block) Zev7ReferenceEntry();
    entry->external = external;
    entry->referenceName = referenceName ? referenceName : "";
    entry->objectName = objectName ? objectName : "";
    entry->rootDocumentName = rootDocumentName ? rootDocumentName : "";
    entry->documentPath = documentPath ? documentPath : "";
    // A negative index means the array did not take the pointer; nothing else would own the entry,
    // so it is undone here.
    if (mEntries.Add(entry) < 0) {
        entry->~Zev7ReferenceEntry();
        ZevFree(block);
        return false;
    }
    return true;
}

bool Zev6ReferenceList::Find(const char* referenceName, ZevString& objectName, bool& external,
                             ZevObject*& object) const
{
    // Reset first, so a miss leaves null and false; objectName keeps the caller's value.
    object = nullptr;
    external = false;
    if (!referenceName)
        return false;
    for (const Zev7ReferenceEntry* entry : mEntries) {
        if (std::strcmp(entry->referenceName.Buffer(), referenceName) == 0) {
            objectName = entry->objectName;
            object = entry->object;
            external = entry->external;
            return true;
        }
    }
    return false;
}

bool Zev6ReferenceList::AllResolved() const
{
    // An empty list counts as resolved.
    for (const Zev7ReferenceEntry* entry : mEntries) {
        if (entry->external && !entry->object)
            return false;
    }
    return true;
}

void Zev6ReferenceList::Clear()
{
    for (Zev7ReferenceEntry* entry : mEntries) {
        entry->~Zev7ReferenceEntry();
        ZevFree(entry);
    }
    mEntries.Clear();
}
