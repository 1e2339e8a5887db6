/*
 * Rewrites parts of a live scene so that an older file form can hold it, and puts them back
 * afterwards. The steps share one Zev7SceneChanges record: they note the old state in it, while
 * Zev7UndoSceneChanges walks those lists and restores from them. The record keeps plain object
 * pointers, so the objects have to outlive the write and the undo must get the same record. Steps
 * that find nothing to change add no entry, which keeps the undo from altering state that was
 * there before the write.
 */
#include "scene/formats/zev7/zev7_scene_change_steps.h"

#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/formats/export/write_left_out.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <utility>

namespace {

// The properties whose first source turns into a destination, by kind.
std::vector<const char*> Zev7ChangeTurnedProperties(int type)
{
    // The strings are lookup keys and differ even in case: "Constrained Object" against
    // "Constrained object (Child)". A single-chain IK constraint gives two names, so it can yield
    // two turned connections. Other types give an empty list and their connections stay as they
    // are.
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

const char* const kZev7ChangeNewerCharacterProperties[] = {
    "RealisticShoulder",       "CollarStiffnessX",         "CollarStiffnessY",       "CollarStiffnessZ",
    "ExtraCollarRatio",        "LeftLegMaxExtensionAngle", "RightLegMaxExtensionAngle",
    "LeftArmMaxExtensionAngle", "RightArmMaxExtensionAngle", "StretchStartArmsAndLegs", "StretchStopArmsAndLegs",
    "SnSScaleArmsAndLegs",     "SnSReachLeftWrist",        "SnSReachRightWrist",     "SnSReachLeftAnkle",
    "SnSReachRightAnkle",      "SnSScaleSpine",            "SnSScaleSpineChildren",  "SnSSpineFreedom",
    "SnSReachChestEnd",        "SnSScaleNeck",             "SnSNeckFreedom",         "SnSReachHead"};

// Base names only; the code that hides them also looks up each with "Link" and "Mode" appended.
const char* const kZev7ChangeRollExtensions[] = {"LeftUpLegRollEx",  "LeftLegRollEx",     "RightUpLegRollEx",
                                                 "RightLegRollEx",   "LeftArmRollEx",     "LeftForeArmRollEx",
                                                 "RightArmRollEx",   "RightForeArmRollEx"};

} // namespace

std::vector<ZevObject*> Zev7SceneObjectsOfClass(ZevScene& scene, const char* className)
{
    // The result is a list of its own, so callers can loop over it while they change connections
    // of the objects in it.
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

void Zev7RecordHiddenProperty(Zev7SceneChanges& changes, ZevObject* object, ZevProperty property)
{
    // A property already marked not savable must stay out of the record, because the undo clears
    // the flag on every recorded one and would make it savable. Invalid properties stop here too,
    // so callers may pass the result of a failed lookup.
    if (!object || !property.IsValid() || property.GetFlag(ZevPropertyFlags::kNotSavable))
        return;
    // By its whole name, so a child property is found again.
    changes.hiddenProperties.push_back({object, property.GetHierarchicalName()});
    property.ModifyFlag(ZevPropertyFlags::kNotSavable, true);
}

void Zev7RecordExcludedObject(Zev7SceneChanges& changes, ZevObject* object)
{
    // Only objects that were savable get recorded, so the undo can set the flag to true without a
    // stored value.
    if (!object || !object->GetObjectFlags(ZevObject::eZevObjectSavable))
        return;
    object->SetObjectFlags(ZevObject::eZevObjectSavable, false);
    changes.excludedObjects.push_back(object);
}

int Zev7ExcludeShapeTargetGeometries(ZevScene& scene, Zev7SceneChanges& changes)
{
    int excluded = 0;
    for (ZevObject* geometry : Zev7SceneObjectsOfClass(scene, "ZevGeometry")) {
        const ZevProperty& root = geometry->GetRootProperty();
        int shapes = 0;
        bool elsewhere = false;
        for (int i = 0; i < root.GetDstObjectCount(); ++i) {
            const ZevObject* holder = root.GetDstObject(i);
            // A document holding the geometry counts for neither side; otherwise the connection to
            // the scene alone would keep each geometry in the file.
            if (!holder || holder->GetClassId().Is(ZevDocument::ClassId))
                continue;
            if (holder->GetClassId().Is(ZevShape::ClassId))
                ++shapes;
            else
                elsewhere = true;
        }
        // With two shapes and no other holder the geometry is excluded; with two shapes and one
        // node it stays. A geometry without any holder has a shape count of 0 and stays as well.
        // The savable test keeps objects excluded earlier out of the returned number.
        if (shapes > 0 && !elsewhere && geometry->GetObjectFlags(ZevObject::eZevObjectSavable)) {
            Zev7RecordExcludedObject(changes, geometry);
            ++excluded;
        }
    }
    return excluded;
}

std::string Zev7WordShapeTargetGeometries(int count)
{
    // Both plural endings depend on the count being exactly 1: 1 gives "the mesh of 1 blend-shape
    // target", and 0 takes the plural form.
    return "the mesh" + std::string(count == 1 ? "" : "es") + " of " + std::to_string(count) + " blend-shape target" +
           (count == 1 ? "" : "s");
}

void Zev7NoteDroppedByVersion(ZevFileWriter& writer, ZevScene& scene, const std::string& dropped,
                              const char* holds, const char* version)
{
    ZevWrittenContent content;
    content.holds = std::string(holds) + " only in version " + version;
    // Nodes, motion and deformers are all declared as held, so the text passed in is the only loss
    // this function itself puts into the note.
    content.writesNode = [](const ZevNode&) { return true; };
    content.holdsMotion = true;
    content.holdsDeformers = true;
    content.dropped.push_back(dropped);
    ZevNoteLeftOut(writer, scene, content);
}

void Zev7WriteAreaLightAsPointLight(ZevLight& light, Zev7SceneChanges& changes)
{
    // Only type 3 is changed and recorded, which is why the list holds bare lights and the undo
    // can set 3 for each.
    if (light.LightType.Get() != 3)
        return;
    light.LightType.Set(0);
    changes.changedLights.push_back(&light);
}

void Zev7MakeLightAngleProperties(ZevScene& scene, Zev7SceneChanges& changes, bool hideSources)
{
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevProperty& root = scene.GetRootProperty();
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevLight")) {
        ZevLight* light = static_cast<ZevLight*>(object);
        const std::pair<const char*, ZevProperty> pairs[] = {{"HotSpot", light->InnerAngle},
                                                             {"Cone angle", light->OuterAngle}};
        for (const auto& [name, source] : pairs) {
            bool found = false;
            // Create reports through found whether the light already had a property of this name.
            // That decides whether the undo destroys it or gives it back its old value.
            ZevProperty made = ZevProperty::Create(light, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), name, "",
                                                   true, &found);
            if (!made.IsValid())
                continue;
            // An existing property gets its value and flag back afterwards.
            double before = 0.0;
            if (found)
                before = made.Get<double>();
            // The entry has to be taken before the next lines: it reads the animatable flag as it
            // was, and the flag is then forced on.
            changes.lightProperties.push_back(
                {light, ZevString(name), !found, before, made.GetFlag(ZevPropertyFlags::kAnimatable)});
            made.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
            made.Set<double>(source.Get<double>());
            // Animation is copied once per stack, so a scene with three stacks takes three copies
            // for each of the two properties.
            for (int i = 0; i < root.GetSrcObjectCount(stacks); ++i)
                made.CopyAnimationFrom(source, static_cast<ZevAnimStack*>(root.GetSrcObject(stacks, i)));
            // Hiding comes last, after value and animation have been taken from the source.
            if (hideSources)
                Zev7RecordHiddenProperty(changes, light, source);
        }
    }
}

