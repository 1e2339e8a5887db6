// The changes a scene goes through before it is written to an older file
// version or with animation or audio left out, and their undoing after the
// write: every change is recorded in the writer and taken back, so the
// scene after the write equals the scene before it.

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

std::vector<ZevObject*> Zev7SceneObjectsOfClass(ZevScene& scene, const char* className)
{
    std::vector<ZevObject*> objects;
    const ZevClassId classId = ZevManager::FindClass(className);
    if (classId.IsNull())
        return objects;
    const ZevCriteria criteria = ZevCriteria::ObjectType(classId);
    const ZevProperty& root = scene.GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(criteria); ++i)
        objects.push_back(root.GetSrcObject(criteria, i));
    return objects;
}

namespace {

// The properties whose first source turns into a destination, by kind.
std::vector<const char*> Zev7TurnedConstraintProperties(int type)
{
    switch (type) {
    case ZevConstraint::ePosition:
    case ZevConstraint::eRotation:
    case ZevConstraint::eScale:
    case ZevConstraint::eAim:
        return {"Constrained Object"};
    case ZevConstraint::eParent:
        return {"Constrained object (Child)"};
    case ZevConstraint::eSingleChainIK:
        return {"First Joint", "End Joint"};
    default:
        return {};
    }
}

const char* const kZev7NewerCharacterProperties[] = {
    "RealisticShoulder",       "CollarStiffnessX",         "CollarStiffnessY",       "CollarStiffnessZ",
    "ExtraCollarRatio",        "LeftLegMaxExtensionAngle", "RightLegMaxExtensionAngle",
    "LeftArmMaxExtensionAngle", "RightArmMaxExtensionAngle", "StretchStartArmsAndLegs", "StretchStopArmsAndLegs",
    "SnSScaleArmsAndLegs",     "SnSReachLeftWrist",        "SnSReachRightWrist",     "SnSReachLeftAnkle",
    "SnSReachRightAnkle",      "SnSScaleSpine",            "SnSScaleSpineChildren",  "SnSSpineFreedom",
    "SnSReachChestEnd",        "SnSScaleNeck",             "SnSNeckFreedom",         "SnSReachHead"};

const char* const kZev7RollExtensions[] = {"LeftUpLegRollEx",  "LeftLegRollEx",     "RightUpLegRollEx",
                                           "RightLegRollEx",   "LeftArmRollEx",     "LeftForeArmRollEx",
                                           "RightArmRollEx",   "RightForeArmRollEx"};

} // namespace

void Zev7FileWriter::HideProperty(ZevObject* object, ZevProperty property)
{
    if (!object || !property.IsValid() || property.GetFlag(ZevPropertyFlags::kNotSavable))
        return;
    mState->changes.hiddenProperties.push_back({object, property.GetName()});
    property.ModifyFlag(ZevPropertyFlags::kNotSavable, true);
}

void Zev7FileWriter::ExcludeObject(ZevObject* object)
{
    if (!object || !object->GetObjectFlags(ZevObject::eZevObjectSavable))
        return;
    object->SetObjectFlags(ZevObject::eZevObjectSavable, false);
    mState->changes.excludedObjects.push_back(object);
}

bool Zev7FileWriter::PreprocessScene(ZevScene& scene)
{
    const int version = GetExportVersionNumber();
    const bool older = version > 0;
    if (older && version <= 201100)
        PreprocessForVersion2011(scene);
    if (older && version <= 201200)
        PreprocessForVersion2012(scene);
    if (older && version <= 201400)
        TurnConstraintConnections(scene);
    if (older && version <= 201600) {
        for (const char* className : {"ZevAudio", "ZevAudioLayer"})
            for (ZevObject* object : Zev7SceneObjectsOfClass(scene, className))
                ExcludeObject(object);
    }
    const bool audio = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Audio", true);
    if (!audio) {
        for (const char* className : {"ZevAudioLayer", "ZevAudio"})
            for (ZevObject* object : Zev7SceneObjectsOfClass(scene, className))
                ExcludeObject(object);
    }
    if (!Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Animation", true)) {
        for (const char* className : {"ZevAnimStack", "ZevAnimLayer", "ZevAnimCurveNode", "ZevAnimCurve"})
            for (ZevObject* object : Zev7SceneObjectsOfClass(scene, className))
                ExcludeObject(object);
    }
    PrepareStackLayers(scene, audio);
    return true;
}

