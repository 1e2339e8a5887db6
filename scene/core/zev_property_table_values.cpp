/*
 * Reads, writes and drops a table's own values, definitions and flags on top of what its chain of
 * parent tables supplies. A value read takes the nearest table that holds one; a first write
 * clones the inherited value into this table's entry, so the parents and their other instances
 * stay unchanged. Going back to eZevInherit releases that copy and lets RemoveIfEmpty clear an
 * entry with nothing left in it. Flags are not cloned: an entry holds bits with a mask, and
 * ChainFlags merges them from the root down.
 */
#include "scene/core/zev_property_table.h"

#include "scene/core/zev_property_types.h"

namespace {

// Types whose reading into the same type copies the stored value as it is.
bool CopiedAsStored(ZevValueType type)
{
    switch (type) {
    case eZevTypeBool:
    case eZevTypeInteger:
    case eZevTypeDouble:
    case eZevTypeDouble2:
    case eZevTypeDouble3:
    case eZevTypeDouble4:
    case eZevTypeDouble4x4:
    case eZevTypeString: return true;
    default: return false;
    }
}

// True when the value, read in the caller's type, equals the caller's buffer.
bool ValueEquals(const ZevPropertyValue* value, const void* buffer, int valueType)
{
    const auto type = static_cast<ZevValueType>(valueType);
    // Read in its own type a value is its storage: compared where it lies.
    if (value->GetType() == type && CopiedAsStored(type) && value->GetStorage())
        return ZevValueTypeEqual(value->GetStorage(), buffer, type);
    // Other types are converted into scratch storage first. A type without storage or a failed
    // conversion counts as different, so Set goes on to write instead of skipping.
    const ZevScratchValue scratch(type);
    return scratch.Get() && value->Get(scratch.Get(), type) && ZevValueTypeEqual(scratch.Get(), buffer, type);
}

}  // namespace

// ---- values -------------------------------------------------------------------

bool ZevPropertyTable::Get(int id, void* value, int valueType) const
{
    const ZevPropertyValue* found = FindValue(id);
    return found && found->Get(value, static_cast<ZevValueType>(valueType));
}

bool ZevPropertyTable::GetDefaultValue(int id, void* value, int valueType) const
{
    // FindValue reports the holder, so the loop jumps from holder to holder: with values in this
    // table and its grandparent only, origin goes from this table to the grandparent and stops
    // there.
    ZevPropertyTable* origin = nullptr;
    if (!FindValue(id, &origin))
        return false;
    // The farthest table of the chain holding a value is where it came from.
    for (ZevPropertyTable* holder = nullptr; origin->mParent && origin->mParent->FindValue(id, &holder);)
        origin = holder;
    return origin->GetOwnEntry(id)->value->Get(value, static_cast<ZevValueType>(valueType));
}

// With checkValueEquality, a value equal to the inherited one is not stored: an own copy is
// dropped and the call returns true, while without an own copy nothing changes and it returns
// false. So false can also mean that there was nothing to do.
bool ZevPropertyTable::Set(int id, const void* value, int valueType, bool checkValueEquality)
{
    if (!value)
        return false;
    ZevPropertyTableEntry* own = GetOwnEntry(id);
    const bool ownsValue = own && own->value;
    // Where this table owns no value, FindValue(id) is what the parent chain
    // supplies: looked up once for the comparison and the copy.
    const ZevPropertyValue* inherited = (checkValueEquality || !ownsValue) && mParent ? mParent->FindValue(id) : nullptr;
    if (checkValueEquality) {
        if (ownsValue || !inherited) {
            // Writing back what the parent chain supplies drops the copy.
            if (inherited && ValueEquals(inherited, value, valueType)) {
                SetValueInheritType(id, eZevInherit);
                return true;
            }
        } else if (ValueEquals(inherited, value, valueType)) {
            return false;
        }
    }
    if (!ownsValue) {
        if (!inherited)
            return false;
        if (!own)
            own = GetOrCreateOwnEntry(id);
        own->value = inherited->Clone();
        own->value->IncRef();
    }
    return own->value->Set(value, static_cast<ZevValueType>(valueType));
}

