// The changes a scene goes through before it is written as a ZEV 6 file,
// and their undoing after the write. ZEV 6 files keep animation only in
// the takes, blend shapes only inline in their geometry, spot angles under
// their older names and older character properties; each change is
// recorded and taken back, so that the scene after the write equals the
// scene before it. Names given to unnamed objects, the names encoded for
// the file and per-edge smoothing stay.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_property_types.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev7/zev7_deformer_fields.h"
#include "scene/formats/zev7/zev7_scene_change_steps.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_shape.h"
#include "scene/io/zev_file_renaming_strategy.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"

#include <cstring>
#include <set>
#include <string>

namespace {

// Prepares a scene in place for a write and takes the recorded changes back afterwards.
// PreprocessScene and PostprocessScene bracket the write, and mSceneChanges carries the undo data
// from one to the other. Preparation copies blend-shape weights onto properties of their
// geometries, records the objects and properties to leave out, and names and encodes last. Undoing
// first restores the shape properties from their own records, then hands the shared record to
// Zev7UndoSceneChanges. The helpers up here supply the name tables, version tests and scene
// queries these steps use.
const char* const kZev6LeafRollLimbs[] = {"LeftUpLeg", "LeftLeg",     "RightUpLeg", "RightLeg",
                                          "LeftArm",   "LeftForeArm", "RightArm",   "RightForeArm"};

// The version names whose files cannot hold the newer property kinds.
const char* const kZev6OlderVersionNames[] = {"ZEV200508_RM70", "ZEV60_RM60", "ZEV200602_RM75", "ZEV200608",
                                              "ZEV200611",      "ZEV200900",  "ZEV201000"};

// "Leaf" + limb + "Roll" + k, k from 1 to 5 outside, limbs inside.
std::vector<std::string> Zev6LeafRollNames()
{
    // Five rounds over eight limbs give 40 names, from "LeafLeftUpLegRoll1" through
    // "LeafRightUpLegRoll1" and so on to "LeafRightForeArmRoll5".
    std::vector<std::string> names;
    for (int k = 1; k <= 5; ++k)
        for (const char* limb : kZev6LeafRollLimbs)
            names.push_back(std::string("Leaf") + limb + "Roll" + std::to_string(k));
    return names;
}

// Only an exact match counts, and a null name is not an older version, so the steps reserved for
// older versions are then skipped.
bool Zev6IsOlderVersionName(const char* name)
{
    for (const char* older : kZev6OlderVersionNames)
        if (name && std::strcmp(name, older) == 0)
            return true;
    return false;
}

// Every animation curve node and curve the scene holds.
std::set<ZevObject*> Zev6SceneAnimationObjects(ZevScene& scene)
{
    // A set, because PreprocessScene takes one snapshot before its changes and tests each later
    // object against it by pointer.
    std::set<ZevObject*> objects;
    for (const char* className : {"ZevAnimCurveNode", "ZevAnimCurve"})
        for (ZevObject* object : Zev7SceneObjectsOfClass(scene, className))
            objects.insert(object);
    return objects;
}

// The first layer of the first stack, or null when the scene has no stack. The criteria admit only
// animation layers, which is what makes the cast valid.
ZevAnimLayer* Zev6FirstAnimLayer(ZevScene& scene)
{
    ZevAnimStack* stack = scene.GetSrcObject<ZevAnimStack>(0);
    ZevObject* layer = stack ? stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0) : nullptr;
    return static_cast<ZevAnimLayer*>(layer);
}

// Calls visit(geometry, channel, shape) for every blend-shape channel with
// a first target shape of every geometry of the scene.
template <typename Visit>
void Zev6ForEachTargetShape(ZevScene& scene, Visit visit)
{
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevGeometry")) {
        ZevGeometry* geometry = static_cast<ZevGeometry*>(object);
        Zev7ForEachFirstTargetShape(*geometry, [&](ZevBlendShapeChannel& channel, ZevShape& shape) {
            visit(*geometry, channel, shape);
        });
    }
}

