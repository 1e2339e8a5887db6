/*
 * Builds a tree of typed options under one object's root property and gives access to it by path.
 * ConstructProperties fills the tree through the builders and the plugin registry; the builders
 * hang a label record on each option by way of AttachOptionInfo. Typed getters and setters first
 * resolve their path with GetProperty, then read or write the option found. The array mInfos, not
 * the pointer stored on a property, decides which records this object frees, because property
 * definitions can be shared between settings objects. Destruct therefore releases the records
 * while the tree can still be walked, before the base class takes over.
 */
#include "scene/io/zev_io_settings.h"

#include "scene/core/zev_manager.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_plugin_registry.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace {

constexpr uint32_t kGroupFlag = kZevIOFlagGroup;

constexpr char kRootName[] = "IOSRoot";
// Seven letters plus the terminator make 8, which is also the length of the root name followed by
// its separator. GetProperty relies on that match when it skips the prefix.
constexpr size_t kRootPrefixLength = sizeof(kRootName); // "IOSRoot|"

// The arguments are positive and the flags negative, so each value is inverted: visible true,
// savable false, enabled true clears Hidden, sets NotSavable and clears Disabled. Bits are written
// in both directions, so running a builder again on an existing option overrides flags changed
// since.
void ApplyUiFlags(ZevProperty& property, bool visible, bool savable, bool enabled)
{
    property.ModifyFlag(kZevIOFlagHidden, !visible);
    property.ModifyFlag(kZevIOFlagNotSavable, !savable);
    property.ModifyFlag(kZevIOFlagDisabled, !enabled);
}

} // namespace

ZevClassId ZevIOSettings::ClassId;

ZevIOSettings* ZevIOSettings::Create(ZevManagerInterface* manager, const char* name)
{
    if (!manager)
        return nullptr;
    // The cast is unchecked and relies on the manager creating this class for ClassId. A null
    // result stays null through it.
    return static_cast<ZevIOSettings*>(manager->CreateNewObjectFromClassId(ClassId, name, nullptr, nullptr));
}

ZevIOSettings* ZevIOSettings::Create(ZevObject* container, const char* name)
{
    // A container without a manager has no factory to ask, so it gives null just like a missing
    // container.
    if (!container || !container->GetManagerInterface())
        return nullptr;
    return static_cast<ZevIOSettings*>(
        container->GetManagerInterface()->CreateNewObjectFromClassId(ClassId, name, container, nullptr));
}

ZevIOSettings::ZevIOSettings(ZevManagerInterface* manager, const char* name) : ZevObject(manager, name) {}

void ZevIOSettings::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    SetObjectFlags(eZevObjectSystem, true);
    // Each direction record is replaced as a whole first, so its direction (0 import, 1 export)
    // and owner must be filled in after the assignment or they would be lost.
    mImportInfo = ZevIODirectionInfo();
    mImportInfo.direction = 0;
    mImportInfo.owner = this;
    mExportInfo = ZevIODirectionInfo();
    mExportInfo.direction = 1;
    mExportInfo.owner = this;
    mUILanguage = 0;
}

void ZevIOSettings::ConstructProperties(bool forceSet)
{
    ZevObject::ConstructProperties(forceSet);
    // The root is marked as a group and hidden. Being a group, it is written to presets without a
    // data type or a value.
    GetRootProperty().ModifyFlag(kGroupFlag, true);
    GetRootProperty().ModifyFlag(kZevIOFlagHidden, true);
    ZevAddCommonIOSettings(*this, true);
    ZevAddCommonIOSettings(*this, false);
    ZevManagerInterface* managerInterface = GetManagerInterface();
    ZevManager* manager = managerInterface ? managerInterface->GetManager() : nullptr;
    // Plugins come last, so the common groups are already in the tree when readers and writers add
    // their options. Without a manager or registry the tree holds just the common options.
    if (ZevIOPluginRegistry* registry = manager ? manager->GetIOPluginRegistry() : nullptr) {
        registry->FillIOSettingsForReaders(*this);
        registry->FillIOSettingsForWriters(*this);
    }
}