void Zev7HideNewerCharacterProperties(ZevCharacter& character, Zev7SceneChanges& changes)
{
    // "LeftArmRollEx" leads to three lookups: the name itself, "LeftArmRollExLink" and
    // "LeftArmRollExMode". Names the character lacks are passed over by Zev7RecordHiddenProperty.
    for (const char* name : kZev7ChangeRollExtensions) {
        Zev7RecordHiddenProperty(changes, &character, character.FindProperty(name));
        Zev7RecordHiddenProperty(changes, &character, character.FindProperty((std::string(name) + "Link").c_str()));
        Zev7RecordHiddenProperty(changes, &character, character.FindProperty((std::string(name) + "Mode").c_str()));
    }
    for (const char* name : kZev7ChangeNewerCharacterProperties)
        Zev7RecordHiddenProperty(changes, &character, character.FindProperty(name));
}

void Zev7SetLegacyRollVersion(ZevCharacter& character, Zev7SceneChanges& changes)
{
    if (character.IsLegacyVersion())
        return;
    // The version number is read before the switch to the legacy one, since the undo needs the
    // earlier value.
    changes.characterVersions.push_back({&character, character.GetVersion()});
    character.SetLegacyVersion(0);
}

void Zev7TurnConstraintConnections(ZevScene& scene, Zev7SceneChanges& changes)
{
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevConstraint")) {
        const ZevConstraint* constraint = ZevConstraint::Cast(object);
        for (const char* name : Zev7ChangeTurnedProperties(constraint->GetConstraintType())) {
            ZevProperty property = object->FindProperty(name);
            // Only the first source is turned. A property that is missing or has no source is left
            // alone and unrecorded.
            ZevObject* source = property.IsValid() ? property.GetSrcObject(0) : nullptr;
            if (!source)
                continue;
            // The present destinations are saved before DisconnectAllDstObject drops them. After
            // the turn the former source is connected as destination, and the undo reconnects the
            // saved ones.
            Zev7SceneChanges::TurnedConnection turned{object, ZevString(name), source, {}};
            for (int i = 0; i < property.GetDstObjectCount(); ++i)
                turned.destinations.push_back(property.GetDstObject(i));
            property.DisconnectSrcObject(source);
            property.DisconnectAllDstObject();
            property.ConnectDstObject(source);
            changes.turnedConnections.push_back(turned);
        }
    }
}

