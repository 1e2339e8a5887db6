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
#include "scene/formats/zev7/zev7_scene_change_steps.h"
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

// Callers pass on what FindProperty returned without testing it, so the property may be invalid
// here.
void Zev7FileWriter::HideProperty(ZevObject* object, ZevProperty property)
{
    Zev7RecordHiddenProperty(mState->changes, object, property);
}

void Zev7FileWriter::ExcludeObject(ZevObject* object)
{
    // The object may be null: a blend-shape channel without an animated weight passes no curve
    // node.
    Zev7RecordExcludedObject(mState->changes, object);
}

// The version limits nest, so the oldest targets get every step: 201100 runs them all, 201300 only
// the constraint and audio steps. A version of 0 or below counts as current and skips them.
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
    // This has to come last, because it decides by what the steps above have excluded and takes
    // some of it back.
    PrepareStackLayers(scene, audio);
    return true;
}

// Files of this age also go through the 2012, constraint and audio steps, so only what is
// particular to them is done here.
void Zev7FileWriter::PreprocessForVersion2011(ZevScene& scene)
{
    MoveBlendShapeWeightsToGeometries(scene);
    for (const char* className : {"ZevBlendShape", "ZevBlendShapeChannel", "ZevShape", "ZevLine", "ZevProceduralTexture"})
        for (ZevObject* object : Zev7SceneObjectsOfClass(scene, className))
            ExcludeObject(object);
    // The outcome is kept in the write state, apart from the change record, where later stages of
    // the write can consult it.
    mState->shapeTargetGeometriesLeftOut = Zev7ExcludeShapeTargetGeometries(scene, mState->changes);
    for (ZevObject* node : Zev7SceneObjectsOfClass(scene, "ZevNode"))
        HideProperty(node, node->FindProperty("Visibility Inheritance"));
    for (ZevObject* video : Zev7SceneObjectsOfClass(scene, "ZevVideo")) {
        HideProperty(video, video->FindProperty("ImageSequence"));
        HideProperty(video, video->FindProperty("ImageSequenceOffset"));
    }
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevLight")) {
        ZevLight* light = static_cast<ZevLight*>(object);
        Zev7WriteAreaLightAsPointLight(*light, mState->changes);
        for (const char* name : {"AreaLightShape", "LeftBarnDoor", "RightBarnDoor", "TopBarnDoor", "BottomBarnDoor",
                                 "EnableBarnDoor"})
            HideProperty(light, light->FindProperty(name));
    }
}

void Zev7FileWriter::PreprocessForVersion2012(ZevScene& scene)
{
    Zev7MakeLightAngleProperties(scene, mState->changes, true);
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevCharacter")) {
        ZevCharacter* character = static_cast<ZevCharacter*>(object);
        Zev7HideNewerCharacterProperties(*character, mState->changes);
        Zev7SetLegacyRollVersion(*character, mState->changes);
    }
}

void Zev7FileWriter::TurnConstraintConnections(ZevScene& scene)
{
    Zev7TurnConstraintConnections(scene, mState->changes);
}

// Gives each stack that will be written a first layer that is written too. An excluded first layer
// is brought back; where there is none, or one the scene itself keeps from being saved, a
// temporary base layer goes in front.
void Zev7FileWriter::PrepareStackLayers(ZevScene& scene, bool audio)
{
    Zev7SceneChanges& changes = mState->changes;
    // Tells objects this writer left out from those that were unsavable beforehand; only the
    // former may be made savable again.
    const auto excluded = [&changes](ZevObject* object) {
        return std::find(changes.excludedObjects.begin(), changes.excludedObjects.end(), object) !=
               changes.excludedObjects.end();
    };
    // Call this only for an object that excluded() confirms, since erasing at the end of the list
    // is undefined. Dropping the record also keeps the undo from handling an object that is
    // already back.
    const auto include = [&changes](ZevObject* object) {
        object->SetObjectFlags(ZevObject::eZevObjectSavable, true);
        changes.excludedObjects.erase(std::find(changes.excludedObjects.begin(), changes.excludedObjects.end(), object));
    };
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    const ZevClassId audioLayerClass = ZevManager::FindClass("ZevAudioLayer");
    for (int s = 0; s < scene.GetRootProperty().GetSrcObjectCount(stacks); ++s) {
        ZevAnimStack* stack = static_cast<ZevAnimStack*>(scene.GetRootProperty().GetSrcObject(stacks, s));
        // With animation off and audio on, a stack that holds audio layers is still needed to
        // carry them. A null class means no audio layer type is registered, and then the stack
        // stays out.
        if (excluded(stack) && audio && !audioLayerClass.IsNull() &&
            stack->GetMemberCount(ZevCriteria::ObjectType(audioLayerClass)) > 0)
            include(stack);
        if (!stack->GetObjectFlags(ZevObject::eZevObjectSavable))
            continue;
        // Only the first layer matters: a savable second one does not spare the stack its base
        // layer.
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
        // Recorded before it is connected, so the undo knows of the layer whatever follows.
        changes.temporaryObjects.push_back(base);
        // The layers are collected first because disconnecting during the walk would shift the
        // indices.
        std::vector<ZevObject*> previous;
        for (int i = 0; i < stack->GetMemberCount(layers); ++i)
            previous.push_back(stack->GetMember(layers, i));
        for (ZevObject* layer : previous)
            stack->DisconnectMember(layer);
        // Members follow the order of connection, so layers A and B become base, A, B. Once the
        // base is gone, A and B are again in their old order.
        stack->ConnectMember(base);
        for (ZevObject* layer : previous)
            stack->ConnectMember(layer);
    }
}

bool Zev7FileWriter::PostprocessScene(ZevScene&)
{
    // Before the temporary curve nodes go: the weights' curves come off them.
    RestoreBlendShapeWeights();
    // The weight records are already cleared by now, which leaves the other kinds of change to
    // take back here.
    Zev7UndoSceneChanges(mState->changes);
    return true;
}
