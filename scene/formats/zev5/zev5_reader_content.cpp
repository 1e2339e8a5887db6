/*
 * Builds scene objects from the content of a ZEV 5 file, which comes in two layouts. The legacy
 * one holds models outside any "Objects" section and links them by name; the other lists its kinds
 * in "Definitions", its records in "Objects" and its links in "Connections". ReadContent runs the
 * passes in a fixed order over one shared file position, rewinding between sections. While records
 * are read, maps collect names and objects, and later passes turn those names into links, so a
 * pass that resolves names must follow the ones that fill its map.
 */
#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_property_table.h"
#include "scene/core/zev_status.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zev_read_connections.h"
#include "scene/io/zev_read_unplaced_content.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <cstring>
#include <vector>

Zev5ContentReader::Zev5ContentReader(ZevStreamFieldFile& file, ZevIOSettings* settings)
    : mFile(file), mSettings(settings), mStatus(file.GetStatus())
{
    // Names that differ only in case, such as "Cube" and "cube", are separate entries in these
    // maps.
    mModelMap.SetCaseSensitive(true);
    mLookAtMap.SetCaseSensitive(true);
    mUpVectorMap.SetCaseSensitive(true);
    mBackgroundMap.SetCaseSensitive(true);
}

// Version 5.7 of any revision is legacy, and 5.8.1 or 6.0 is not. Only 5.8.0 is undecided by its
// number: it counts as legacy when the file has no definitions.
bool Zev5ContentReader::IsLegacyVersion(int major, int minor, int revision, bool hasDefinitions)
{
    if (major < 5 || (major == 5 && minor < 8))
        return true;
    if (major == 5 && minor == 8 && revision == 0)
        return !hasDefinitions;
    return false;
}

// Cuts after the first "::" only, so "Model::a::b" becomes "a::b" and a name without a separator
// comes back whole. The result points into the argument, which must therefore outlive it; null
// gives an empty string.
const char* Zev5ContentReader::StripPrefix(const char* fullName)
{
    if (!fullName)
        return "";
    const char* separator = std::strstr(fullName, "::");
    return separator ? separator + 2 : fullName;
}

// Without settings the caller's default decides, so the optional sections that pass true are read.
bool Zev5ContentReader::Option(const char* path, bool defaultValue) const
{
    return mSettings ? mSettings->GetBoolProp(path, defaultValue) : defaultValue;
}

bool Zev5ContentReader::IsLegacy() const { return mFile.IsLegacyLayout(); }

bool Zev5ContentReader::StatusIsCorrupt() const { return mStatus.GetCode() == ZevStatus::kInvalidFile; }

// ReadContent calls this first, so that no name resolves to an object of an earlier read.
void Zev5ContentReader::EmptyMaps()
{
    mModelMap.Clear();
    mLookAtMap.Clear();
    mUpVectorMap.Clear();
    mBackgroundMap.Clear();
    mObjectMap.clear();
    mRecordNames.clear();
    mLinkPlaces.Clear();
    mDefinitions.clear();
    mSwitcherPlaces.clear();
}

// Call it once the record's block is closed and its object is registered. Only nodes that carry a
// camera switcher are noted; the place is handed on when the switcher is taken over in
// AdoptProducerCamerasAndSwitcher.
void Zev5ContentReader::RememberSwitcherPlace(const char* fullName)
{
    // The record's own field is current again after its block.
    ZevObject* object = FindObject(fullName);
    if (object && object->GetClassId().Is(ZevNode::ClassId) && static_cast<ZevNode*>(object)->GetCameraSwitcher())
        mSwitcherPlaces[static_cast<ZevNode*>(object)] = mFile.FieldReadPlace();
}

// The map stores untyped pointers; the cast holds because only nodes are put into it.
ZevNode* Zev5ContentReader::FindModel(const char* name) { return static_cast<ZevNode*>(mModelMap.Find(name)); }