void ZevIOSettings::Destruct(bool recursive)
{
    // While the owned options can still be read.
    mImportInfo.ReleaseOwnedDocument();
    mExportInfo.ReleaseOwnedDocument();
    // Needs the root property and its descendants to clear their record pointers, so it has to run
    // before the base class's Destruct.
    ReleaseOptionInfos();
    ZevObject::Destruct(recursive);
}

// ---- option info records

bool ZevIOSettings::OwnsInfo(const ZevIOOptionInfo* info) const
{
    // Compares addresses and never reads the record, so it also gives the right answer for a
    // pointer that another settings object stored. The scan is linear in the number of records.
    if (!info)
        return false;
    for (const ZevIOOptionInfo* owned : mInfos) {
        if (owned == info)
            return true;
    }
    return false;
}

// Gives the property a fresh record and drops the old one. The property ends with either a
// complete record or null user data, never a half-built one.
void ZevIOSettings::AttachOptionInfo(ZevProperty& property)
{
    auto* previous = static_cast<ZevIOOptionInfo*>(property.GetUserDataPtr());
    // A record made by another settings object is left alone here: its owner still lists it and
    // frees it. Only the pointer on the property is replaced.
    if (OwnsInfo(previous)) {
        mInfos.RemoveAt(mInfos.Find(previous));
        previous->~ZevIOOptionInfo();
        ZevFree(previous);
    }
    // Cleared before the allocation, so a failure below cannot leave the property pointing at the
    // record just freed.
    property.SetUserDataPtr(nullptr);

    void* block = ZevMalloc(sizeof(ZevIOOptionInfo));
    if (!block)
        return;
    auto* info = new (block) ZevIOOptionInfo();
    // A negative index means the array could not take the record. Nobody would free it later, so
    // it is undone here and the property stays without one.
    if (mInfos.Add(info) < 0) {
        info->~ZevIOOptionInfo();
        ZevFree(info);
        return;
    }
    const ZevString label = property.GetLabel(true);
    info->labels.Add(label.Buffer());
    // Slot 0 has the label and slots 1 to 6 get empty texts, so there is an entry for each of the
    // 7 languages. GetOptionLabel reads an empty entry as a cue to use slot 0.
    for (int i = 1; i < ZevIOOptionInfo::kLanguageCount; ++i)
        info->labels.Add("");
    property.SetUserDataPtr(info);
}

void ZevIOSettings::ReleaseOptionInfos()
{
    // Another settings object may share these definitions through the class
    // table: leave no pointer to a freed record behind.
    ZevProperty& root = GetRootProperty();
    // Pointers are cleared before the records are freed. Doing it the other way round would leave
    // properties with dangling pointers in between, and pointers owned by another object are
    // skipped in both places.
    if (root.IsValid()) {
        if (OwnsInfo(static_cast<ZevIOOptionInfo*>(root.GetUserDataPtr())))
            root.SetUserDataPtr(nullptr);
        for (ZevProperty property = root.GetFirstDescendent(); property.IsValid();
             property = root.GetNextDescendent(property)) {
            if (OwnsInfo(static_cast<ZevIOOptionInfo*>(property.GetUserDataPtr())))
                property.SetUserDataPtr(nullptr);
        }
    }
    for (ZevIOOptionInfo* info : mInfos) {
        info->~ZevIOOptionInfo();
        ZevFree(info);
    }
    mInfos.Clear();
}

ZevIOOptionInfo* ZevIOSettings::GetOptionInfo(const ZevProperty& property) const
{
    // The record stays owned by the settings object that made it. A caller must not free it or
    // keep it past the next builder call for the same option, which replaces it.
    if (!property.IsValid())
        return nullptr;
    return static_cast<ZevIOOptionInfo*>(property.GetUserDataPtr());
}

// ---- builders

