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
    int indexedId = -2;
    if (HasNameIndex() && !mNameIndex && mOwnDefinitionCount > 0 && mParent && !mParent->mParent &&
        mParent->HasNameIndex() && mParent->ReadyNameIndex()) {
        indexedId = FindThroughClassIndex(parentId, name);
    } else if (const ZevPropertyTable* indexed = HasNameIndex() || caseSensitive ? LookupNameIndex() : nullptr) {
        indexedId = indexed->FindInNameIndex(parentId, name);
    }
    if (indexedId != -2) {
        if (indexedId == -1 || !typeTable)
            return indexedId;
        const ZevPropertyDefinition* definition = FindDefinition(indexedId);
        if (definition && definition->typeTable == typeTable)
            return indexedId;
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

int ZevPropertyTable::FindThroughClassIndex(int parentId, const char* name) const
{
    // What an index of this table's own would answer: the lowest id of the
    // name. The class's ids keep its names here (an own definition at one
    // of them is a copy), so only an own id below the class's answer can
    // come first.
    const int classId = mParent->FindInNameIndex(parentId, name);
    EntryMap::Node* node = mEntries.GetRoot();
    while (node && node->left)
        node = node->left;
    for (; node && (classId == -1 || node->key < classId); node = EntryMap::Next(node)) {
        const ZevPropertyTableEntry* entry = node->value;
        if (entry->definition && entry->parentId == parentId && std::strcmp(entry->definition->GetName(), name) == 0)
            return node->key;
    }
    return classId;
}

const ZevPropertyTable* ZevPropertyTable::LookupNameIndex() const
{
    // An instance with no definitions of its own has its parent's names at
    // its parent's ids, and a root parent's index follows every change.
    if (!mNameIndex && mOwnDefinitionCount == 0 && mParent && !mParent->mParent && mParent->HasNameIndex())
        return mParent->ReadyNameIndex() ? mParent : nullptr;
    return HasNameIndex() && ReadyNameIndex() ? this : nullptr;
}

int ZevPropertyTable::FindInNameIndex(int parentId, const char* name) const
{
    NameMemo* slot = nullptr;
    if (!mParent) {
        if (!mNameMemo) {
            mNameMemo = static_cast<NameMemo*>(ZevMalloc(sizeof(NameMemo) * kNameMemoSlots));
            if (mNameMemo)
                ForgetNameMemo();
        }
        if (mNameMemo) {
            const uint64_t bits = reinterpret_cast<uintptr_t>(name) + static_cast<uint64_t>(parentId) * 8191u;
            slot = &mNameMemo[(bits * 0x9e3779b97f4a7c15ull) >> (64 - kNameMemoBits)];
            // The same pointer may hold another text by now: the key decides.
            if (slot->text == name && slot->parentId == parentId) {
                const auto* node = static_cast<const NameIndex::Node*>(slot->node);
                if (node->key.parentId == parentId && std::strcmp(node->key.name, name) == 0)
                    return node->value;
            }
        }
    }
    const NameIndex::Node* node = mNameIndex->Find(NameKey{parentId, name});
    if (!node)
        return -1;
    if (slot)
        *slot = NameMemo{name, parentId, node};
    return node->value;
}

int ZevPropertyTable::FindUnchangedClassChildWalk(int parentId, const char* name, uint32_t bits) const
{
    // The conditions under which Find answers from the class table's index.
    if (!name || mNameIndex || mOwnDefinitionCount != 0 || !mParent || mParent->mParent ||
        !mParent->HasNameIndex() || (!mParent->mNameIndex && !mParent->ReadyNameIndex()))
        return -1;
    const ZevPropertyTableEntry* classEntry = nullptr;
    const int id = mParent->FindInConstructionOrder(parentId, name, &classEntry);
    // A root shows its own flag values.
    if (id == -1 || !classEntry || (classEntry->flags.GetFlags() & bits) != bits || GetOwnEntry(id))
        return -1;
    return id;
}

int ZevPropertyTable::FindInConstructionOrder(int parentId, const char* name, const ZevPropertyTableEntry** entry) const
{
    // Past this many a class is not repeating itself.
    constexpr int kMaxSteps = 4096;
    if (!mSteps) {
        mSteps = static_cast<ConstructionSteps*>(ZevMalloc(sizeof(ConstructionSteps)));
        if (!mSteps)
            return -1;
        *mSteps = ConstructionSteps{mShapeStamp, 0, 0, 0, nullptr};
    }
    ConstructionSteps& steps = *mSteps;
    if (steps.shapeStamp != mShapeStamp) {
        steps.shapeStamp = mShapeStamp;
        steps.count = 0;
        steps.next = 0;
    }
    // The same pointer may hold another text by now: the definition decides.
    auto repeats = [&](int at) {
        const ConstructionStep& step = steps.items[at];
        return step.text == name && step.parentId == parentId &&
               std::strcmp(step.entry->definition->GetName(), name) == 0;
    };
    int at = steps.next;
    if (at >= steps.count || !repeats(at))
        at = steps.count > 0 && repeats(0) ? 0 : -1;
    if (at != -1) {
        steps.next = at + 1;
        *entry = steps.items[at].entry;
        return steps.items[at].id;
    }

    const int id = FindInNameIndex(parentId, name);
    const ZevPropertyTableEntry* found = id == -1 ? nullptr : GetOwnEntry(id);
    *entry = found;
    if (!found || !found->definition)
        return id;
    // An object made differently from the last one records its own order.
    if (steps.next < steps.count)
        steps.count = steps.next;
    if (steps.count == steps.capacity && steps.capacity < kMaxSteps) {
        const int capacity = steps.capacity == 0 ? 64 : steps.capacity * 2;
        void* grown = ZevRealloc(steps.items, sizeof(ConstructionStep) * static_cast<size_t>(capacity));
        if (grown) {
            steps.items = static_cast<ConstructionStep*>(grown);
            steps.capacity = capacity;
        }
    }
    if (steps.count < steps.capacity) {
        steps.items[steps.count++] = ConstructionStep{name, parentId, id, found};
        steps.next = steps.count;
    }
    return id;
}

void ZevPropertyTable::ForgetNameMemo() const
{
    if (!mNameMemo)
        return;
    for (int i = 0; i < kNameMemoSlots; ++i)
        mNameMemo[i] = NameMemo{nullptr, -1, nullptr};
}

void ZevPropertyTable::FreeNameIndex()
{
    if (mNameIndex) {
        mNameIndex->~NameIndex();
        ZevFree(mNameIndex);
        mNameIndex = nullptr;
    }
    if (mNameMemo) {
        ZevFree(mNameMemo);
        mNameMemo = nullptr;
    }
    if (mSteps) {
        ZevFree(mSteps->items);
        ZevFree(mSteps);
        mSteps = nullptr;
    }
}

void ZevPropertyTable::AddNameKey(int id, const ZevPropertyTableEntry* entry)
{
    if (!mNameIndex || !entry->definition)
        return;
    ForgetNameMemo();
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
    ForgetNameMemo();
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
    if (mNameIndexCount-- == 1)
        FreeNameIndex();
}