void Zev7UndoSceneChanges(Zev7SceneChanges& changes)
{
    for (ZevObject* light : changes.changedLights)
        static_cast<ZevLight*>(light)->LightType.Set(3);
    for (const Zev7SceneChanges::LightProperty& made : changes.lightProperties) {
        ZevProperty property = made.light->FindProperty(made.name.Buffer());
        if (!property.IsValid())
            continue;
        // A property made for the write is removed whole. A reused one, say with value 30 before,
        // gets 30 and its former animatable flag back.
        if (made.created) {
            property.Destroy();
        } else {
            property.Set<double>(made.value);
            property.ModifyFlag(ZevPropertyFlags::kAnimatable, made.animatable);
        }
    }
    for (const Zev7SceneChanges::CharacterVersion& entry : changes.characterVersions) {
        // The stored number is set after RestoreCurrentVersion, so it is the last version the
        // character receives.
        entry.character->RestoreCurrentVersion();
        entry.character->SetVersion(entry.version);
    }
    // Taken back last first, so a property turned twice ends as it began.
    for (auto turned = changes.turnedConnections.rbegin(); turned != changes.turnedConnections.rend(); ++turned) {
        ZevProperty property = turned->owner->FindProperty(turned->property.Buffer());
        if (!property.IsValid())
            continue;
        // The turned object leaves the destinations first, then the saved destinations return, and
        // last the object becomes a source again.
        property.DisconnectDstObject(turned->object);
        for (ZevObject* destination : turned->destinations)
            property.ConnectDstObject(destination);
        property.ConnectSrcObject(turned->object);
    }
    for (ZevObject* object : changes.excludedObjects)
        object->SetObjectFlags(ZevObject::eZevObjectSavable, true);
    // Before the temporary objects go: some of their properties may be
    // among the hidden ones.
    for (const Zev7SceneChanges::HiddenProperty& hidden : changes.hiddenProperties) {
        // The lookup takes the hierarchical name that was recorded, so a child property is found
        // under its parent. One that no longer exists is skipped.
        ZevProperty property = hidden.object->FindPropertyHierarchical(hidden.name.Buffer());
        if (property.IsValid())
            property.ModifyFlag(ZevPropertyFlags::kNotSavable, false);
    }
    for (ZevObject* object : changes.temporaryObjects)
        object->Destroy();
    // Emptying the record makes a second call harmless: it finds no entries, and no pointer to a
    // destroyed temporary object remains in it.
    changes = Zev7SceneChanges();
}