void Zev7FileWriter::PreprocessForVersion2011(ZevScene& scene)
{
    MoveBlendShapeWeightsToGeometries(scene);
    for (const char* className : {"ZevBlendShape", "ZevBlendShapeChannel", "ZevShape", "ZevLine", "ZevProceduralTexture"})
        for (ZevObject* object : Zev7SceneObjectsOfClass(scene, className))
            ExcludeObject(object);
    for (ZevObject* node : Zev7SceneObjectsOfClass(scene, "ZevNode"))
        HideProperty(node, node->FindProperty("Visibility Inheritance"));
    for (ZevObject* video : Zev7SceneObjectsOfClass(scene, "ZevVideo")) {
        HideProperty(video, video->FindProperty("ImageSequence"));
        HideProperty(video, video->FindProperty("ImageSequenceOffset"));
    }
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevLight")) {
        ZevLight* light = static_cast<ZevLight*>(object);
        if (light->LightType.Get() == 3) {
            light->LightType.Set(0);
            mState->changes.changedLights.push_back(light);
        }
        for (const char* name : {"AreaLightShape", "LeftBarnDoor", "RightBarnDoor", "TopBarnDoor", "BottomBarnDoor",
                                 "EnableBarnDoor"})
            HideProperty(light, light->FindProperty(name));
    }
}

void Zev7FileWriter::PreprocessForVersion2012(ZevScene& scene)
{
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevProperty& root = scene.GetRootProperty();
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevLight")) {
        ZevLight* light = static_cast<ZevLight*>(object);
        const std::pair<const char*, ZevProperty> pairs[] = {{"HotSpot", light->InnerAngle},
                                                             {"Cone angle", light->OuterAngle}};
        for (const auto& [name, source] : pairs) {
            bool found = false;
            ZevProperty made = ZevProperty::Create(light, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), name, "",
                                                   true, &found);
            if (!made.IsValid())
                continue;
            // An existing property gets its value and flag back afterwards.
            double before = 0.0;
            if (found)
                before = made.Get<double>();
            mState->changes.lightProperties.push_back(
                {light, ZevString(name), !found, before, made.GetFlag(ZevPropertyFlags::kAnimatable)});
            made.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
            made.Set<double>(source.Get<double>());
            for (int i = 0; i < root.GetSrcObjectCount(stacks); ++i)
                made.CopyAnimationFrom(source, static_cast<ZevAnimStack*>(root.GetSrcObject(stacks, i)));
            HideProperty(light, source);
        }
    }
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevCharacter")) {
        ZevCharacter* character = static_cast<ZevCharacter*>(object);
        for (const char* name : kZev7RollExtensions) {
            HideProperty(character, character->FindProperty(name));
            HideProperty(character, character->FindProperty((std::string(name) + "Link").c_str()));
            HideProperty(character, character->FindProperty((std::string(name) + "Mode").c_str()));
        }
        for (const char* name : kZev7NewerCharacterProperties)
            HideProperty(character, character->FindProperty(name));
        // A character already in the old convention stays as it is.
        if (!character->IsLegacyVersion()) {
            mState->changes.characterVersions.push_back({character, character->GetVersion()});
            character->SetLegacyVersion(0);
        }
    }
}

void Zev7FileWriter::TurnConstraintConnections(ZevScene& scene)
{
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevConstraint")) {
        const ZevConstraint* constraint = ZevConstraint::Cast(object);
        for (const char* name : Zev7TurnedConstraintProperties(constraint->GetConstraintType())) {
            ZevProperty property = object->FindProperty(name);
            ZevObject* source = property.IsValid() ? property.GetSrcObject(0) : nullptr;
            if (!source)
                continue;
            Zev7SceneChanges::TurnedConnection turned{object, ZevString(name), source, {}};
            for (int i = 0; i < property.GetDstObjectCount(); ++i)
                turned.destinations.push_back(property.GetDstObject(i));
            property.DisconnectSrcObject(source);
            property.DisconnectAllDstObject();
            property.ConnectDstObject(source);
            mState->changes.turnedConnections.push_back(turned);
        }
    }
}