ZevProperty ZevIOSettings::AddGroup(const char* name, const ZevDataType& type, const char* label)
{
    // Hangs the group directly under the root. Unlike AddSubGroup it leaves the hidden, savable
    // and disabled flags untouched.
    ZevProperty group = ZevProperty::Create(GetRootProperty(), type, name, label, true);
    if (!group.IsValid())
        return group;
    group.ModifyFlag(kGroupFlag, true);
    AttachOptionInfo(group);
    return group;
}

ZevProperty ZevIOSettings::AddSubGroup(const ZevProperty& parent, const char* name, const ZevDataType& type,
                                       const char* label, bool visible, bool savable, bool enabled)
{
    if (!parent.IsValid())
        return ZevProperty();
    ZevProperty group = ZevProperty::Create(parent, type, name, label, true);
    if (!group.IsValid())
        return group;
    group.ModifyFlag(kGroupFlag, true);
    ApplyUiFlags(group, visible, savable, enabled);
    AttachOptionInfo(group);
    return group;
}

ZevProperty ZevIOSettings::AddOption(const ZevProperty& parent, const char* name, const ZevDataType& type,
                                     const char* label, const void* defaultValue, bool visible, bool savable,
                                     bool enabled)
{
    if (!parent.IsValid())
        return ZevProperty();
    ZevProperty option = ZevProperty::Create(parent, type, name, label, true);
    if (!option.IsValid())
        return option;
    // The pointer carries no type of its own, so it must point at a value of the kind that
    // type.GetType() reports. With null the option keeps the value it has.
    if (defaultValue) {
        const int valueType = type.GetType();
        option.Set(defaultValue, valueType, true);
    }
    ApplyUiFlags(option, visible, savable, enabled);
    AttachOptionInfo(option);
    return option;
}

ZevProperty ZevIOSettings::AddOptionWithLimits(const ZevProperty& parent, const char* name, const ZevDataType& type,
                                               const char* label, const void* defaultValue, const double* minimum,
                                               const double* maximum, bool visible, bool savable, bool enabled)
{
    // Limits go on after the default has been stored. Each is optional, so a null minimum with a
    // maximum of 100 bounds the option on the upper side alone.
    ZevProperty option = AddOption(parent, name, type, label, defaultValue, visible, savable, enabled);
    if (!option.IsValid())
        return option;
    if (minimum)
        option.SetMinLimit(*minimum);
    if (maximum)
        option.SetMaxLimit(*maximum);
    return option;
}

// ---- lookup

ZevProperty ZevIOSettings::GetProperty(const char* path) const
{
    if (!path)
        return ZevProperty();
    if (std::strcmp(path, kRootName) == 0)
        return GetRootProperty();
    // "IOSRoot|Import" is longer than 8 characters, matches the 7 letters and has the separator at
    // index 7, so the walk starts at "Import". A name such as "IOSRootX" fails the separator test
    // and is looked up as it stands. A bare "IOSRoot|" is not longer than 8, keeps its prefix and
    // ends up invalid.
    if (std::strlen(path) > kRootPrefixLength && std::strncmp(path, kRootName, kRootPrefixLength - 1) == 0 &&
        path[kRootPrefixLength - 1] == '|')
        path += kRootPrefixLength;
    return GetProperty(GetRootProperty(), path);
}

ZevProperty ZevIOSettings::GetProperty(const ZevProperty& parent, const char* path) const
{
    // An empty path is invalid and does not stand for the parent itself.
    if (!path || !*path || !parent.IsValid())
        return ZevProperty();
    ZevProperty current = parent;
    const char* part = path;
    // One level per turn: "Import|AdvOptGrp" finds "Import" under the parent, then "AdvOptGrp"
    // under that. A level that is not found ends the loop with an invalid result, and so does a
    // doubled or trailing separator, through the empty part it leaves.
    while (current.IsValid()) {
        const char* end = std::strchr(part, '|');
        const size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
        // An empty part names nothing.
        if (length == 0)
            return ZevProperty();
        // The part is not terminated inside the path, so it is copied out by length before Find
        // can use it.
        const ZevString name(part, length);
        current = current.Find(name.Buffer(), true);
        if (!end)
            return current;
        part = end + 1;
    }
    return ZevProperty();
}

