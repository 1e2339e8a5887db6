#include "scene/processing/zev_renaming_strategy.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_object.h"

#include <new>

namespace {

constexpr int kNamesPerBlock = 20;

} // namespace

ZevRenamingStrategy::ZevRenamingStrategy(int nameSpaceSymbol)
    : mNameSpaceSymbol(nameSpaceSymbol), mNames(kNamesPerBlock)
{
}

ZevRenamingStrategy::ZevRenamingStrategy() : ZevRenamingStrategy(':') {}

ZevRenamingStrategy::~ZevRenamingStrategy() { ZevRenamingStrategy::CleanUp(); }

void ZevRenamingStrategy::CleanUp()
{
    for (int i = 0; i < mNames.GetCount(); ++i) {
        auto* entry = static_cast<NameEntry*>(mNames.GetAt(i));
        if (entry) {
            entry->~NameEntry();
            ZevFree(entry);
        }
    }
    mNames.Clear();
}

ZevRenamingStrategy::NameEntry* ZevRenamingStrategy::FindName(const char* name)
{
    return static_cast<NameEntry*>(mNames.Find(name));
}

bool ZevRenamingStrategy::AddName(const char* name, int count)
{
    void* memory = ZevMalloc(sizeof(NameEntry));
    if (!memory)
        return false;
    auto* entry = new (memory) NameEntry{ZevString(name), count};
    if (mNames.Add(name, entry))
        return true;
    entry->~NameEntry();
    ZevFree(entry);
    return false;
}

ZevString ZevRenamingStrategy::NoPrefixName(const char* name) { return ZevObject::StripPrefix(name); }

ZevString ZevRenamingStrategy::NoPrefixName(const ZevString& name) { return ZevObject::StripPrefix(name); }

bool ZevRenamingStrategy::EncodeRepeatedName(ZevObjectName& name)
{
    SetNamesCaseSensitive(true);
    bool changed = false;
    ZevString current = name.GetCurrentName();
    if (NameEntry* entry = FindName(current)) {
        entry->count += 1;
        current = entry->name;
        EncodeDuplicate(current, entry->count);
        name.SetCurrentName(current);
        changed = true;
    }
    const int separator = current.ReverseFind(NameSpaceCharacter());
    if (separator >= 0)
        name.SetNameSpace(current.Left(static_cast<size_t>(separator)));
    AddName(current, 0);
    return changed;
}

bool ZevRenamingStrategy::DecodeNameTags(ZevObjectName& name)
{
    ZevString current = name.GetCurrentName();
    const bool duplicate = DecodeDuplicate(current);
    const bool letterCase = DecodeCaseInsensitive(current);
    if (duplicate || letterCase)
        name.SetCurrentName(current);
    return duplicate || letterCase;
}