// Once a step clears ok, the later reading steps are skipped, but the cleanup at the end still
// runs. Each optional section depends on an import option that defaults to true.
bool Zev5ContentReader::ReadContent(ZevScene& scene)
{
    EmptyMaps();
    // Helpers such as ReadConnection reach the scene and its manager through this member, which is
    // set only for the duration of the call.
    mScene = &scene;
    // The definitions come first because ReadObjects reads no kind that is missing from their
    // list.
    bool ok = ReadDefinitions();
    if (ok) {
        mFile.FieldReadRewind();
        ReadCameraSwitcherSection(scene);
        mFile.FieldReadRewind();
        ok = IsLegacy() ? ReadLegacyModels(scene) : ReadObjects(scene);
        // The root node is registered after the records, so connections to "Model::Scene" reach
        // the scene's own root even if a record used that name.
        if (scene.GetRootNode())
            mObjectMap["Model::Scene"] = scene.GetRootNode();
    }
    if (ok && IsLegacy())
        ok = ResolveLegacyLinks(scene);
    // This has to precede ReadConnections: nodes destroyed here have left the object map by then,
    // so no connection can resolve to them.
    if (ok && !IsLegacy())
        AdoptProducerCamerasAndSwitcher(scene);
    if (ok) {
        ResolveBackgroundTextures(scene);
        MergeDuplicateTextures(scene);
        MergeDuplicateMaterials(scene);
    }
    if (ok && Option("Import|AdvOptGrp|FileFormat|Zev|Texture", true)) {
        mFile.FieldReadRewind();
        ReadMedia(scene);
    }
    if (ok && Option("Import|AdvOptGrp|FileFormat|Zev|Gobo", true)) {
        mFile.FieldReadRewind();
        ReadGobos(scene);
    }
    if (ok && Option("Import|AdvOptGrp|FileFormat|Zev|Character", true)) {
        mFile.FieldReadRewind();
        ReadLegacyCharacters(scene);
    }
    if (ok) {
        mFile.FieldReadRewind();
        ReadSceneGenericPersistence(scene);
    }
    if (ok && Option("Import|AdvOptGrp|FileFormat|Zev|Global_Settings", true)) {
        mFile.FieldReadRewind();
        ReadGlobalSettings(scene);
    }
    // Only this layout places its nodes through connections. The nodes still without a place can
    // be told only once all lines are linked, so the two calls for unplaced content follow
    // ReadConnections.
    if (ok && !IsLegacy()) {
        mFile.FieldReadRewind();
        ReadConnections();
        std::vector<ZevNode*> models;
        for (int i = 0; i < mModelMap.GetCount(); ++i)
            models.push_back(static_cast<ZevNode*>(mModelMap.GetAt(i)));
        if (ZevManager* manager = scene.GetZevManager()) {
            ZevKeepUnplacedNodes(scene, models.data(), models.size(), *manager);
            std::vector<ZevObject*> objects;
            for (const auto& [name, object] : mObjectMap)
                objects.push_back(static_cast<ZevObject*>(object));
            ZevSayUnplacedContent(objects.data(), objects.size(), *manager);
        }
    }
    // The definitions and the scene pointer are dropped here, while the name maps keep their
    // entries until the next call empties them.
    mDefinitions.clear();
    mScene = nullptr;
    // A corrupt status fails the read even if every pass reported success, unless the relaxed
    // check is switched on; by default it is off.
    if (ok && StatusIsCorrupt() && !Option("Import|AdvOptGrp|FileFormat|Zev|RelaxedZevCheck", false))
        ok = false;
    return ok;
}

