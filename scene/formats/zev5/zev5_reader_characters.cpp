// ZEV 5 characters: links, rotation spaces, filter parameters and the
// control set, and the legacy "CHARACTER" fields with their inputs.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_property.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_control_set.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// The groups a character and its control set share, with their block names.
const std::pair<const char*, int> kZev5CharacterGroups[] = {
    {"BASE", 0},     {"AUXILIARY", 1}, {"SPINE", 2},     {"NECK", 9},       {"ROLL", 3},  {"SPECIAL", 4},
    {"LEFTHAND", 5}, {"RIGHTHAND", 6}, {"LEFTFOOT", 10}, {"RIGHTFOOT", 11}};

// The three values of a field into the vector; unchanged when absent.
void Zev5ReadCharacterVector(ZevStreamFieldFile& file, const char* name, ZevVector4& vector)
{
    // The current values are passed as the defaults, which is what keeps them when the field is
    // absent. Only the first three components are carried over.
    const double current[3] = {vector[0], vector[1], vector[2]};
    double values[3];
    file.FieldReadNamedDouble3(name, values, current);
    vector = ZevVector4(values[0], values[1], values[2]);
}

// The named values X, Y and Z of the prefix, each with the default.
ZevVector4 Zev5ReadCharacterOffset(ZevStreamFieldFile& file, const char* prefix, double defaultValue)
{
    // The field names are put together from prefix and axis: "TOFFSET" reads "TOFFSETX",
    // "TOFFSETY" and "TOFFSETZ". Each axis falls back to the default on its own, so one stored
    // axis is enough.
    ZevVector4 offset;
    const char* const axes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis)
        offset[axis] = file.FieldReadNamedDouble((std::string(prefix) + axes[axis]).c_str(), defaultValue);
    return offset;
}

