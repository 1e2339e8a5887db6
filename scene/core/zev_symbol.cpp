#include "scene/core/zev_symbol.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_map.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The interned text is the node's key; the value carries nothing.
using NameTable = ZevRedBlackTree<ZevString, char>;

NameTable* gNameTable = nullptr;

// The entries of recent texts by their pointer: the same literals come
// back for every property made. The text decides, as the same pointer may
// hold another name by now. Emptied with the table.
struct InternMemo {
    const char* text;
    const ZevString* entry;
};
constexpr int kInternMemoBits = 8;
InternMemo gInternMemo[1 << kInternMemoBits];

InternMemo& InternMemoSlot(const char* text)
{
    const uint64_t bits = reinterpret_cast<uintptr_t>(text);
    return gInternMemo[(bits * 0x9e3779b97f4a7c15ull) >> (64 - kInternMemoBits)];
}

void ForgetInternMemo()
{
    for (InternMemo& slot : gInternMemo)
        slot = InternMemo{nullptr, nullptr};
}

struct SymbolKey {
    ZevString name;
    ZevString realm;
};

struct SymbolKeyLess {
    // Realm first, then name, both byte-wise.
    bool operator()(const SymbolKey& a, const SymbolKey& b) const
    {
        if (a.realm != b.realm)
            return a.realm < b.realm;
        return a.name < b.name;
    }
};

struct SymbolIdTable {
    ZevRedBlackTree<SymbolKey, int, SymbolKeyLess> ids;
    int nextId = 1;
};

SymbolIdTable& SymbolIds()
{
    // Lives for the whole process and is emptied at exit.
    static SymbolIdTable table;
    return table;
}

}  // namespace

void ZevNameSymbolTable::Create()
{
    if (!gNameTable)
        gNameTable = new (ZevMalloc(sizeof(NameTable))) NameTable();
}

void ZevNameSymbolTable::Destroy()
{
    if (!gNameTable)
        return;
    ForgetInternMemo();
    gNameTable->~NameTable();
    ZevFree(gNameTable);
    gNameTable = nullptr;
}

bool ZevNameSymbolTable::Exists() { return gNameTable != nullptr; }

ZevNameSymbolRef ZevNameSymbolTable::Intern(const char* name)
{
    if (!name)
        return ZevNameSymbolRef();
    return InternOrNull(name);
}

ZevNameSymbolRef ZevNameSymbolTable::InternOrNull(const char* name)
{
    if (!gNameTable)
        return ZevNameSymbolRef();
    // Nearly every name is in the table already: find it by its text, and
    // make the string a new entry needs only when it is not.
    const char* text = name ? name : "";
    InternMemo& slot = InternMemoSlot(text);
    if (slot.text == text && std::strcmp(slot.entry->Buffer(), text) == 0)
        return ZevNameSymbolRef(slot.entry);
    for (NameTable::Node* node = gNameTable->GetRoot(); node;) {
        const int order = node->key.Compare(text);
        if (order == 0) {
            slot = InternMemo{text, &node->key};
            return ZevNameSymbolRef(&node->key);
        }
        node = order > 0 ? node->left : node->right;
    }
    const ZevString* entry = &gNameTable->Insert(ZevString(name), 0).node->key;
    slot = InternMemo{text, entry};
    return ZevNameSymbolRef(entry);
}

int ZevNameSymbolTable::GetCount() { return gNameTable ? gNameTable->GetCount() : 0; }

ZevSymbolId::ZevSymbolId(const char* name, const char* realm)
{
    SymbolIdTable& table = SymbolIds();
    auto result = table.ids.Insert(SymbolKey{ZevString(name), ZevString(realm)}, table.nextId);
    if (result.inserted)
        ++table.nextId;
    mId = result.node->value;
}