// Tells whether a version is too old for the property's value type. Below 201000 the types from
// byte to half float are out, a range test that relies on the order of the enum. Below 200900
// double2, blob, distance, date-time and compound go as well. So at 200900 a byte property is
// reported and a blob is not, while at 200608 both are.
bool Zev6HasValueTypeBelow(const ZevProperty& property, int version)
{
    const ZevDataType type = property.GetPropertyDataType();
    const int valueType = type.GetType();
    if (version < 201000 && valueType >= eZevTypeByte && valueType <= eZevTypeHalfFloat)
        return true;
    if (version >= 200900)
        return false;
    if (valueType == eZevTypeDouble2 || valueType == eZevTypeBlob || valueType == eZevTypeDistance ||
        valueType == eZevTypeDateTime)
        return true;
    // Compound is told by the type's name rather than its number; a type without a name passes as
    // supported.
    const char* name = type.GetName();
    return name && std::strcmp(name, "Compound") == 0;
}

} // namespace

// The colon means a namespace prefix is required: "Hero:LeafLeftArmRoll1" matches, plain
// "LeafLeftArmRoll1" does not. The search is for a substring, so text may follow the roll name.
bool Zev6FileWriter::IsLeafRollNodeName(const char* name)
{
    if (!name)
        return false;
    for (const std::string& leafRoll : Zev6LeafRollNames())
        if (std::strstr(name, (":" + leafRoll).c_str()))
            return true;
    return false;
}

void Zev6FileWriter::HideProperty(ZevObject* object, const ZevProperty& property)
{
    // PreprocessScene has already made the record; this covers a call from outside it, which would
    // otherwise have nowhere to store the change.
    if (!mSceneChanges)
        mSceneChanges = std::make_unique<Zev6SceneChanges>();
    Zev7RecordHiddenProperty(mSceneChanges->shared, object, property);
}