// Runs read inside the named field's block, when both are there.
template <typename Read>
void Zev5InCharacterBlock(ZevStreamFieldFile& file, const char* name, Read read)
{
    // Ends the field even when it has no block, and closes the block only if it was opened. The
    // callable must leave the position inside that block, closing whatever it opens itself.
    if (!file.FieldReadBegin(name))
        return;
    if (file.FieldReadBlockBegin()) {
        read();
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

// The stored filter value by the property's type; other types are left.
void Zev5StoreFilterValue(ZevProperty& property, double value, int component)
{
    // The file stores each filter value as a double, so it is converted to the property's own
    // type. Integers and enums drop the fraction (2.7 becomes 2), and a bool is true only above 0.
    switch (property.GetPropertyDataType().GetType()) {
    case eZevTypeInteger:
        property.Set<int32_t>(static_cast<int32_t>(value));
        break;
    case eZevTypeBool:
        property.Set<bool>(value > 0.0);
        break;
    case eZevTypeDouble:
        property.Set<double>(value);
        break;
    case eZevTypeEnum: {
        const int32_t index = static_cast<int32_t>(value);
        property.Set(&index, eZevTypeEnum);
        break;
    }
    case eZevTypeDouble3: {
        // Only one component is replaced: value 5 for component 1 turns (1, 2, 3) into (1, 5, 3).
        // A component outside 0 to 2 stores nothing.
        ZevDouble3 current = property.Get<ZevDouble3>();
        if (component >= 0 && component < 3) {
            current[component] = value;
            property.Set<ZevDouble3>(current);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

// Finds the node id of each "LINK" in the current block and calls readLink inside the link's own
// block. Links are matched either by name or by their position in the group, and the first link
// decides which way is used for the whole block.
template <typename ReadLink>
void Zev5ContentReader::ReadLinkGroup(int group, ReadLink readLink)
{
    bool named = false;
    if (mFile.FieldReadBegin("LINK")) {
        named = *StripPrefix(mFile.FieldReadString()) != '\0';
        mFile.FieldReadEnd();
        // The look at the first link has moved past it; without the rewind the loop would start at
        // the second.
        mFile.FieldReadRewind();
    }
    for (int position = 0; mFile.FieldReadBegin("LINK"); ++position) {
        int nodeId = -1;
        if (named) {
            // The search starts with the block's group, but the group it hands back is the one
            // used for the node id.
            int found = group;
            int index = -1;
            if (ZevCharacter::FindCharacterGroupIndexByName(StripPrefix(mFile.FieldReadString()), true, &found,
                                                            &index))
                nodeId = ZevCharacter::GetGroupElementNodeId(found, index);
        } else if (position < ZevCharacter::GetGroupElementCount(group)) {
            // Without names the order counts: the third link has position 2 and takes element 2 of
            // the group. Links beyond the group's element count get no node id.
            nodeId = ZevCharacter::GetGroupElementNodeId(group, position);
        }
        // A link without a node id is skipped, but its field is still ended so that the loop goes
        // on to the next one.
        if (nodeId >= 0 && mFile.FieldReadBlockBegin()) {
            readLink(nodeId);
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
}

// Works in two passes. The first creates and reads the characters and notes what input each one
// asks for; the second creates control set plugs and connects the inputs. An input may point to a
// character that comes later in the file, so connecting has to wait until all of them exist.
void Zev5ContentReader::ReadLegacyCharacters(ZevScene& scene)
{
    if (!IsLegacy())
        return;
    // Indexed like the scene's characters: the input type and the input index, with -1 for no
    // index.
    std::vector<std::pair<int, int>> inputs;
    int unnamed = 0;
    mFile.FieldReadRewind();
    while (mFile.FieldReadBegin("CHARACTER")) {
        if (mFile.FieldReadBlockBegin()) {
            std::string name;
            if (mFile.FieldReadBegin("CONSTRAINT")) {
                name = StripPrefix(mFile.FieldReadString());
                mFile.FieldReadEnd();
                // ReadCharacter starts on the same block and reads "CONSTRAINT" again, so the
                // position goes back to the block's start.
                mFile.FieldReadRewind();
            } else {
                // Characters without a stored name become "Character", "Character1", "Character2"
                // and so on; named ones do not use up a number.
                name = unnamed == 0 ? std::string("Character") : "Character" + std::to_string(unnamed);
                ++unnamed;
            }
            const int index = scene.CreateCharacter(name.c_str());
            if (ZevCharacter* character = index >= 0 ? scene.GetCharacter(index) : nullptr) {
                int inputType = character->GetInputType();
                int inputIndex = -1;
                ReadCharacter(*character, inputType, inputIndex);
                // The scene may already hold characters, so the new index can lie beyond the end
                // of the list. With an empty list and index 2 it grows to three entries, and the
                // first two get {0, -1}, which connects nothing.
                if (static_cast<int>(inputs.size()) <= index)
                    inputs.resize(index + 1, {0, -1});
                inputs[index] = {inputType, inputIndex};
            }
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }

    for (int i = 0; i < scene.GetCharacterCount() && i < static_cast<int>(inputs.size()); ++i) {
        ZevCharacter* character = scene.GetCharacter(i);
        ZevControlSet* controlSet = character ? character->GetControlSet() : nullptr;
        if (!controlSet)
            continue;
        // A control set of type 0 gets no plug. For others the plug is named after the character:
        // "Hero" gives "Hero_Ctrl".
        if (controlSet->GetType() != 0) {
            const std::string plugName = std::string(character->GetName()) + "_Ctrl";
            const int plugIndex = scene.CreateControlSetPlug(plugName.c_str());
            if (ZevControlSetPlug* plug = plugIndex >= 0 ? scene.GetControlSetPlug(plugIndex) : nullptr) {
                controlSet->ToPlug(plug);
                inputs[i].second = plugIndex;
            }
        }
        const int inputIndex = inputs[i].second;
        // The indices come from the file, so they are checked against the scene before use. An
        // index of -1 or one past the end leaves the character's input as it is, as does an input
        // type other than these two.
        if (inputs[i].first == ZevCharacter::eInputCharacter && inputIndex >= 0 &&
            inputIndex < scene.GetCharacterCount())
            character->SetInput(ZevCharacter::eInputCharacter, scene.GetCharacter(inputIndex));
        else if (inputs[i].first == ZevCharacter::eInputControlSetPlug && inputIndex >= 0 &&
                 inputIndex < scene.GetControlSetPlugCount())
            character->SetInput(ZevCharacter::eInputControlSetPlug, scene.GetControlSetPlug(inputIndex));
    }
}

// Serves both layouts. The newer one reads the properties block and the links; the legacy one adds
// the input, the game mode parent, the filter set and the control set. The two output arguments
// change only for the legacy layout, so the caller sets them beforehand.
void Zev5ContentReader::ReadCharacter(ZevCharacter& character, int& inputType, int& inputIndex)
{
    const bool legacy = IsLegacy();
    if (!legacy)
        ReadPropertiesBlock(character);
    for (const char* unused : {"CHARACTERIZE", "LOCK_XFORM", "LOCK_PICK"})
        mFile.FieldReadNamedBool(unused, false);
    if (legacy) {
        mFile.FieldReadNamedString("CONSTRAINT", "");
        // The default is the type passed in, so an absent field keeps the character's present
        // input type. Both indices are read, but only the one matching the type is handed back;
        // for other types the caller's index stays.
        inputType = mFile.FieldReadNamedInt("INPUTOUTPUTTYPE", inputType);
        const int actor = mFile.FieldReadNamedInt("ACTORINDEX", -1);
        const int other = mFile.FieldReadNamedInt("CHARACTERINDEX", -1);
        if (inputType == 0)
            inputIndex = actor;
        else if (inputType == ZevCharacter::eInputCharacter)
            inputIndex = other;
    }
    // These blocks hold the link's fields directly, without "LINK" entries inside, so the node id
    // is fixed here and not looked up.
    static const std::pair<const char*, int> kLinks[] = {
        {"REFERENCE", 67}, {"LEFT_FLOOR", 68}, {"RIGHT_FLOOR", 69}, {"LEFT_HANDFLOOR", 96}, {"RIGHT_HANDFLOOR", 97}};
    for (const auto& link : kLinks)
        Zev5InCharacterBlock(mFile, link.first, [&] { ReadCharacterLink(character, link.second); });
    for (const auto& group : kZev5CharacterGroups)
        Zev5InCharacterBlock(mFile, group.first, [&] { ReadCharacterGroup(character, group.second); });
    // "PROPS" and, further down, "GAMEMODEPARENT" are not in the shared table because
    // ReadControlSet walks that table too and these two are read for characters only.
    Zev5InCharacterBlock(mFile, "PROPS", [&] { ReadCharacterGroup(character, 7); });
    if (!legacy)
        return;
    Zev5InCharacterBlock(mFile, "GAMEMODEPARENT", [&] { ReadCharacterGroup(character, 8); });
    Zev5InCharacterBlock(mFile, "FILTERSET", [&] { ReadCharacterFilterSet(character); });
    if (ZevControlSet* controlSet = character.GetControlSet()) {
        // "CONTROLSET" is preferred when the block has one; otherwise the other name is tried. If
        // neither exists, the control set stays unchanged.
        const char* name = mFile.FieldGetInstanceCount("CONTROLSET") > 0 ? "CONTROLSET" : "MB_CONTROLSET";
        Zev5InCharacterBlock(mFile, name, [&] { ReadControlSet(*controlSet); });
    }
}

void Zev5ContentReader::ReadCharacterGroup(ZevCharacter& character, int group)
{
    ReadLinkGroup(group, [&](int nodeId) { ReadCharacterLink(character, nodeId); });
}

// Reads one link from the current block and stores it under the node id. ReadCharacter calls it
// for the fixed nodes, ReadCharacterGroup for the nodes found by ReadLinkGroup.
void Zev5ContentReader::ReadCharacterLink(ZevCharacter& character, int nodeId)
{
    ZevCharacterLink link;
    // Only the legacy layout names the model inside the link. An empty name gives no node and is
    // not looked up.
    if (IsLegacy()) {
        const std::string model = StripPrefix(mFile.FieldReadNamedString("MODEL", ""));
        link.node = model.empty() ? nullptr : FindModel(model.c_str());
    }
    const char* templateName = mFile.FieldReadNamedString("NAME", "");
    if (*templateName)
        link.templateName = templateName;
    link.offsetT = Zev5ReadCharacterOffset(mFile, "TOFFSET", 0.0);
    link.offsetR = Zev5ReadCharacterOffset(mFile, "ROFFSET", 0.0);
    // Scaling defaults to 1, the neutral factor, where the translation and rotation offsets
    // default to 0.
    link.offsetS = Zev5ReadCharacterOffset(mFile, "SOFFSET", 1.0);
    link.parentROffset = Zev5ReadCharacterOffset(mFile, "PARENTROFFSET", 0.0);
    // Stays false unless a "ROTATIONSPACE" block is there; ReadRotationSpace then sets it to true.
    link.hasRotationSpace = false;
    Zev5InCharacterBlock(mFile, "ROTATIONSPACE", [&] { ReadRotationSpace(link); });
    // An id at or above the node count is not stored. Negative ids do not get here, since
    // ReadLinkGroup filters them out and the fixed ids are positive.
    if (nodeId < ZevCharacter::kNodeIdCount)
        character.SetCharacterLink(nodeId, link, true);
}

void Zev5ContentReader::ReadRotationSpace(ZevCharacterLink& link)
{
    link.hasRotationSpace = true;
    // An absent "PRE" or "POST" keeps the rotation the link already has, whereas axis length and
    // order fall back to 0.
    Zev5ReadCharacterVector(mFile, "PRE", link.preRotation);
    Zev5ReadCharacterVector(mFile, "POST", link.postRotation);
    link.axisLength = mFile.FieldReadNamedDouble("AXISLEN", 0.0);
    link.rotationOrder = mFile.FieldReadNamedInt("ORDER", 0);
    ZevLimits& limits = link.rotationLimits;
    // Each side of each axis has its own switch, off when the field is absent. The limits
    // themselves are stored below whether or not they are switched on.
    limits.SetMinXActive(mFile.FieldReadNamedInt("XMINENABLE", 0) != 0);
    limits.SetMinYActive(mFile.FieldReadNamedInt("YMINENABLE", 0) != 0);
    limits.SetMinZActive(mFile.FieldReadNamedInt("ZMINENABLE", 0) != 0);
    limits.SetMaxXActive(mFile.FieldReadNamedInt("XMAXENABLE", 0) != 0);
    limits.SetMaxYActive(mFile.FieldReadNamedInt("YMAXENABLE", 0) != 0);
    limits.SetMaxZActive(mFile.FieldReadNamedInt("ZMAXENABLE", 0) != 0);
    // An absent maximum repeats the minimum.
    const double zero[3] = {0.0, 0.0, 0.0};
    double minimum[3];
    double maximum[3];
    mFile.FieldReadNamedDouble3("MIN", minimum, zero);
    // With "MIN" at -45, 0, 10 and no "MAX", both limits become -45, 0, 10. The minimum must
    // therefore be read first.
    mFile.FieldReadNamedDouble3("MAX", maximum, minimum);
    limits.SetMin(ZevDouble3(minimum[0], minimum[1], minimum[2]));
    limits.SetMax(ZevDouble3(maximum[0], maximum[1], maximum[2]));
}

void Zev5ContentReader::ReadCharacterFilterSet(ZevCharacter& character)
{
    // Each "PARAM" sets up to two properties of the character, one for its value and one for its
    // mode. A parameter whose name is not known is passed over.
    while (mFile.FieldReadBegin("PARAM")) {
        if (mFile.FieldReadBlockBegin()) {
            const std::string name = mFile.FieldReadNamedString("NAME", "PARAM");
            const int mode = mFile.FieldReadNamedInt("MODE", 0);
            const double value = mFile.FieldReadNamedDouble("VALUE", 0.0);
            // "VALUE0" takes precedence and "VALUE" is its fallback: 50 and no "VALUE0" stores 50,
            // while 50 with a "VALUE0" of 30 stores 30.
            const double value0 = mFile.FieldReadNamedDouble("VALUE0", value);
            const double minimum = mFile.FieldReadNamedDouble("MIN", 0.0);
            const double maximum = mFile.FieldReadNamedDouble("MAX", 0.0);
            const char* valueName = nullptr;
            const char* modeName = nullptr;
            int component = 0;
            if (ZevCharacter::GetCharacterPropertyInfo(name.c_str(), &valueName, &modeName, &component)) {
                // Either name can be null when the parameter has no such property; an empty
                // ZevProperty then fails the IsValid test and that half is skipped.
                ZevProperty valueProperty = valueName ? character.FindProperty(valueName) : ZevProperty();
                if (valueProperty.IsValid()) {
                    Zev5StoreFilterValue(valueProperty, value0, component);
                    valueProperty.SetMinLimit(minimum);
                    valueProperty.SetMaxLimit(maximum);
                }
                ZevProperty modeProperty = modeName ? character.FindProperty(modeName) : ZevProperty();
                if (modeProperty.IsValid()) {
                    const int type = modeProperty.GetPropertyDataType().GetType();
                    // For a bool property only mode 1 means true, so a mode of 2 gives false. An
                    // enum property takes the number as it is, and other types are left alone.
                    if (type == eZevTypeBool)
                        modeProperty.Set<bool>(mode == 1);
                    else if (type == eZevTypeEnum)
                        modeProperty.Set(&mode, eZevTypeEnum);
                }
            }
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
}

void Zev5ContentReader::ReadControlSet(ZevControlSet& controlSet)
{
    // The control set's current values are the defaults, so absent fields change nothing. The type
    // read here later decides whether ReadLegacyCharacters makes a plug for this control set.
    controlSet.SetType(mFile.FieldReadNamedInt("TYPE", controlSet.GetType()));
    controlSet.SetLockXForm(mFile.FieldReadNamedInt("LOCK_XFORM", controlSet.GetLockXForm() ? 1 : 0) != 0);
    controlSet.SetLockPick(mFile.FieldReadNamedInt("LOCK_PICK", controlSet.GetLockPick() ? 1 : 0) != 0);
    Zev5InCharacterBlock(mFile, "REFERENCE",
                         [&] { ReadControlSetLink(controlSet, ZevCharacter::kReferenceNodeId); });
    for (const auto& group : kZev5CharacterGroups)
        Zev5InCharacterBlock(mFile, group.first, [&] { ReadControlSetGroup(controlSet, group.second); });
    // Every "LINK" block of the named block, read by the given reader.
    const auto readLinks = [&](const char* name, void (Zev5ContentReader::*read)(ZevControlSet&)) {
        // The reader is passed as a member function pointer, so both kinds of effector share one
        // loop. It runs once for each link, with the position inside that link's block.
        Zev5InCharacterBlock(mFile, name, [&] {
            while (mFile.FieldReadBegin("LINK")) {
                if (mFile.FieldReadBlockBegin()) {
                    (this->*read)(controlSet);
                    mFile.FieldReadBlockEnd();
                }
                mFile.FieldReadEnd();
            }
        });
    };
    readLinks("EFFECTOR", &Zev5ContentReader::ReadEffector);
    // Auxiliary effectors sit in a block of their own and name the effector they belong to, so
    // they need no link to the entries read before.
    readLinks("EFFECTOR_AUX1", &Zev5ContentReader::ReadAuxEffector);
}

void Zev5ContentReader::ReadControlSetGroup(ZevControlSet& controlSet, int group)
{
    ReadLinkGroup(group, [&](int nodeId) { ReadControlSetLink(controlSet, nodeId); });
}

void Zev5ContentReader::ReadControlSetLink(ZevControlSet& controlSet, int nodeId)
{
    ZevControlSetLink link;
    const std::string model = StripPrefix(mFile.FieldReadNamedString("MODEL", ""));
    link.node = model.empty() ? nullptr : FindModel(model.c_str());
    link.templateName = mFile.FieldReadNamedString("NAME", "");
    // An empty link is not stored, so a block without useful content does not overwrite what the
    // control set holds for that node.
    if (!link.IsEmpty())
        controlSet.SetControlSetLink(nodeId, link);
}

// Changes an effector the control set already has. If the name leads to no effector or the model
// is not found, nothing is stored, not even the flags.
void Zev5ContentReader::ReadEffector(ZevControlSet& controlSet)
{
    const int index = ZevControlSet::GetEffectorNodeIndex(mFile.FieldReadNamedString("NAME", "Unknown"));
    const ZevEffector* current = controlSet.GetEffectorPtr(index);
    if (!current)
        return;
    // The work is done on a copy that is written back at the end. Each flag defaults to the copy's
    // present value, so a field absent from the file keeps it.
    ZevEffector effector = *current;
    const std::string model = StripPrefix(mFile.FieldReadNamedString("MODEL", ""));
    ZevNode* node = model.empty() ? nullptr : FindModel(model.c_str());
    if (!node)
        return;
    effector.node = node;
    effector.show = mFile.FieldReadNamedInt("SHOW", effector.show ? 1 : 0) != 0;
    effector.tActive = mFile.FieldReadNamedInt("TACTIVE", effector.tActive ? 1 : 0) != 0;
    effector.rActive = mFile.FieldReadNamedInt("RACTIVE", effector.rActive ? 1 : 0) != 0;
    effector.candidateTActive = mFile.FieldReadNamedInt("CANDIDATE_TACTIVE", effector.candidateTActive ? 1 : 0) != 0;
    effector.candidateRActive = mFile.FieldReadNamedInt("CANDIDATE_RACTIVE", effector.candidateRActive ? 1 : 0) != 0;
    controlSet.SetEffector(index, effector);
}

void Zev5ContentReader::ReadAuxEffector(ZevControlSet& controlSet)
{
    const int index = ZevControlSet::GetEffectorNodeIndex(mFile.FieldReadNamedString("NAME", "Unknown"));
    // A name that matches no effector gives a negative index, and the entry is skipped.
    if (index < 0)
        return;
    // Auxiliary effectors are looked up as written, then (as the writer
    // names them with the class prefix) by the bare name.
    const std::string model = mFile.FieldReadNamedString("MODEL", "");
    ZevNode* node = model.empty() ? nullptr : FindModel(model.c_str());
    if (!node && !model.empty())
        node = FindModel(StripPrefix(model.c_str()));
    if (!node)
        return;
    // Added in the first free slot.
    for (int slot = 1; slot <= ZevControlSet::kAuxSlotCount; ++slot) {
        // Slots are numbered from 1. When slot 1 is taken and slot 2 free, the node goes into 2;
        // when all are taken, the loop ends and the node is not added.
        if (!controlSet.GetEffectorAux(index, nullptr, slot)) {
            controlSet.SetEffectorAux(index, node, slot);
            return;
        }
    }
}