// ---- typed access

bool ZevIOSettings::GetBoolProp(const char* path, bool defaultValue) const
{
    const ZevProperty option = GetProperty(path);
    return option.IsValid() ? option.Get<bool>() : defaultValue;
}

bool ZevIOSettings::SetBoolProp(const char* path, bool value)
{
    ZevProperty option = GetProperty(path);
    // False covers both a missing option and a Set that reports failure.
    return option.IsValid() && option.Set(value);
}

int ZevIOSettings::GetIntProp(const char* path, int defaultValue) const
{
    const ZevProperty option = GetProperty(path);
    return option.IsValid() ? option.Get<int32_t>() : defaultValue;
}

bool ZevIOSettings::SetIntProp(const char* path, int value)
{
    ZevProperty option = GetProperty(path);
    return option.IsValid() && option.Set(static_cast<int32_t>(value));
}

double ZevIOSettings::GetDoubleProp(const char* path, double defaultValue) const
{
    const ZevProperty option = GetProperty(path);
    return option.IsValid() ? option.Get<double>() : defaultValue;
}

bool ZevIOSettings::SetDoubleProp(const char* path, double value)
{
    ZevProperty option = GetProperty(path);
    return option.IsValid() && option.Set(value);
}

ZevString ZevIOSettings::GetStringProp(const char* path, const char* defaultValue) const
{
    const ZevProperty option = GetProperty(path);
    return option.IsValid() ? option.Get<ZevString>() : ZevString(defaultValue);
}

void ZevIOSettings::SetStringProp(const char* path, const char* value)
{
    ZevProperty option = GetProperty(path);
    // Has no return value, so a missing option goes unnoticed by the caller. Use GetProperty first
    // when that matters.
    if (option.IsValid())
        option.Set(ZevString(value));
}

int ZevIOSettings::GetEnumSelectedIndex(const char* path, int defaultValue) const
{
    return GetIntProp(path, defaultValue);
}

ZevString ZevIOSettings::GetEnumSelectedText(const char* path, const char* defaultValue) const
{
    const ZevProperty option = GetProperty(path);
    if (!option.IsValid())
        return ZevString(defaultValue);
    const int index = option.Get<int32_t>();
    // A selection of -1 means nothing is selected, so the item list is not asked for it.
    const char* text = index == -1 ? nullptr : option.GetEnumValue(index);
    // An index past the items has no text either.
    return ZevString(text ? text : defaultValue);
}

ZevTime ZevIOSettings::GetTimeProp(const char* path, const ZevTime& defaultValue) const
{
    const ZevProperty option = GetProperty(path);
    return option.IsValid() ? option.Get<ZevTime>() : defaultValue;
}

bool ZevIOSettings::SetTimeProp(const char* path, const ZevTime& value)
{
    ZevProperty option = GetProperty(path);
    return option.IsValid() && option.Set(value);
}

// ---- enum options

bool ZevIOSettings::SelectEnumIndex(const char* path, int index)
{
    return SetIntProp(path, index);
}

int ZevIOSettings::FindEnumItemIndex(const ZevProperty& property, const char* text, bool ignoreCase) const
{
    // Also the validity check for the callers that pass on a looked-up option: an invalid property
    // or null text gives -1, and they need no test of their own.
    if (!property.IsValid() || !text)
        return -1;
    const int count = property.GetEnumCount();
    for (int i = 0; i < count; ++i) {
        const char* item = property.GetEnumValue(i);
        // Items without text are skipped but still count for the index. With duplicates the lowest
        // index wins.
        if (item && (ignoreCase ? strcasecmp(item, text) == 0 : std::strcmp(item, text) == 0))
            return i;
    }
    return -1;
}