bool Zev6FileWriter::PreprocessScene(ZevScene& scene)
{
    // A fresh record replaces any earlier one, and with it the means to undo that earlier pass, so
    // each preprocessing needs its PostprocessScene before the next begins.
    mSceneChanges = std::make_unique<Zev6SceneChanges>();
    Zev7SceneChanges& shared = mSceneChanges->shared;
    const auto exclude = [&shared](ZevObject* object) { Zev7RecordExcludedObject(shared, object); };
    // Must be taken before AddShapeProperties, which can create curves. Whatever is missing from
    // this snapshot at the later comparison is listed as temporary.
    const std::set<ZevObject*> animationBefore = Zev6SceneAnimationObjects(scene);

    // Runs while the channels' percentages are still at hand, since the geometry properties it
    // fills stand in for the blend-shape objects excluded right after.
    AddShapeProperties(&scene);
    for (const char* className : {"ZevBlendShape", "ZevBlendShapeChannel", "ZevShape", "ZevLine", "ZevProceduralTexture"})
        for (ZevObject* object : Zev7SceneObjectsOfClass(scene, className))
            exclude(object);
    mShapeTargetGeometriesLeftOut = Zev7ExcludeShapeTargetGeometries(scene, shared);
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevMarker")) {
        ZevMarker* marker = static_cast<ZevMarker*>(object);
        if (marker->GetType() != ZevMarker::eEffectorFK)
            continue;
        // Counts the leaf-roll nodes so the marker itself can be judged after the loop, while each
        // such node is excluded on the spot.
        int leafRolls = 0;
        for (int i = 0; i < marker->GetNodeCount(); ++i) {
            ZevNode* node = marker->GetNode(i);
            if (node && IsLeafRollNodeName(node->GetName())) {
                exclude(node);
                ++leafRolls;
            }
        }
        // The marker goes only if all its nodes are leaf rolls: three of three excludes it, two of
        // three keeps it. An empty slot also counts as a node and so keeps the marker, as does
        // having no nodes at all.
        if (leafRolls > 0 && leafRolls == marker->GetNodeCount())
            exclude(marker);
    }
    for (ZevObject* effect : Zev7SceneObjectsOfClass(scene, "ZevCachedEffect"))
        exclude(effect);
    const ZevClassId cachedEffect = ZevManager::FindClass("ZevCachedEffect");
    for (ZevObject* cache : Zev7SceneObjectsOfClass(scene, "ZevCache")) {
        // Without a registered cached-effect class the count is zero, and the test below then
        // matches caches with exactly one destination.
        const int effects = cachedEffect.IsNull()
                                ? 0
                                : cache->GetRootProperty().GetDstObjectCount(ZevCriteria::ObjectType(cachedEffect));
        // A cache is left out when, apart from cached effects, it has a single destination. With
        // two effects and three destinations it is excluded; a further user makes four, and it
        // stays.
        if (cache->GetRootProperty().GetDstObjectCount() == effects + 1)
            exclude(cache);
    }
    // Has to come before EncodeScene, so that the names given here are encoded for the file like
    // the rest.
    NameUnnamedObjects(scene);
    for (ZevObject* light : Zev7SceneObjectsOfClass(scene, "ZevLight"))
        Zev7WriteAreaLightAsPointLight(*static_cast<ZevLight*>(light), shared);
    Zev7MakeLightAngleProperties(scene, shared, false);
    Zev7TurnConstraintConnections(scene, shared);
    // Texture assignment and the hiding by value type are limited to the listed versions. The
    // light angle step has already run by now, so it still met the angle properties before they
    // are hidden here.
    if (Zev6IsOlderVersionName(mFileExportVersion.Buffer())) {
        HideUnsupportedProperties(&scene, ZevStreamFieldFile::ExportVersionFromName(mFileExportVersion.Buffer()));
        ZevMaterialConverter converter(&GetManager());
        converter.AssignTexturesToLayerElements(&scene);
        // Remembered so that PostprocessScene runs the reverse conversion only when this branch
        // was taken.
        mSceneChanges->texturesAssigned = true;
    }
    const std::vector<std::string> leafRolls = Zev6LeafRollNames();
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevCharacter")) {
        ZevCharacter* character = static_cast<ZevCharacter*>(object);
        Zev7HideNewerCharacterProperties(*character, shared);
        // Each of the 40 names stands for three properties, for example "LeafLeftArmRoll1",
        // "LeafLeftArmRoll1Link" and "LeafLeftArmRoll1Mode", so 120 lookups are made per
        // character.
        for (const std::string& name : leafRolls)
            for (const char* suffix : {"", "Link", "Mode"})
                HideProperty(character, character->FindProperty((name + suffix).c_str()));
        for (const char* name : {"LeftLegFullRollExtraction", "RightLegFullRollExtraction",
                                 "LeftArmFullRollExtraction", "RightArmFullRollExtraction"})
            HideProperty(character, character->FindProperty(name));
        Zev7SetLegacyRollVersion(*character, shared);
    }
    // Control set plugs are searched for the bare roll names only, without the Link and Mode
    // suffixes used for characters.
    for (ZevObject* plug : Zev7SceneObjectsOfClass(scene, "ZevControlSetPlug"))
        for (const std::string& name : leafRolls)
            HideProperty(plug, plug->FindProperty(name.c_str()));
    // What the steps above animated goes again after the write.
    for (ZevObject* object : Zev6SceneAnimationObjects(scene))
        if (!animationBefore.count(object))
            shared.temporaryObjects.push_back(object);
    // ZEV 6 files carry animation in the takes only, never as objects.
    for (const char* className :
         {"ZevAnimStack", "ZevAnimLayer", "ZevAnimCurveNode", "ZevAnimCurve", "ZevAudioLayer", "ZevAudio"})
        for (ZevObject* object : Zev7SceneObjectsOfClass(scene, className))
            exclude(object);
    // What the readers' decoding would change is escaped around the encoding.
    mEscapedNames.DefuseTags(scene);
    // The encoding sits between two escaping steps, and their order matters: tags are defused on
    // the original names, parenthesised numbers are handled on the encoded ones.
    ZevFileRenamingStrategy renaming;
    renaming.EncodeScene(&scene);
    Zev6EscapedNames::KeepParenthesisedNumbers(scene);
    return true;
}

