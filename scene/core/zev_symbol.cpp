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

// The entries of recent names by a hash of their text, so literals and
// reused buffers alike skip the tree walk; the text decides. Emptied with
// the table.
constexpr int kInternMemoBits = 10;
const ZevString* gInternMemo[1 << kInternMemoBits];

const ZevString*& InternMemoSlot(const char* text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char* at = text; *at; ++at)
        hash = (hash ^ static_cast<unsigned char>(*at)) * 1099511628211ull;
    return gInternMemo[(hash * 0x9e3779b97f4a7c15ull) >> (64 - kInternMemoBits)];
}

void ForgetInternMemo()
{
    for (const ZevString*& slot : gInternMemo)
        slot = nullptr;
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
    const ZevString*& slot = InternMemoSlot(text);
    if (slot && std::strcmp(slot->Buffer(), text) == 0)
        return ZevNameSymbolRef(slot);
    for (NameTable::Node* node = gNameTable->GetRoot(); node;) {
        const int order = node->key.Compare(text);
        if (order == 0) {
            slot = &node->key;
            return ZevNameSymbolRef(&node->key);
        }
        node = order > 0 ? node->left : node->right;
    }
    const ZevString* entry = &gNameTable->Insert(ZevString(name), 0).node->key;
    slot = entry;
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
