/*
 * Creates the properties that let a control set be stored as a scene object. ConstructProperties
 * makes the fixed settings, and Construct adds a reference property for each usable character node
 * id and each effector. The user tag, index plus 1000, is what ZevControlSet::FromPlug and ToPlug
 * use to match these properties to their slots.
 */
#include "scene/model/zev_control_set_plug.h"

#include "scene/core/zev_data_type.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_control_set.h"

#include <iterator>

namespace {

// The position is the stored enum value: 0 is Node and 2 is IK Only. Reordering the names would
// change the meaning of saved values.
const char* const kTypeNames[] = {"Node", "FK IK", "IK Only"};

// Ids the solver places itself: hips translation, props, game-mode
// parents and the hand floor contacts.
bool HasFkProperty(int id) { return !(id >= 70 && id <= 87) && id != 96 && id != 97; }

} // namespace

ZevControlSetPlug::~ZevControlSetPlug()
{
    mFKArray.Clear();
    mEffectorArray.Clear();
}

void ZevControlSetPlug::ConstructProperties(bool forceSet)
{
    ZevObject::ConstructProperties(forceSet);
    UseAxis = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "UseAxis", forceSet, true);
    bool defaultsDue = false;
    ControlSetType = ZevCreateClassProperty(GetRootProperty(), ZevBuiltInDataType::Enum, "ControlSetType", forceSet,
                                            defaultsDue, 0);
    // Writes 0, the Node entry, just when defaults are due, so an existing value survives.
    if (defaultsDue) {
        const int node = 0;
        static_cast<ZevProperty&>(ControlSetType).Set(&node, eZevTypeEnum);
    }
    ControlSetType.ModifyFlag(ZevPropertyFlags::kStatic, true);
    ZevAddEnumValues(ControlSetType, kTypeNames, static_cast<int>(std::size(kTypeNames)));
    Character = ZevInitClassReferenceProperty(*this, "Character", forceSet);
}

void ZevControlSetPlug::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    const ZevDataType objectType = ZevGetBuiltInDataType(ZevBuiltInDataType::Object);
    for (int id = 0; id < ZevCharacter::kNodeIdCount; ++id) {
        const char* name = nullptr;
        // Skipped ids make array position and node id differ. Ids 70 to 87 get no property, so id
        // 88 sits at position 70 or lower and is recognised by its tag, 1088.
        if (!HasFkProperty(id) || !ZevCharacter::GetCharacterGroupNameByNodeId(id, &name))
            continue;
        ZevProperty property = ZevProperty::Create(GetRootProperty(), objectType, name, "", true);
        property.SetUserTag(id + kZevControlSetTagBase);
        mFKArray.Add(property);
    }
    for (int index = 0; index < ZevControlSet::kEffectorCount; ++index) {
        // No effector is skipped, so here the position equals the index; the tag is set all the
        // same because the readers go by it.
        ZevProperty property =
            ZevProperty::Create(GetRootProperty(), objectType, ZevControlSet::GetEffectorNodeName(index), "", true);
        property.SetUserTag(index + kZevControlSetTagBase);
        mEffectorArray.Add(property);
    }
}

ZevStringList ZevControlSetPlug::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("ControlSetPlug");
    return flags;
}