// Without deep only this table counts. With deep, a value inherited from a parent is also an
// override when a table above that parent holds one too: class and base both holding the id gives
// eZevOverride, the base alone gives eZevInherit.
int ZevPropertyTable::GetValueInheritType(int id, bool deep) const
{
    const ZevPropertyTableEntry* own = GetOwnEntry(id);
    if (own && own->value)
        return eZevOverride;
    if (!deep)
        return eZevInherit;
    ZevPropertyTable* origin = nullptr;
    if (!FindValue(id, &origin))
        return eZevInherit;
    if (!origin->mParent || !origin->mParent->FindValue(id))
        return eZevInherit;
    return eZevOverride;
}

bool ZevPropertyTable::SetValueInheritType(int id, int state)
{
    ZevPropertyTableEntry* own = GetOwnEntry(id);
    if (state == eZevOverride) {
        if (own && own->value)
            return true;
        const ZevPropertyValue* found = FindValue(id);
        if (!found)
            return false;
        own = GetOrCreateOwnEntry(id);
        own->value = found->Clone();
        own->value->IncRef();
        return true;
    }
    if (state != eZevInherit)
        return false;
    // With no value further up, an own value is the only one and is kept: the call returns false
    // then, and true when there was nothing to drop.
    if (!mParent || !mParent->FindValue(id))
        return !(own && own->value);
    if (own && own->value) {
        own->value->DecRef();
        own->value = nullptr;
        RemoveIfEmpty(id);
    }
    return true;
}

// eZevDeleted drops the own definition even where no parent has one, a case that eZevInherit
// refuses.
bool ZevPropertyTable::SetDefinitionInheritType(int id, int state)
{
    ZevPropertyTableEntry* own = GetOwnEntry(id);
    if (state == eZevOverride) {
        if (own && own->definition)
            return true;
        const ZevPropertyDefinition* found = FindDefinition(id);
        if (!found)
            return false;
        own = GetOrCreateOwnEntry(id);
        own->definition = found->Clone();
        own->definition->IncRef();
        // LookupNameIndex borrows the class table's name index only while this count is 0, so it
        // must change with every own definition gained or lost.
        ++mOwnDefinitionCount;
        TouchShape();
        return true;
    }
    if (state == eZevInherit && (!mParent || !mParent->FindDefinition(id)))
        return !(own && own->definition);
    if (state != eZevInherit && state != eZevDeleted)
        return false;
    if (own && own->definition) {
        // Both are saved because the DecRef and RemoveIfEmpty below may free what they are read
        // from. DropNameKey comes last because it does nothing while FindEntry still finds the id.
        const int parentId = own->parentId;
        const ZevNameSymbolRef name = own->definition->name;
        own->definition->DecRef();
        own->definition = nullptr;
        --mOwnDefinitionCount;
        TouchShape();
        RemoveIfEmpty(id);
        DropNameKey(id, parentId, name.GetText());
    }
    return true;
}

// ---- flags ----------------------------------------------------------------------

uint32_t ZevPropertyTable::GetFlags(int id) const
{
    bool held = false;
    return ChainFlags(id, &held);
}

// The recursion reaches the root first, then each level lays its own bits over the result. held
// tells an id whose flags are all clear from one that no table holds.
uint32_t ZevPropertyTable::ChainFlags(int id, bool* held) const
{
    const uint32_t inherited = mParent ? mParent->ChainFlags(id, held) : 0;
    const ZevPropertyTableEntry* own = GetOwnEntry(id);
    if (!own)
        return inherited;
    *held = true;
    return mParent ? own->flags.GetMergedFlags(inherited) : own->flags.GetFlags();
}