void Zev7FileWriter::PrepareStackLayers(ZevScene& scene, bool audio)
{
    Zev7SceneChanges& changes = mState->changes;
    const auto excluded = [&changes](ZevObject* object) {
        return std::find(changes.excludedObjects.begin(), changes.excludedObjects.end(), object) !=
               changes.excludedObjects.end();
    };
    const auto include = [&changes](ZevObject* object) {
        object->SetObjectFlags(ZevObject::eZevObjectSavable, true);
        changes.excludedObjects.erase(std::find(changes.excludedObjects.begin(), changes.excludedObjects.end(), object));
    };
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    const ZevClassId audioLayerClass = ZevManager::FindClass("ZevAudioLayer");
    for (int s = 0; s < scene.GetRootProperty().GetSrcObjectCount(stacks); ++s) {
        ZevAnimStack* stack = static_cast<ZevAnimStack*>(scene.GetRootProperty().GetSrcObject(stacks, s));
        if (excluded(stack) && audio && !audioLayerClass.IsNull() &&
            stack->GetMemberCount(ZevCriteria::ObjectType(audioLayerClass)) > 0)
            include(stack);
        if (!stack->GetObjectFlags(ZevObject::eZevObjectSavable))
            continue;
        ZevObject* first = stack->GetMember(layers, 0);
        if (first && excluded(first)) {
            include(first);
            continue;
        }
        if (first && first->GetObjectFlags(ZevObject::eZevObjectSavable))
            continue;
        ZevAnimLayer* base = ZevAnimLayer::Create(&scene, "Base Layer");
        if (!base)
            continue;
        changes.temporaryObjects.push_back(base);
        std::vector<ZevObject*> previous;
        for (int i = 0; i < stack->GetMemberCount(layers); ++i)
            previous.push_back(stack->GetMember(layers, i));
        for (ZevObject* layer : previous)
            stack->DisconnectMember(layer);
        stack->ConnectMember(base);
        for (ZevObject* layer : previous)
            stack->ConnectMember(layer);
    }
}

bool Zev7FileWriter::PostprocessScene(ZevScene&)
{
    Zev7SceneChanges& changes = mState->changes;
    // Before the temporary curve nodes go: the weights' curves come off them.
    RestoreBlendShapeWeights();
    for (ZevObject* light : changes.changedLights)
        static_cast<ZevLight*>(light)->LightType.Set(3);
    for (const Zev7SceneChanges::LightProperty& made : changes.lightProperties) {
        ZevProperty property = made.light->FindProperty(made.name.Buffer());
        if (!property.IsValid())
            continue;
        if (made.created) {
            property.Destroy();
        } else {
            property.Set<double>(made.value);
            property.ModifyFlag(ZevPropertyFlags::kAnimatable, made.animatable);
        }
    }
    for (const Zev7SceneChanges::CharacterVersion& entry : changes.characterVersions) {
        entry.character->RestoreCurrentVersion();
        entry.character->SetVersion(entry.version);
    }
    // Taken back last first, so a property turned twice ends as it began.
    for (auto turned = changes.turnedConnections.rbegin(); turned != changes.turnedConnections.rend(); ++turned) {
        ZevProperty property = turned->owner->FindProperty(turned->property.Buffer());
        if (!property.IsValid())
            continue;
        property.DisconnectDstObject(turned->object);
        for (ZevObject* destination : turned->destinations)
            property.ConnectDstObject(destination);
        property.ConnectSrcObject(turned->object);
    }
    for (ZevObject* object : changes.excludedObjects)
        object->SetObjectFlags(ZevObject::eZevObjectSavable, true);
    for (ZevObject* object : changes.temporaryObjects)
        object->Destroy();
    for (const Zev7SceneChanges::HiddenProperty& hidden : changes.hiddenProperties) {
        ZevProperty property = hidden.object->FindProperty(hidden.name.Buffer());
        if (property.IsValid())
            property.ModifyFlag(ZevPropertyFlags::kNotSavable, false);
    }
    changes = Zev7SceneChanges();
    return true;
}
