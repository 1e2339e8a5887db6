#include "scene/core/zev_alloc.h"
#include "scene/core/zev_property_table.h"

#include <cstring>
#include <new>

namespace {

// ASCII letters only, like the toolkit's other case-blind comparisons.
bool EqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

}  // namespace

bool ZevPropertyTable::NameKeyLess::operator()(const NameKey& a, const NameKey& b) const
{
    if (a.parentId != b.parentId)
        return a.parentId < b.parentId;
    return std::strcmp(a.name, b.name) < 0;
}

int ZevPropertyTable::Find(int parentId, const char* name, const ZevPropertyTable* typeTable,
                           bool caseSensitive) const
{
    if (!name)
        return -1;
    // Without an index of its own a table looks names up case-blind too;
    // an index only answers case-sensitive lookups then.
    const NameIndex* index = HasNameIndex() ? LookupNameIndex() : caseSensitive ? LookupNameIndex() : nullptr;
    if (index) {
        const NameIndex::Node* node = index->Find(NameKey{parentId, name});
        if (!node)
            return -1;
        const ZevPropertyDefinition* definition = FindDefinition(node->value);
        if (!typeTable || (definition && definition->typeTable == typeTable))
            return node->value;
    }
    for (int child = GetFirstChild(parentId); child != -1; child = GetNextSibling(child)) {
        const ZevPropertyDefinition* definition = FindDefinition(child);
        if (!definition)
            continue;
        if (typeTable && definition->typeTable != typeTable)
            continue;
        const char* childName = definition->GetName();
        if (caseSensitive ? std::strcmp(childName, name) == 0 : EqualNoCase(childName, name))
            return child;
    }
    return -1;
}

int ZevPropertyTable::FindHierarchical(int parentId, const char* path, const ZevPropertyTable* typeTable,
                                       bool caseSensitive, const char* separators) const
{
    if (!path)
        return -1;
    int current = parentId;
    const char* rest = path;
    if (separators && *separators) {
        for (size_t cut = std::strcspn(rest, separators); rest[cut] != '\0'; cut = std::strcspn(rest, separators)) {
            const ZevString part(rest, cut);
            current = Find(current, part.Buffer(), nullptr, caseSensitive);
            if (current == -1)
                return -1;
            rest += cut + 1;
        }
    }
    return Find(current, rest, typeTable, caseSensitive);
}

const ZevPropertyTable::NameIndex* ZevPropertyTable::ReadyNameIndex() const
{
    if (!HasNameIndex())
        return nullptr;
    if (!mNameIndex) {
        void* block = ZevMalloc(sizeof(NameIndex));
        if (!block)
            return nullptr;
        mNameIndex = new (block) NameIndex();
        ZevPropertyTableEntry* entry = FindEntry(0);
        for (int id = entry ? 0 : NextId(0, &entry); id != -1; id = NextId(id, &entry)) {
            const ZevPropertyDefinition* definition = FindDefinition(id);
            if (definition)
                mNameIndex->Insert(NameKey{entry->parentId, definition->GetName()}, id);
        }
    }
    return mNameIndex;
}

const ZevPropertyTable::NameIndex* ZevPropertyTable::LookupNameIndex() const
{
    // An instance with no definitions of its own has its parent's names at
    // its parent's ids, and a root parent's index follows every change.
    if (!mNameIndex && mOwnDefinitionCount == 0 && mParent && !mParent->mParent && mParent->HasNameIndex())
        return mParent->ReadyNameIndex();
    return HasNameIndex() ? ReadyNameIndex() : nullptr;
}

void ZevPropertyTable::AddNameKey(int id, const ZevPropertyTableEntry* entry)
{
    if (!mNameIndex || !entry->definition)
        return;
    // An equal key keeps the first, lowest id.
    mNameIndex->Insert(NameKey{entry->parentId, entry->definition->GetName()}, id);
}

void ZevPropertyTable::DropNameKey(int id, int parentId, const char* name)
{
    if (!mNameIndex || FindEntry(id))
        return;
    NameIndex::Node* node = mNameIndex->Find(NameKey{parentId, name});
    if (!node || node->value != id)
        return;
    mNameIndex->Erase(node);
    // A later sibling of the same name is what a lookup finds now.
    for (int child = GetFirstChild(parentId); child != -1; child = GetNextSibling(child)) {
        const ZevPropertyDefinition* definition = FindDefinition(child);
        if (definition && std::strcmp(definition->GetName(), name) == 0) {
            mNameIndex->Insert(NameKey{parentId, definition->GetName()}, child);
            return;
        }
    }
}

// An instance's index is built by the first lookup that needs it: one with
// no definitions of its own uses its class table's instead, so making an
// object builds none. A root's is built at once, so that lookups through
// its instances only read it.
void ZevPropertyTable::BeginNameIndex()
{
    if (mNameIndexCount != 0)
        return;
    mNameIndexCount = 1;
    if (!mParent)
        ReadyNameIndex();
}

void ZevPropertyTable::EndNameIndex()
{
    if (mNameIndexCount == 0)
        return;
    if (mNameIndexCount-- == 1 && mNameIndex) {
        mNameIndex->~NameIndex();
        ZevFree(mNameIndex);
        mNameIndex = nullptr;
    }
}