void ZevPropertyTable::ResetOwnFlags(int id)
{
    ZevPropertyTableEntry* own = GetOwnEntry(id);
    if (!own)
        return;
    own->flags = ZevPropertyFlags();
    RemoveIfEmpty(id);
}

void ZevPropertyTable::UnmaskOwnFlags(ZevPropertyTableEntry* entry, uint32_t bits, int id)
{
    // Value bits are cleared with their mask bits so that a stale local value
    // can never show through once the parent changes.
    entry->flags.UnsetMask(bits);
    const uint32_t mask = entry->flags.GetMask();
    // Starting from empty flags carries over only the bits still masked: values 0b11 with mask
    // 0b10 left become 0b10.
    ZevPropertyFlags kept;
    kept.SetFlags(mask, entry->flags.GetFlags() & mask);
    entry->flags = kept;
    // This can remove the entry, so callers must not touch it after UnmaskOwnFlags returns.
    if (mask == 0)
        ResetOwnFlags(id);
}

bool ZevPropertyTable::SetFlag(int id, uint32_t bits, bool value)
{
    bits &= kAllFlags;
    bool inheritedHeld = false;
    // One walk up the chain answers both whether it holds the id and what it shows.
    const uint32_t inherited = mParent ? mParent->ChainFlags(id, &inheritedHeld) : 0;
    if (ZevPropertyTableEntry* own = GetOwnEntry(id)) {
        own->flags.ModifyFlag(bits, value);
        if (inheritedHeld) {
            // Bits that now equal the inherited ones stop being overrides and follow the parent
            // again: with bits 0b11, inherited 0b01 and own 0b11 the xor is 0b10, so bit 0 is
            // unmasked and bit 1 stays.
            const uint32_t agreeing = bits & ~(inherited ^ own->flags.GetFlags());
            if (agreeing)
                UnmaskOwnFlags(own, agreeing, id);
        }
        return true;
    }
    if (!inheritedHeld)
        return false;
    const uint32_t wanted = value ? bits : 0;
    if ((inherited & bits) == wanted)
        return true;
    ZevPropertyTableEntry* own = GetOrCreateOwnEntry(id);
    if (!own)
        return false;
    own->flags.ModifyFlag(bits, value);
    return true;
}

bool ZevPropertyTable::SetFlagsInheritType(int id, uint32_t bits, int state)
{
    bits &= kAllFlags;
    if (state == eZevOverride) {
        ZevPropertyTableEntry* own = GetOrCreateOwnEntry(id);
        if (!own)
            return false;
        if (!mParent || !mParent->FindEntry(id))
            return false;
        own->flags.SetFlags(bits, mParent->GetFlags(id) & bits);
        return true;
    }
    if (state != eZevInherit)
        return false;
    if (ZevPropertyTableEntry* own = GetOwnEntry(id))
        UnmaskOwnFlags(own, bits, id);
    return FindEntry(id) != nullptr;
}

int ZevPropertyTable::GetFlagsInheritType(int id, uint32_t bits, bool checkReferences) const
{
    if (!checkReferences) {
        const ZevPropertyTableEntry* own = GetOwnEntry(id);
        return own && (own->flags.GetMask() & bits) ? eZevOverride : eZevInherit;
    }
    // A level that overrides the bits counts as a change when it is this
    // table or when another overriding level lies below it.
    bool overriddenBelow = false;
    // If this table leaves the bits alone, a single overriding parent gives eZevInherit, since the
    // setting starts there; a second one further up gives eZevOverride.
    ZevPropertyTable* level = nullptr;
    const ZevPropertyTableEntry* entry = FindEntry(id, &level);
    while (entry) {
        if (entry->flags.GetMask() & bits) {
            if (level == this || overriddenBelow)
                return eZevOverride;
            overriddenBelow = true;
        }
        entry = level->mParent ? level->mParent->FindEntry(id, &level) : nullptr;
    }
    return eZevInherit;
}