// Fills in empty names only, in three passes: attributes, deformers, then sub-deformers. Names are
// borrowed from the related node, so an object whose node is itself unnamed may stay without one.
void Zev6FileWriter::NameUnnamedObjects(ZevScene& scene)
{
    const std::vector<ZevObject*> attributes = Zev7SceneObjectsOfClass(scene, "ZevNodeAttribute");
    for (size_t i = 0; i < attributes.size(); ++i) {
        ZevNodeAttribute* attribute = static_cast<ZevNodeAttribute*>(attributes[i]);
        if (attribute->GetName()[0] != '\0')
            continue;
        // An attribute shared by several nodes takes the name of the first. Without a node it gets
        // its position among all attributes, named ones included: the fifth in the list becomes
        // "NodeAttribute 4".
        if (ZevNode* node = attribute->GetNode(0))
            attribute->SetName(node->GetName());
        else
            attribute->SetName(("NodeAttribute " + std::to_string(i)).c_str());
    }
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevDeformer")) {
        ZevDeformer* deformer = static_cast<ZevDeformer*>(object);
        // The node is reached in two steps, from the deformer to the first attribute it deforms
        // and on to that attribute's first node. If either is missing, the deformer keeps its
        // empty name.
        ZevNodeAttribute* attribute = deformer->GetDstObject<ZevNodeAttribute>(0);
        ZevNode* node = attribute ? attribute->GetDstObject<ZevNode>(0) : nullptr;
        if (deformer->GetName()[0] != '\0' || !node)
            continue;
        // On a node called "Body" a skin becomes "Skin Body" and a vertex cache "VertexCache
        // Body"; other kinds become just "Body".
        const char* prefix = deformer->GetDeformerType() == ZevDeformer::eSkin          ? "Skin "
                             : deformer->GetDeformerType() == ZevDeformer::eVertexCache ? "VertexCache "
                                                                                        : "";
        deformer->SetName((std::string(prefix) + node->GetName()).c_str());
    }
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevSubDeformer")) {
        // Here the node is a source of the object, not a destination as for deformers; a node
        // "Hip" gives "Cluster Hip".
        ZevNode* node = object->GetSrcObject<ZevNode>(0);
        if (object->GetName()[0] == '\0' && node)
            object->SetName((std::string("Cluster ") + node->GetName()).c_str());
    }
}

// Hides in two passes over the objects connected directly to the scene's root: first by value
// type, which depends on the version, then by property name, which does not.
void Zev6FileWriter::HideUnsupportedProperties(ZevScene* scene, int version)
{
    if (!scene)
        return;
    const ZevProperty& root = scene->GetRootProperty();
    // Gathered once up front, so both passes work on the same list whatever happens to the
    // connections.
    std::vector<ZevObject*> objects;
    for (int i = 0; i < root.GetSrcObjectCount(); ++i)
        objects.push_back(root.GetSrcObject(i));
    for (ZevObject* object : objects) {
        for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
             property = object->GetNextProperty(property))
            if (Zev6HasValueTypeBelow(property, version))
                HideProperty(object, property);
    }
    for (ZevObject* object : objects) {
        if (ZevNode::Cast(object)) {
            HideProperty(object, object->FindProperty("Visibility Inheritance"));
        } else if (ZevVideo::Cast(object)) {
            for (const char* name : {"ImageSequence", "ImageSequenceOffset"})
                HideProperty(object, object->FindProperty(name));
        } else if (ZevLight::Cast(object)) {
            for (const char* name : {"InnerAngle", "OuterAngle", "AreaLightShape", "LeftBarnDoor", "RightBarnDoor",
                                     "TopBarnDoor", "BottomBarnDoor", "EnableBarnDoor"})
                HideProperty(object, object->FindProperty(name));
        }
    }
    // Recorded like the others, so a marker hidden before stays hidden.
    if (ZevGlobalSettings* settings = scene->GetGlobalSettings()) {
        HideProperty(settings, settings->FindProperty("CurrentTimeMarker"));
        const ZevProperty markers = settings->FindProperty("TimeMarker");
        HideProperty(settings, markers);
        // The children of the marker property are hidden one by one besides their parent. If the
        // parent is missing, the loop starts from an empty property and ends at once.
        for (ZevProperty child = markers.IsValid() ? markers.GetChild() : ZevProperty(); child.IsValid();
             child = child.GetSibling())
            HideProperty(settings, child);
    }
}