void ZevIOSettings::SelectEnumItem(const char* path, const char* text)
{
    ZevProperty option = GetProperty(path);
    const int index = FindEnumItemIndex(option, text, true);
    if (index >= 0)
        option.Set(static_cast<int32_t>(index));
}

int ZevIOSettings::FindEnumItem(const char* path, const char* text) const
{
    return FindEnumItemIndex(GetProperty(path), text, false);
}

bool ZevIOSettings::HasEnumItem(const ZevProperty& property, const char* text) const
{
    return FindEnumItemIndex(property, text, true) >= 0;
}

void ZevIOSettings::RemoveEnumItem(const char* path, const char* text)
{
    ZevProperty option = GetProperty(path);
    const int index = FindEnumItemIndex(option, text, true);
    if (index < 0)
        return;
    // Read before the removal, so it is compared with the index the item had while still in the
    // list.
    const int selected = option.Get<int32_t>();
    option.RemoveEnumValue(index);
    if (selected == index)
        option.Set(static_cast<int32_t>(0));
}

bool ZevIOSettings::ClearEnumItems(const char* path)
{
    ZevProperty option = GetProperty(path);
    if (!option.IsValid())
        return false;
    // Removes from the back, so no remaining item changes its index, and reads the count again
    // each turn.
    while (option.GetEnumCount() > 0)
        option.RemoveEnumValue(option.GetEnumCount() - 1);
    option.Set(static_cast<int32_t>(0));
    return true;
}

// ---- flags and labels

bool ZevIOSettings::SetOptionFlag(const char* path, uint32_t flag, bool on)
{
    ZevProperty option = GetProperty(path);
    return option.IsValid() && option.ModifyFlag(flag, on);
}

void ZevIOSettings::SetOptionVisible(const ZevProperty& property, bool recursive, bool visible)
{
    if (!property.IsValid())
        return;
    // A non-const copy is needed to call ModifyFlag; the change reaches the option itself, since
    // the copy refers to the same property.
    ZevProperty option = property;
    option.ModifyFlag(kZevIOFlagHidden, !visible);
    if (!recursive)
        return;
    // Visits the whole subtree, not just direct children. Each descendant gets the same state, so
    // earlier individual settings below are overwritten.
    for (ZevProperty below = option.GetFirstDescendent(); below.IsValid(); below = option.GetNextDescendent(below))
        below.ModifyFlag(kZevIOFlagHidden, !visible);
}

ZevString ZevIOSettings::GetOptionLabel(const ZevProperty& property) const
{
    const ZevIOOptionInfo* info = GetOptionInfo(property);
    if (!info || info->labels.GetCount() == 0)
        return ZevString();
    // A language outside the list falls back to slot 0: with 7 labels, language 9 reads the
    // English text. A valid language with an empty text gets the same fallback below.
    const int language = mUILanguage >= 0 && mUILanguage < info->labels.GetCount() ? mUILanguage : 0;
    const char* label = info->labels.GetStringAt(language);
    if (!label || !*label)
        label = info->labels.GetStringAt(0);
    return ZevString(label ? label : "");
}

void ZevIOSettings::SetOptionLabel(const ZevProperty& property, const char* label)
{
    if (!property.IsValid())
        return;
    // Null becomes an empty label. The text is written to both places because the record holds its
    // own copy, taken when it was attached.
    const ZevString text(label ? label : "");
    if (ZevIOOptionInfo* info = GetOptionInfo(property); info && info->labels.GetCount() > 0)
        info->labels.SetStringAt(0, text.Buffer());
    ZevProperty option = property;
    option.SetLabel(text);
}

const char* ZevIOSettings::GetMergeModeDescription(int index)
{
    static const char* const kDescriptions[] = {
        "Adds content to the scene.",
        "Adds new content and updates only animation on matching objects in the scene.",
        "Updates only animation on matching objects in the scene.",
    };
    // The texts are static, so the caller may keep the pointer and must not free it.
    return index >= 0 && index < 3 ? kDescriptions[index] : nullptr;
}