// Leaves the list empty for the legacy layout and for a file without the section; both count as
// success.
bool Zev5ContentReader::ReadDefinitions()
{
    mDefinitions.clear();
    if (IsLegacy() || !mFile.FieldReadBegin("Definitions"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        while (mFile.FieldReadBegin("ObjectType")) {
            const std::string type = mFile.FieldReadString();
            // Each kind is kept once, in order of first appearance: Model, Texture, Model gives
            // Model, Texture. ReadObjects makes a full pass per entry, so a repeated kind would
            // create its objects twice.
            if (std::find(mDefinitions.begin(), mDefinitions.end(), type) == mDefinitions.end())
                mDefinitions.push_back(type);
            mFile.FieldReadEnd();
        }
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}

// Makes one pass over the block for each defined kind, so objects are created in the order of the
// definitions and, within a kind, in file order.
bool Zev5ContentReader::ReadObjects(ZevScene& scene)
{
    if (!mFile.FieldReadBegin("Objects"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        // The names are gathered before any record is read, so ReadConnection can later recognise
        // a record that produced no object.
        ZevCollectRecordKeys(mFile, mRecordNames);
        for (const std::string& type : mDefinitions) {
            // Every kind is searched from the start again. If Texture records stand before the
            // Model records and Model is read first, the Texture pass would otherwise miss them.
            mFile.FieldReadRewind();
            while (mFile.FieldReadBegin(type.c_str())) {
                const std::string fullName = mFile.FieldReadString();
                const std::string subtype = mFile.FieldReadString();
                if (mFile.FieldReadBlockBegin()) {
                    // The result of ReadObject is not used, so one failed record does not stop the
                    // rest; the status is what carries an error onwards, and it is saved here
                    // before the record can change it.
                    const ZevStatus before = mStatus;
                    ReadObject(scene, type.c_str(), subtype.c_str(), StripPrefix(fullName.c_str()), fullName.c_str());
                    mFile.FieldReadBlockEnd();
                    if (type == "Model")
                        RememberSwitcherPlace(fullName.c_str());
                    // A later success never hides an earlier error.
                    if (before.IsError() && !mStatus.IsError())
                        mStatus = before;
                }
                mFile.FieldReadEnd();
            }
        }
        // The kinds are counted while the block is open, but reported after it closes, when
        // "Objects" itself is the current field and the note refers to it.
        const std::vector<std::string> unnamed = KindsTheDefinitionsLeaveOut();
        mFile.FieldReadBlockEnd();
        SayKindsLeftOut(unnamed);
    }
    mFile.FieldReadEnd();
    return true;
}

// Only the kinds the "Definitions" name are read: each other kind of record
// the current "Objects" block holds, with how many (`2 "Model"`).
std::vector<std::string> Zev5ContentReader::KindsTheDefinitionsLeaveOut()
{
    std::vector<std::string> kinds;
    for (int group = 0; group < mFile.FieldGetCount(); ++group) {
        const std::string name = mFile.FieldGetName(group);
        if (name.empty() || std::find(mDefinitions.begin(), mDefinitions.end(), name) != mDefinitions.end())
            continue;
        const std::string entry = std::to_string(mFile.FieldGetInstanceCount(name.c_str())) + " " +
                                  ZevQuotedInNote(name.c_str()).Buffer();
        // A kind that turns up again under another index gives the same text and is listed once.
        if (std::find(kinds.begin(), kinds.end(), entry) == kinds.end())
            kinds.push_back(entry);
    }
    return kinds;
}

// Joins the entries into one note, for example 2 "Model", 1 "Pose". An empty list or a scene
// without a manager produces nothing.
void Zev5ContentReader::SayKindsLeftOut(const std::vector<std::string>& kinds)
{
    ZevManager* manager = mScene ? mScene->GetZevManager() : nullptr;
    if (kinds.empty() || !manager)
        return;
    std::string list;
    for (const std::string& kind : kinds)
        list += (list.empty() ? "" : ", ") + kind;
    ZevSayAtField(mFile, ZevString("the objects hold records of kinds the \"Definitions\" do not name (") +
                             list.c_str() + "): left out",
                  *manager);
}

namespace {

// The numbers are those ReadObject gets from Zev5ConstraintTypeFromName. Its range check of 1 to 6
// must change together with these cases; any other number gives null.
ZevConstraint* Zev5CreateConstraint(ZevScene& scene, int type, const char* name)
{
    ZevManagerInterface* manager = scene.GetManagerInterface();
    switch (type) {
    case 1:
        return ZevConstraintPosition::Create(manager, name);
    case 2:
        return ZevConstraintRotation::Create(manager, name);
    case 3:
        return ZevConstraintScale::Create(manager, name);
    case 4:
        return ZevConstraintParent::Create(manager, name);
    case 5:
        return ZevConstraintSingleChainIK::Create(manager, name);
    case 6:
        return ZevConstraintAim::Create(manager, name);
    default:
        return nullptr;
    }
}

} // namespace

// Expects the record's block to be open. Most kinds are registered under the full name before
// their body is read, so connections find them even if the body then fails; a later record with
// the same full name replaces the earlier entry. The result is false when an object can't be
// created or its body reader reports failure.
bool Zev5ContentReader::ReadObject(ZevScene& scene, const char* type, const char* subtype, const char* name,
                                   const char* fullName)
{
    if (std::strcmp(type, "SceneInfo") == 0) {
        // A subtype other than "UserData" leaves the scene without one.
        if (ZevManagerInterface* manager = scene.GetManagerInterface())
            scene.SetDocumentInfo(ReadSceneInfo(*manager, subtype));
        return true;
    }
    if (std::strcmp(type, "Model") == 0) {
        ZevNode* node = ZevNode::Create(&scene, name);
        if (!node)
            return false;
        // Nodes of one name keep the file's order in the map.
        mModelMap.Append(node->GetName(), node);
        mObjectMap[fullName] = node;
        return ReadModel(*node);
    }
    if (std::strcmp(type, "Texture") == 0) {
        ZevFileTexture* texture = ZevFileTexture::Create(&scene, name);
        if (!texture)
            return false;
        mObjectMap[fullName] = texture;
        return ReadTexture(*texture);
    }
    if (std::strcmp(type, "Video") == 0) {
        ZevVideo* video = ZevVideo::Create(&scene, name);
        if (!video)
            return false;
        scene.AddVideo(video);
        mObjectMap[fullName] = video;
        return ReadVideo(*video);
    }
    if (std::strcmp(type, "Deformer") == 0 && std::strcmp(subtype, "Skin") == 0) {
        ZevSkin* skin = ZevSkin::Create(&scene, name);
        if (!skin)
            return false;
        mObjectMap[fullName] = skin;
        return ReadSkin(*skin);
    }
    if (std::strcmp(type, "Deformer") == 0 && std::strcmp(subtype, "Cluster") == 0) {
        ZevCluster* cluster = ZevCluster::Create(&scene, name);
        if (!cluster)
            return false;
        mObjectMap[fullName] = cluster;
        return ReadCluster(*cluster);
    }
    if (std::strcmp(type, "Pose") == 0) {
        ReadPoseObject(scene, subtype, name);
        return true;
    }
    if (std::strcmp(type, "GenericNode") == 0) {
        ZevGenericNode* node = ZevGenericNode::Create(&scene, name);
        if (!node)
            return false;
        mFile.FieldReadNamedInt("Version", 100);
        scene.AddGenericNode(node);
        mObjectMap[fullName] = node;
        return true;
    }
    // Other record types get 0 and skip this branch. A constraint whose subtype maps outside 1 to
    // 6 also falls through, which leaves "Character" to its own case below.
    const int constraintType = std::strcmp(type, "Constraint") == 0 ? Zev5ConstraintTypeFromName(subtype) : 0;
    if (constraintType >= 1 && constraintType <= 6) {
        ZevConstraint* constraint = Zev5CreateConstraint(scene, constraintType, name);
        if (!constraint)
            return false;
        // The constraint is read before it is connected or registered, so a failed one can be
        // destroyed without leaving a pointer to it in the map. The record then counts as handled.
        if (!ReadConstraint(*constraint)) {
            constraint->Destroy();
            return true;
        }
        scene.GetRootProperty().ConnectSrcObject(constraint);
        mObjectMap[fullName] = constraint;
        return true;
    }
    if (std::strcmp(type, "Constraint") == 0 && std::strcmp(subtype, "Character") == 0) {
        // A negative index means no character was created, so it must not be used for the lookup.
        const int index = scene.CreateCharacter(name);
        ZevCharacter* character = index >= 0 ? scene.GetCharacter(index) : nullptr;
        if (!character)
            return false;
        mObjectMap[fullName] = character;
        int inputType = character->GetInputType();
        int inputIndex = -1;
        ReadCharacter(*character, inputType, inputIndex);
        return true;
    }
    if (std::strcmp(type, "ControlSetPlug") == 0 && std::strcmp(subtype, "ControlSetPlug") == 0) {
        const int index = scene.CreateControlSetPlug(name);
        ZevControlSetPlug* plug = index >= 0 ? scene.GetControlSetPlug(index) : nullptr;
        if (!plug)
            return false;
        mObjectMap[fullName] = plug;
        mFile.FieldReadNamedInt("Version", 100);
        return ReadPropertiesBlock(*plug);
    }
    if (std::strcmp(type, "Material") == 0) {
        ZevSurfacePhong* material = ZevSurfacePhong::Create(&scene, name);
        if (!material)
            return false;
        scene.AddMaterial(material);
        mObjectMap[fullName] = material;
        return ReadMaterial(*material);
    }
    // Kinds and subtypes without a case above are passed over and count as success.
    return true;
}

// Creates the nodes in file order and leaves their links to ResolveLegacyLinks, since a model may
// name a child that comes later. Single models do not report failure; only a corrupt status makes
// the result false.
bool Zev5ContentReader::ReadLegacyModels(ZevScene& scene)
{
    // The older layout has no "Objects": a file that names no "Definitions"
    // yet holds them is read in it, and its objects are not.
    if (mFile.FieldGetInstanceCount("Objects") > 0 && mFile.FieldReadBegin("Objects")) {
        if (ZevManager* manager = scene.GetZevManager())
            ZevSayAtField(mFile,
                          "the file names no \"Definitions\", so it is read in the layout without \"Objects\": "
                          "its objects are left out",
                          *manager);
        // The field was opened only to give the note its position; closing it and rewinding lets
        // the search for models begin at the start again.
        mFile.FieldReadEnd();
        mFile.FieldReadRewind();
    }
    const int count = mFile.FieldGetInstanceCount("Model");
    for (int i = 0; i < count; ++i) {
        if (!mFile.FieldReadBegin("Model"))
            break;
        const std::string fullName = mFile.FieldReadString();
        ZevNode* node = ZevNode::Create(&scene, StripPrefix(fullName.c_str()));
        if (node) {
            // Here the key is the node's own name without the prefix, because legacy links use
            // bare names. A model without a block still enters this map, but not the object map.
            mModelMap.Add(node->GetName(), node);
            if (mFile.FieldReadBlockBegin()) {
                ReadModel(*node);
                mFile.FieldReadBlockEnd();
                mObjectMap[node->GetName()] = node;
            }
        }
        mFile.FieldReadEnd();
    }
    return !StatusIsCorrupt();
}

// The steps build on each other: children first, then the nodes left without a parent, then
// cluster links and targets, which are searched for below the root and so need the finished tree.
bool Zev5ContentReader::ResolveLegacyLinks(ZevScene& scene)
{
    ZevNode* root = scene.GetRootNode();
    // Sorted once all models are in and before FindModel searches the map by name.
    mModelMap.Sort();
    for (int i = 0; i < mModelMap.GetCount(); ++i) {
        ZevNode* node = static_cast<ZevNode*>(mModelMap.GetAt(i));
        for (int c = 0; c < node->GetChildNameCount(); ++c) {
            // Names that would make a cycle are refused like unknown ones.
            node->AddChild(FindModel(node->GetChildName(c)));
        }
    }
    if (root) {
        for (int i = 0; i < mModelMap.GetCount(); ++i) {
            ZevNode* node = static_cast<ZevNode*>(mModelMap.GetAt(i));
            // This waits until every child name is resolved. If A names B as its child, B already
            // has a parent here and only A goes under the root.
            if (!node->GetParent() && node != root)
                root->AddChild(node);
        }
    }
    if (root && Option("Import|AdvOptGrp|FileFormat|Zev|Link", true))
        ResolveClusterLinks(*root);
    if (root) {
        mLookAtMap.Sort();
        for (int i = 0; i < mLookAtMap.GetCount(); ++i) {
            // The map's key is the name of the target and its value is the node that looks at it,
            // so GetAt delivers both ends of the link.
            const char* target = nullptr;
            ZevNode* node = static_cast<ZevNode*>(mLookAtMap.GetAt(i, &target));
            node->SetTarget(root->FindChild(target, true));
        }
        mUpVectorMap.Sort();
        for (int i = 0; i < mUpVectorMap.GetCount(); ++i) {
            // Stored the same way round as the look-at map: the key names the target and the value
            // is the node that uses it.
            const char* target = nullptr;
            ZevNode* node = static_cast<ZevNode*>(mUpVectorMap.GetAt(i, &target));
            node->SetTargetUp(root->FindChild(target, true));
        }
    }
    return true;
}

// Moves the cameras that the global settings accept as producer cameras, and the camera switcher,
// out of the model list. Camera nodes are only collected during the walk and destroyed after it.
void Zev5ContentReader::AdoptProducerCamerasAndSwitcher(ZevScene& scene)
{
    ZevGlobalCameraSettings& cameras = scene.GlobalCameraSettings();
    std::vector<ZevNode*> removed;
    // Handed to the switcher takeover so that a node it gives up also leaves this reader's maps.
    const auto forget = [this](ZevNode& node) { ForgetModel(node); };
    mModelMap.Sort();
    // Forgotten nodes leave a null behind until the walk is done.
    for (int i = 0; i < mModelMap.GetCount(); ++i) {
        ZevNode* node = static_cast<ZevNode*>(mModelMap.GetAt(i));
        if (!node)
            continue;
        if (ZevCamera* camera = node->GetCamera()) {
            if (cameras.CopyProducerCamera(node->GetName(), camera))
                removed.push_back(node);
        } else if (node->GetCameraSwitcher()) {
            ZevTakeReadCameraSwitcher(scene, *node, mSwitcherPlaces, forget, scene.GetZevManager());
        }
    }
    // ForgetModel has to come before Destroy, because it asks the living node which objects will
    // go with it.
    for (auto node = removed.rbegin(); node != removed.rend(); ++node) {
        ForgetModel(**node);
        // The camera goes with its node: the producer camera holds a copy.
        (*node)->Destroy();
    }
    // Only now may the entries move; removing them during the walk would shift the indexes and
    // skip nodes.
    mModelMap.RemoveNullValues();
}

// Removes every reference this reader holds to a node that is about to be destroyed. It destroys
// nothing itself, and it leaves null values in the model map that the caller has to remove.
void Zev5ContentReader::ForgetModel(ZevNode& node)
{
    // By value: two records of one name make two nodes of one name.
    for (int i = 0; i < mModelMap.GetCount(); ++i) {
        // Taken by reference so that the assignment clears the slot in the map and not a copy. The
        // number of entries stays the same, which keeps a caller's running index valid.
        void*& value = mModelMap.GetValueRef(i);
        if (value == &node)
            value = nullptr;
    }
    // Its attribute and deformers go with it.
    std::set<const void*> destroyed;
    ZevForgetDestroyedWith(node, false, [&destroyed](ZevObject& object) { destroyed.insert(&object); });
    // Compares by object and not by name, so all names of a destroyed object go. The iterator
    // comes from erase or from next, since an erased entry can't be stepped on from.
    for (auto entry = mObjectMap.begin(); entry != mObjectMap.end();)
        entry = destroyed.count(entry->second) ? mObjectMap.erase(entry) : std::next(entry);
    mSwitcherPlaces.erase(&node);
}

// Each entry pairs a texture name with the camera that wants it as background. The first file
// texture with exactly that name is used; without a match the camera keeps what it has.
bool Zev5ContentReader::ResolveBackgroundTextures(ZevScene& scene)
{
    mBackgroundMap.Sort();
    for (int i = 0; i < mBackgroundMap.GetCount(); ++i) {
        const char* name = nullptr;
        ZevCamera* camera = static_cast<ZevCamera*>(mBackgroundMap.GetAt(i, &name));
        ZevTexture* texture = nullptr;
        for (int t = 0; t < scene.GetTextureCount() && !texture; ++t) {
            ZevTexture* candidate = scene.GetTexture(t);
            if (ZevIsOf(candidate, ZevFileTexture::ClassId) && std::strcmp(candidate->GetName(), name) == 0)
                texture = candidate;
        }
        ZevProperty& property = camera->BackgroundTexture;
        // The set request comes last in the condition, so it is made only when there is a
        // different texture to connect. If it is refused, the property stays untouched.
        if (!texture || property.GetSrcObject(0) == texture || !property.NotifySetRequest())
            continue;
        // The old sources go first so that the new texture becomes source 0, the one the check
        // above compares. NotifySet follows when the change is complete.
        property.DisconnectAllSrcObject();
        property.ConnectSrcObject(texture);
        property.SetValueInheritType(eZevOverride);
        property.NotifySet();
    }
    return true;
}
