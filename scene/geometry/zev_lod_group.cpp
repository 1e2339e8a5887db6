/*
 * Stores the thresholds and display levels of a level-of-detail group as numbered child properties
 * of two compounds. Writes go through StoreThreshold and StoreDisplayLevel, which check the level,
 * let LevelChild find or append the child and then set its value. The public threshold writers
 * first compare the asked kind, distance or percentage, with ThresholdsUsedAsPercentage. Both
 * counts are cached in mutable fields where 0 stands for not counted yet, so code that replaces
 * the children must set them back to 0. ConstructProperties creates the compounds and has to run
 * before levels can be stored.
 */
#include "scene/geometry/zev_lod_group.h"

#include "scene/core/zev_data_type.h"
#include "scene/model/zev_class_property.h"

#include <cstdio>

namespace {

using Type = ZevBuiltInDataType;

// The longest int takes 11 characters, so "Level-2147483648" with its terminator needs 17 of the
// 32 bytes.
ZevString LevelName(int level)
{
    char name[32];
    std::snprintf(name, sizeof(name), "Level%d", level);
    return ZevString(name);
}

// Children count whatever their name: a compound holding Level0 and Level2 gives 2 although Level1
// is missing.
int CountChildren(const ZevProperty& compound)
{
    int count = 0;
    for (ZevProperty child = compound.GetChild(); child.IsValid(); child = child.GetSibling())
        ++count;
    return count;
}

// Finds level's child, creating it when level is the next one.
ZevProperty LevelChild(ZevProperty& compound, int level, int& cachedCount, Type type)
{
    ZevProperty child = compound.Find(LevelName(level).Buffer(), true);
    // Creating at the count alone keeps the names free of gaps: with Level0 and Level1 present,
    // level 2 creates Level2 and the count becomes 3. The caller must have counted the children
    // first, or the comparison would use a stale 0.
    if (!child.IsValid() && level == cachedCount) {
        child = ZevProperty::Create(compound, ZevGetBuiltInDataType(type), LevelName(level).Buffer(), "", true);
        // The count moves after a successful creation, so a failed one can be tried again at the
        // same level.
        if (child.IsValid())
            ++cachedCount;
    }
    return child;
}

} // namespace

ZevStringList ZevLODGroup::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("LodGroup");
    return flags;
}

void ZevLODGroup::Construct(const ZevObject* cloneSource)
{
    ZevNodeAttribute::Construct(cloneSource);
    mNumThresholds = 0;
    mNumDisplayLevels = 0;
}

void ZevLODGroup::ConstructProperties(bool forceSet)
{
    ZevNodeAttribute::ConstructProperties(forceSet);
    ThresholdsUsedAsPercentage =
        ZevInitClassProperty(*this, Type::Bool, "ThresholdsUsedAsPercentage", forceSet, false);
    MinMaxDistance = ZevInitClassProperty(*this, Type::Bool, "MinMaxDistance", forceSet, false);
    MinDistance = ZevInitClassProperty(*this, Type::Number, "MinDistance", forceSet, -100.0);
    MaxDistance = ZevInitClassProperty(*this, Type::Number, "MaxDistance", forceSet, 100.0);
    WorldSpace = ZevInitClassProperty(*this, Type::Bool, "WorldSpace", forceSet, false);
    // The compounds start without children, so a new group has no levels. They do not go through
    // ZevInitClassProperty, so forceSet has no effect on them here.
    mThresholds = ZevProperty::Create(this, ZevGetBuiltInDataType(Type::Compound), "Thresholds", "", true);
    mDisplayLevels = ZevProperty::Create(this, ZevGetBuiltInDataType(Type::Compound), "DisplayLevels", "", true);
}

ZevObject& ZevLODGroup::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    // Levels this group had beyond the other's would otherwise stay.
    mThresholds.DestroyChildren();
    mDisplayLevels.DestroyChildren();
    ZevNodeAttribute::Copy(other);
    // Counts cached before the copy describe the destroyed children; 0 makes the getters count
    // again.
    mNumThresholds = 0;
    mNumDisplayLevels = 0;
    return *this;
}

// ---- thresholds

int ZevLODGroup::GetNumThresholds() const
{
    // An empty compound leaves the cache at 0 and is looked at again on each call, which is cheap
    // as there is nothing to walk.
    if (mNumThresholds == 0)
        mNumThresholds = CountChildren(mThresholds);
    return mNumThresholds;
}