// Copies each channel's percentage, and its curve on the first layer, to a geometry property named
// after the shape. Each copy leaves a record with what RemoveShapeProperties needs to reverse it.
void Zev6FileWriter::AddShapeProperties(ZevScene* scene)
{
    if (!scene)
        return;
    // May be null in a scene without animation; then only the current values are copied.
    ZevAnimLayer* layer = Zev6FirstAnimLayer(*scene);
    Zev6ForEachTargetShape(*scene, [&](ZevGeometry& geometry, ZevBlendShapeChannel& channel, ZevShape& shape) {
        const char* name = shape.GetName();
        // Asked before the creation below, since afterwards a new property looks like an old one.
        // If two channels at 30 and 70 share a shape name, the first creates the property, and the
        // second finds it, saves 30 and writes 70.
        const bool existed = geometry.FindProperty(name).IsValid();
        if (!geometry.CreateShapeProperty(name))
            return;
        ZevProperty property = geometry.FindProperty(name);
        if (!property.IsValid())
            return;
        Zev6SceneChanges::ShapeProperty record{&geometry, ZevString(name), !existed, 0.0, nullptr, nullptr};
        // The old value must be read before the next statement overwrites it; for a new property
        // it stays 0 and is not used in the undo.
        if (existed)
            record.value = property.Get<double>();
        property.Set<double>(channel.DeformPercent.Get());
        // The last argument false only looks for a curve. A channel without one leaves the
        // property's own curve, if any, untouched.
        ZevAnimCurve* source = layer ? channel.DeformPercent.GetCurve(layer, nullptr, nullptr, false) : nullptr;
        if (source) {
            ZevAnimCurve* existing = existed ? property.GetCurve(layer, nullptr, nullptr, false) : nullptr;
            if (existing) {
                // Its keys come back after the write.
                record.curve = existing;
                // The copy belongs to the record until RemoveShapeProperties destroys it.
                record.savedKeys = ZevAnimCurve::Create(&GetManager(), "");
                if (record.savedKeys)
                    record.savedKeys->CopyFrom(*existing, true);
            }
            // Here true creates a missing curve. Such a curve is absent from the snapshot in
            // PreprocessScene, so it can be listed there among the temporary objects.
            if (ZevAnimCurve* target = property.GetCurve(layer, nullptr, nullptr, true))
                target->CopyFrom(*source, true);
        }
        mSceneChanges->shapeProperties.push_back(record);
    });
}

// Works from the records alone, not from the scene, so it must run before the change record is
// released.
void Zev6FileWriter::RemoveShapeProperties(ZevScene*)
{
    if (!mSceneChanges)
        return;
    auto& records = mSceneChanges->shapeProperties;
    // Last first, so a name listed twice ends as it began.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        ZevProperty property = record->geometry->FindProperty(record->name.Buffer());
        if (property.IsValid()) {
            // With the 30 and 70 example, the second record puts 30 back first, then the first
            // record destroys the property. Taken forwards, the second would find nothing to
            // restore.
            if (record->created) {
                property.Destroy();
            } else {
                property.Set<double>(record->value);
                // Both are set only if the property had its own curve and its keys could be
                // copied; otherwise there are no keys to put back.
                if (record->curve && record->savedKeys)
                    record->curve->CopyFrom(*record->savedKeys, true);
            }
        }
        // Freed even when the property has disappeared meanwhile, because no one else in this code
        // releases the copy.
        if (record->savedKeys)
            record->savedKeys->Destroy();
    }
    records.clear();
}

bool Zev6FileWriter::PostprocessScene(ZevScene& scene)
{
    // Without a record there is nothing to undo, which counts as success, so a second call does no
    // harm.
    if (!mSceneChanges)
        return true;
    RemoveShapeProperties(&scene);
    // Only what the pre-processing put into layer elements goes back.
    if (mSceneChanges->texturesAssigned) {
        ZevMaterialConverter converter(&GetManager());
        converter.ConnectTexturesToMaterials(&scene);
    }
    Zev7UndoSceneChanges(mSceneChanges->shared);
    // Dropping the record ends the pass and makes a repeated call return at the top.
    mSceneChanges.reset();
    return true;
}