bool ZevLODGroup::StoreThreshold(int level, const ZevDistance& value)
{
    if (mNumThresholds == 0)
        GetNumThresholds();
    // A level equal to the count is the append position. With 2 thresholds stored, levels 0 and 1
    // overwrite, 2 appends and 3 is refused.
    if (!mThresholds.IsValid() || level < 0 || level > mNumThresholds)
        return false;
    ZevProperty child = LevelChild(mThresholds, level, mNumThresholds, Type::Distance);
    if (!child.IsValid())
        return false;
    child.Set(value);
    return true;
}

bool ZevLODGroup::RetrieveThreshold(int level, ZevDistance& value) const
{
    if (!mThresholds.IsValid() || level < 0 || level >= GetNumThresholds())
        return false;
    const ZevProperty child = mThresholds.Find(LevelName(level).Buffer(), true);
    if (!child.IsValid())
        return false;
    value = child.Get<ZevDistance>();
    return true;
}

bool ZevLODGroup::AddThreshold(const ZevDistance& distance)
{
    return !ThresholdsUsedAsPercentage.Get() && StoreThreshold(GetNumThresholds(), distance);
}

// The percentage is wrapped in a ZevDistance so that both kinds share one child type and one
// storage path. The cast to float drops digits that a float cannot hold.
bool ZevLODGroup::AddThreshold(double percentage)
{
    return ThresholdsUsedAsPercentage.Get() &&
        StoreThreshold(GetNumThresholds(), ZevDistance(static_cast<float>(percentage), ZevSystemUnit(1.0, 1.0)));
}

bool ZevLODGroup::SetThreshold(int level, const ZevDistance& distance)
{
    return !ThresholdsUsedAsPercentage.Get() && StoreThreshold(level, distance);
}

bool ZevLODGroup::SetThreshold(int level, double percentage)
{
    return ThresholdsUsedAsPercentage.Get() &&
        StoreThreshold(level, ZevDistance(static_cast<float>(percentage), ZevSystemUnit(1.0, 1.0)));
}

bool ZevLODGroup::GetThreshold(int level, ZevDistance& distance) const
{
    ZevDistance stored;
    if (!RetrieveThreshold(level, stored))
        return false;
    distance = stored;
    return !ThresholdsUsedAsPercentage.Get();
}

// The value is written before the kind is checked, so a false result may still have changed
// percentage: for a stored distance it then holds the bare number without its unit.
bool ZevLODGroup::GetThreshold(int level, double& percentage) const
{
    ZevDistance stored;
    if (!RetrieveThreshold(level, stored))
        return false;
    percentage = stored.GetValue();
    return ThresholdsUsedAsPercentage.Get();
}

// ---- display levels

int ZevLODGroup::GetNumDisplayLevels() const
{
    if (mNumDisplayLevels == 0)
        mNumDisplayLevels = CountChildren(mDisplayLevels);
    return mNumDisplayLevels;
}

// Follows the rules of StoreThreshold. AddDisplayLevel passes the current count as level and so
// takes the append case, while SetDisplayLevel can do either.
bool ZevLODGroup::StoreDisplayLevel(int level, int value)
{
    if (mNumDisplayLevels == 0)
        GetNumDisplayLevels();
    if (!mDisplayLevels.IsValid() || level < 0 || level > mNumDisplayLevels)
        return false;
    ZevProperty child = LevelChild(mDisplayLevels, level, mNumDisplayLevels, Type::Enum);
    if (!child.IsValid())
        return false;
    child.Set(&value, eZevTypeEnum, true);
    return true;
}

bool ZevLODGroup::AddDisplayLevel(int value) { return StoreDisplayLevel(GetNumDisplayLevels(), value); }

bool ZevLODGroup::SetDisplayLevel(int level, int value) { return StoreDisplayLevel(level, value); }

bool ZevLODGroup::GetDisplayLevel(int level, int& value) const
{
    if (level < 0 || level > GetNumDisplayLevels() || !mDisplayLevels.IsValid())
        return false;
    const ZevProperty child = mDisplayLevels.Find(LevelName(level).Buffer(), true);
    if (!child.IsValid())
        return false;
    // Starting at 0 means a Get that writes nothing yields 0 rather than an indeterminate value.
    int stored = 0;
    child.Get(&stored, eZevTypeEnum);
    value = stored;
    return true;
}
