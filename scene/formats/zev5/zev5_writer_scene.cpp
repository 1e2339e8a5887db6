// The scene-wide sections besides models and takes: media, camera
// switcher, gobos, characters, poses, constraints and global settings.

#include "scene/formats/zev5/zev5_writer.h"

#include "scene/core/zev_file.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_time_mode.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_control_set.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_global_light_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/core/zev_matrix.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Depth of character-pose scenes being written on this thread; a pose
// scene holding poses again is cut off at the writer's bound.
thread_local int tZev5WritePoseDepth = 0;

// Gives each distinct media path one unique name.
class Zev5WriteMediaList {
public:
    // The name of the path, given when first met; "" for an empty path or
    // base name.
    std::string NameFor(const std::string& path, const std::string& base)
    {
        if (path.empty() || base.empty())
            return std::string();
        // The same path met again returns its stored name before a new one is made, so a path
        // shared by several users yields one entry. The base of the later call is ignored; the
        // first caller's base decides the name.
        for (const auto& entry : mEntries) {
            if (entry.first == path)
                return entry.second;
        }
        // Tries the bare base first, then appends 1, 2 and so on until no entry holds the name.
        // With "wood" and "wood1" already given to other paths, a third path with base "wood"
        // tries both and settles on "wood2". The loop ends because the entries are finite.
        std::string name = base;
        for (int suffix = 1; Taken(name); ++suffix)
            name = base + std::to_string(suffix);
        mEntries.emplace_back(path, name);
        return name;
    }
    // Pairs of path and name in the order the paths were first met, which is also the order
    // WriteMedia writes the clips.
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return mEntries; }

private:
    // Compares against the given names, not the paths. Two files with the same base name in
    // different folders are told apart here.
    bool Taken(const std::string& name) const
    {
        for (const auto& entry : mEntries) {
            if (entry.second == name)
                return true;
        }
        return false;
    }
    // First is the path, second the unique name given to it. NameFor looks up both sides by linear
    // search and appends only when the path is new, so neither a path nor a name occurs twice.
    std::vector<std::pair<std::string, std::string>> mEntries;
};

// Copies the scene's objects of type T into a vector in index order, so the callers can use range
// loops. The pointers are borrowed: nothing here deletes them.
template <typename T>
std::vector<T*> Zev5WriteObjectsOf(const ZevScene& scene)
{
    std::vector<T*> objects;
    const int count = scene.GetSrcObjectCount<T>();
    for (int i = 0; i < count; ++i)
        objects.push_back(scene.GetSrcObject<T>(i));
    return objects;
}

// Tests by really opening the file for reading and closing it again. Null, empty and folder paths
// are refused before Open is tried.
bool Zev5WriteFileReadable(const char* path)
{
    ZevFile file;
    if (!path || !*path || ZevPathUtils::FolderExists(path) || !file.Open(path, ZevFile::eRead, true))
        return false;
    file.Close();
    return true;
}

// The data of one Gobo block. Path and flags together decide whether two lights can share it; the
// name is only a label and takes no part in the comparison.
struct Zev5WriteGobo {
    std::string name;
    std::string path;
    // In the order of the DrawComponent values: ground projection, volumetric light, front-facing
    // volumetric light.
    bool flags[3];
};

} // namespace

// Works in two passes. The first names the files used by textures and cameras and stores those
// names on the scene objects, so the scene is changed by writing; the second writes one clip per
// distinct path. Returns the number of clips, which is 0 when nothing refers to a file, though the
// empty Media section is still written.
int Zev5SceneWriter::WriteMedia(ZevScene& scene, bool embed)
{
    Zev5WriteMediaList media;
    for (int i = 0; i < scene.GetTextureCount(); ++i) {
        ZevTexture* texture = scene.GetTexture(i);
        // Textures of other classes are skipped, and the test must come before the static_cast
        // below, which is valid only for a file texture.
        if (!ZevIsOf(texture, ZevFileTexture::ClassId))
            continue;
        ZevFileTexture& file = *static_cast<ZevFileTexture*>(texture);
        const ZevString path = ZevWrittenMediaFileName(file.GetFileName());
        const ZevString base = ZevPathUtils::GetFileName(path.Buffer(), false);
        // An empty path gives an empty media name here and adds no clip. Two textures with the
        // same written path receive the same name and so refer to one clip.
        file.SetMediaName(media.NameFor(path.Buffer(), base.Buffer()).c_str());
    }
    // Cameras come after textures and share the same list, so a background image that is also a
    // texture keeps the name the texture gave it.
    for (ZevCamera* camera : Zev5WriteObjectsOf<ZevCamera>(scene)) {
        const char* background = camera->GetBackgroundFileName();
        const ZevString path = ZevWrittenMediaFileName(background);
        const ZevString base = ZevPathUtils::GetFileName(path.Buffer(), true);
        camera->SetBackgroundMediaName(media.NameFor(path.Buffer(), base.Buffer()).c_str());
    }

    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Media");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Video");
    file.FieldWriteBlockBegin();
    for (const auto& entry : media.Entries()) {
        file.FieldWriteBegin("Video");
        file.FieldWriteString(entry.second.c_str());
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Type", "Clip");
        WriteMediaFile(entry.first.c_str(), embed);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return static_cast<int>(media.Entries().size());
}

// Writes the path fields of one media file and, if possible, its content. Returns true when no
// embedding was asked for or the file is not binary, false when embedding was wanted but the file
// could not be read, and otherwise whether the embedded write succeeded.
bool Zev5SceneWriter::WriteMediaFile(const char* path, bool embed)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // Only binary files embed, and only files that can be read: a missing
    // one is named but not embedded.
    const bool embedding = embed && file.IsBinary() && Zev5WriteFileReadable(path);
    if (embedding) {
        file.FieldWriteNamedInt("Version", 101);
        file.FieldWriteNamedBool("OriginalFormat", true);
        file.FieldWriteNamedString("OriginalFilename", path);
    }
    file.FieldWriteNamedString("Filename", path);
    const ZevString relative = file.GetRelativeFilePath(path);
    file.FieldWriteNamedString("RelativeFilename", relative.Buffer());
    // The path fields are already written at this point, so a file that is not embedded still has
    // its names. The result is false only if the caller wanted embedding in a binary file, which
    // means the file was unreadable.
    if (!embedding)
        return !(embed && file.IsBinary());
    file.FieldWriteBegin("Content");
    const bool embedded = file.FieldWriteEmbeddedFile(path, relative.Buffer());
    file.FieldWriteEnd();
    return embedded;
}

// Writes the scene's cameras by name in scene order, so a position in CameraIndexName matches the
// camera's position in that order. A scene without cameras gets no Switcher section.
void Zev5SceneWriter::WriteCameraSwitcher(ZevScene& scene)
{
    const std::vector<ZevCamera*> cameras = Zev5WriteObjectsOf<ZevCamera>(scene);
    if (cameras.empty())
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Switcher");
    file.FieldWriteBlockBegin();
    ZevCameraSwitcher* switcher = scene.GlobalCameraSettings().GetCameraSwitcher();
    // Both the switcher and its node may be absent. Then the model header is left out, but the
    // camera names are still written.
    if (ZevNode* node = switcher ? switcher->GetNode() : nullptr)
        WriteModelHeader(*node);
    file.FieldWriteBegin("CameraIndexName");
    for (ZevCamera* camera : cameras)
        file.FieldWriteString(camera->GetNameWithPrefix().Buffer());
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Collects first and writes second: lights with equal settings are folded into one gobo, then the
// gobos are written, followed by one LightGobo line per light that refers to its gobo by name.
void Zev5SceneWriter::WriteGoboManager(ZevScene& scene)
{
    std::vector<Zev5WriteGobo> gobos;
    // Pairs a light's node with the name of the gobo it uses, whether that gobo is its own or an
    // earlier light's. The node can be null.
    std::vector<std::pair<ZevNode*, std::string>> lights;
    int counter = 0;
    for (ZevLight* light : Zev5WriteObjectsOf<ZevLight>(scene)) {
        Zev5WriteGobo gobo;
        // The counter advances for each light, also for one that ends up sharing, so the numbers
        // can have gaps. If lights 0 and 1 are equal and light 2 differs, the gobos are "gobo-0"
        // and "gobo-2", and the lights refer to "gobo-0", "gobo-0" and "gobo-2".
        gobo.name = "gobo-" + std::to_string(counter++);
        gobo.path = light->FileName.Get().Buffer();
        gobo.flags[0] = light->DrawGroundProjection.Get();
        gobo.flags[1] = light->DrawVolumetricLight.Get();
        gobo.flags[2] = light->DrawFrontFacingVolumetricLight.Get();
        std::string name = gobo.name;
        bool shared = false;
        for (const Zev5WriteGobo& existing : gobos) {
            // Path and the three flags must all match. Lights with no file also share a gobo when
            // their flags agree, since their paths are equal.
            if (existing.path == gobo.path && existing.flags[0] == gobo.flags[0] &&
                existing.flags[1] == gobo.flags[1] && existing.flags[2] == gobo.flags[2]) {
                name = existing.name;
                shared = true;
                break;
            }
        }
        if (!shared)
            gobos.push_back(gobo);
        lights.emplace_back(light->GetNode(0), name);
    }

    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("GoboManager");
    file.FieldWriteBlockBegin();
    // Written last to first, so "gobo-2" precedes "gobo-0" in the file. The LightGobo lines that
    // follow keep the scene order of the lights.
    for (auto gobo = gobos.rbegin(); gobo != gobos.rend(); ++gobo) {
        file.FieldWriteBegin("Gobo");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Version", 250);
        file.FieldWriteNamedString("GoboName", gobo->name.c_str());
        file.FieldWriteNamedString("GoboPath", gobo->path.c_str());
        file.FieldWriteBegin("DrawComponent");
        for (bool flag : gobo->flags)
            file.FieldWriteInt(flag ? 1 : 0);
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    for (const auto& light : lights) {
        file.FieldWriteBegin("LightGobo");
        // A light without a node is written with an empty name. The string behind Buffer() is a
        // temporary that lives until the end of this statement, so the pointer must not be kept
        // for later use.
        file.FieldWriteString(light.first ? light.first->GetNameWithPrefix().Buffer() : "");
        file.FieldWriteString(light.second.c_str());
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev5SceneWriter::WriteCharacters(ZevScene& scene)
{
    ZevStreamFieldFile& file = *mFieldFile;
    for (int i = 0; i < scene.GetCharacterCount(); ++i) {
        ZevCharacter* character = scene.GetCharacter(i);
        if (!character)
            continue;
        file.FieldWriteBegin("CHARACTER");
        file.FieldWriteBlockBegin();
        WriteCharacter(scene, *character);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

// Writes the body of one CHARACTER block; WriteCharacters opens and closes the block around it.
// The order is flags, input, single links, link groups, parameters, then the control set.
void Zev5SceneWriter::WriteCharacter(ZevScene& scene, ZevCharacter& character)
{
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteNamedBool("CHARACTERIZE", true);
    file.FieldWriteNamedBool("LOCK_XFORM", false);
    file.FieldWriteNamedBool("LOCK_PICK", false);
    file.FieldWriteNamedString("CONSTRAINT", character.GetNameWithPrefix().Buffer());

    ZevObject* input = character.GetInputObject();
    int inputType = ZevCharacter::eInputNone;
    // Stays -1 unless the input is a character found in this scene. A control set plug as input
    // changes the type but leaves the index at -1.
    int characterIndex = -1;
    if (input && ZevIsOf(input, ZevCharacter::ClassId)) {
        inputType = ZevCharacter::eInputCharacter;
        for (int i = 0; i < scene.GetCharacterCount(); ++i) {
            if (scene.GetCharacter(i) == input)
                characterIndex = i;
        }
    } else if (input && ZevIsOf(input, ZevControlSetPlug::ClassId)) {
        inputType = ZevCharacter::eInputControlSetPlug;
    }
    file.FieldWriteNamedInt("INPUTOUTPUTTYPE", inputType);
    file.FieldWriteNamedInt("ACTORINDEX", -1);
    file.FieldWriteNamedInt("CHARACTERINDEX", characterIndex);

    // Block name and the node id handed to WriteCharacterLink. Defaults are allowed for these, so
    // a block without a usable link still holds the nine default offsets.
    static const std::pair<const char*, int> kLinks[] = {
        {"REFERENCE", 67}, {"LEFT_FLOOR", 68}, {"RIGHT_FLOOR", 69}, {"LEFT_HANDFLOOR", 96}, {"RIGHT_HANDFLOOR", 97}};
    for (const auto& link : kLinks) {
        file.FieldWriteBegin(link.first);
        file.FieldWriteBlockBegin();
        WriteCharacterLink(character, link.second, scene, true, false);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    // Block name and group index. The blocks are written in table order, which is not numeric
    // order: NECK with index 9 comes between SPINE and ROLL. Group 8 is not in the table because
    // it is written further down under GAMEMODEPARENT.
    static const std::pair<const char*, int> kGroups[] = {
        {"BASE", 0},     {"AUXILIARY", 1}, {"SPINE", 2},     {"NECK", 9},      {"ROLL", 3},  {"SPECIAL", 4},
        {"LEFTHAND", 5}, {"RIGHTHAND", 6}, {"LEFTFOOT", 10}, {"RIGHTFOOT", 11}, {"PROPS", 7}};
    for (const auto& group : kGroups) {
        file.FieldWriteBegin(group.first);
        file.FieldWriteBlockBegin();
        WriteCharacterGroupLinks(character, group.second, scene, true, false);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBegin("FILTERSET");
    file.FieldWriteBlockBegin();
    WriteCharacterParameters(character);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("GAMEMODEPARENT");
    file.FieldWriteBlockBegin();
    WriteCharacterGroupLinks(character, 8, scene, true, false);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBegin("MB_CONTROLSET");
    file.FieldWriteBlockBegin();
    // A character without a control set still gets the MB_CONTROLSET block, just empty.
    if (ZevControlSet* controlSet = character.GetControlSet())
        WriteControlSet(*controlSet, scene);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes one LINK per element of the group that passes the filter and leaves the content to
// WriteCharacterLink. Both flags are passed through unchanged.
void Zev5SceneWriter::WriteCharacterGroupLinks(ZevCharacter& character, int group, ZevScene& scene,
                                               bool defaultsAllowed, bool modelAndNameOnly)
{
    ZevStreamFieldFile& file = *mFieldFile;
    for (int i = 0; i < ZevCharacter::GetGroupElementCount(group); ++i) {
        const int nodeId = ZevCharacter::GetGroupElementNodeId(group, i);
        ZevCharacterLink link;
        const bool has = character.GetCharacterLink(nodeId, &link);
        // A link counts if its node belongs to the scene being written or if it has a template
        // name. WriteCharacterLink makes the same test, and the two must stay in step; otherwise a
        // LINK block could be opened here that gets no content there.
        const bool usable = has && ((link.node && link.node->GetScene() == &scene) || !link.templateName.IsEmpty());
        // An element without a usable link is written with defaults only if the caller allows them
        // and its version is at most 4000. An unlinked element of version 4000 is written, one of
        // version 4001 is left out, and a linked one is written whatever its version.
        if (!usable && !(defaultsAllowed && ZevCharacter::GetGroupElementVersion(group, i) <= 4000))
            continue;
        file.FieldWriteBegin("LINK");
        file.FieldWriteString(ZevCharacter::GetGroupElementName(group, i));
        file.FieldWriteBlockBegin();
        WriteCharacterLink(character, nodeId, scene, defaultsAllowed, modelAndNameOnly);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

// Writes the fields of one link into the block the caller has opened. An unusable link writes
// nothing if defaults are not allowed; otherwise it yields just the offsets, with no MODEL or
// NAME.
void Zev5SceneWriter::WriteCharacterLink(ZevCharacter& character, int nodeId, ZevScene& scene, bool defaultsAllowed,
                                         bool modelAndNameOnly)
{
    ZevStreamFieldFile& file = *mFieldFile;
    ZevCharacterLink link;
    const bool has = character.GetCharacterLink(nodeId, &link);
    const bool usable = has && ((link.node && link.node->GetScene() == &scene) || !link.templateName.IsEmpty());
    if (!usable && !defaultsAllowed)
        return;
    // Defaults for a link that is missing or unusable: zero translation and rotation and a scale
    // of one. The order is three translations, three rotations, three scales, matching kNames
    // below, so index 7 is offsetS[1] and is written as SOFFSETY.
    double offsets[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    if (usable) {
        if (link.node)
            file.FieldWriteNamedString("MODEL", link.node->GetNameWithPrefix().Buffer());
        if (!link.templateName.IsEmpty())
            file.FieldWriteNamedString("NAME", link.templateName.Buffer());
        for (int c = 0; c < 3; ++c) {
            offsets[c] = link.offsetT[c];
            offsets[3 + c] = link.offsetR[c];
            offsets[6 + c] = link.offsetS[c];
        }
    }
    if (modelAndNameOnly)
        return;
    // One copy of the offsets: readers take the first.
    static const char* const kNames[] = {"TOFFSETX", "TOFFSETY", "TOFFSETZ", "ROFFSETX", "ROFFSETY",
                                         "ROFFSETZ", "SOFFSETX", "SOFFSETY", "SOFFSETZ"};
    for (int i = 0; i < 9; ++i)
        file.FieldWriteNamedDouble(kNames[i], offsets[i]);
}

// Writes one PARAM block per known character property, with its mode, limits and current value. A
// property the character lacks is still written, with zeros for whatever could not be found.
void Zev5SceneWriter::WriteCharacterParameters(ZevCharacter& character)
{
    ZevStreamFieldFile& file = *mFieldFile;
    for (int i = 0; i < ZevCharacter::GetCharacterPropertyCount(); ++i) {
        const char* legacyName = nullptr;
        const char* valueName = nullptr;
        const char* modeName = nullptr;
        int component = 0;
        if (!ZevCharacter::GetCharacterPropertyInfo(i, &legacyName, &valueName, &modeName, &component))
            continue;
        file.FieldWriteBegin("PARAM");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("NAME", legacyName ? legacyName : "");
        int mode = 0;
        // A default-constructed property stands for a missing mode name, so one IsValid test
        // covers both a property without a mode and a character on which the mode is not found.
        const ZevProperty modeProperty = modeName ? character.FindProperty(modeName) : ZevProperty();
        if (modeProperty.IsValid()) {
            // The typed Get must match the property's data type, so the type is checked first. A
            // mode property of another type leaves the mode at 0.
            const int type = modeProperty.GetPropertyDataType().GetType();
            if (type == eZevTypeBool)
                mode = modeProperty.Get<bool>() ? 1 : 0;
            else if (type == eZevTypeEnum || type == eZevTypeInteger)
                mode = modeProperty.Get<int32_t>();
        }
        file.FieldWriteNamedInt("MODE", mode);
        const ZevProperty value = valueName ? character.FindProperty(valueName) : ZevProperty();
        // A missing limit is written as 0.0, the same as a real limit of zero; the file has no
        // separate mark for an unlimited value.
        const bool limited = value.IsValid() && value.HasMinLimit();
        file.FieldWriteNamedDouble("MIN", limited ? value.GetMinLimit() : 0.0);
        file.FieldWriteNamedDouble("MAX", value.IsValid() && value.HasMaxLimit() ? value.GetMaxLimit() : 0.0);
        double number = 0.0;
        if (value.IsValid()) {
            // Reduces the value to a single double. A property of a type not listed here is
            // written as 0.0.
            switch (value.GetPropertyDataType().GetType()) {
            case eZevTypeInteger:
            case eZevTypeEnum:
                number = value.Get<int32_t>();
                break;
            case eZevTypeBool:
                number = value.Get<bool>() ? 1.0 : 0.0;
                break;
            case eZevTypeDouble:
                number = value.Get<double>();
                break;
            case eZevTypeDouble3:
                // For a three-part value, component picks the part that this legacy parameter
                // stands for. An index outside 0 to 2 leaves the number at 0.0 and avoids reading
                // past the vector.
                if (component >= 0 && component < 3)
                    number = value.Get<ZevDouble3>()[component];
                break;
            default:
                break;
            }
        }
        file.FieldWriteNamedDouble("VALUE0", number);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

// Writes the lock flags, the reference link, the link groups and the effectors of a control set.
// Unlike the character's own links, these carry no offsets.
void Zev5SceneWriter::WriteControlSet(ZevControlSet& controlSet, ZevScene& scene)
{
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteNamedInt("TYPE", controlSet.GetType());
    file.FieldWriteNamedInt("LOCK_XFORM", controlSet.GetLockXForm() ? 1 : 0);
    file.FieldWriteNamedInt("LOCK_PICK", controlSet.GetLockPick() ? 1 : 0);
    // Writes MODEL and NAME independently, so a link may yield both, one or neither. A node from
    // another scene is passed over, but the template name of the same link is still written.
    auto writeLink = [&](int nodeId) {
        ZevControlSetLink link;
        if (!controlSet.GetControlSetLink(nodeId, &link))
            return;
        if (link.node && link.node->GetScene() == &scene)
            file.FieldWriteNamedString("MODEL", link.node->GetNameWithPrefix().Buffer());
        if (!link.templateName.IsEmpty())
            file.FieldWriteNamedString("NAME", link.templateName.Buffer());
    };
    file.FieldWriteBegin("REFERENCE");
    file.FieldWriteBlockBegin();
    writeLink(ZevCharacter::kReferenceNodeId);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    static const std::pair<const char*, int> kGroups[] = {
        {"BASE", 0},     {"AUXILIARY", 1}, {"SPINE", 2},     {"NECK", 9},       {"ROLL", 3},
        {"SPECIAL", 4},  {"LEFTHAND", 5},  {"RIGHTHAND", 6}, {"LEFTFOOT", 10},  {"RIGHTFOOT", 11}};
    for (const auto& group : kGroups) {
        file.FieldWriteBegin(group.first);
        file.FieldWriteBlockBegin();
        for (int i = 0; i < ZevCharacter::GetGroupElementCount(group.second); ++i) {
            const int nodeId = ZevCharacter::GetGroupElementNodeId(group.second, i);
            ZevControlSetLink link;
            const bool usable = controlSet.GetControlSetLink(nodeId, &link) &&
                                ((link.node && link.node->GetScene() == &scene) || !link.templateName.IsEmpty());
            // The same version rule as in WriteCharacterGroupLinks, with defaults allowed. An
            // unlinked element up to version 4000 gives a LINK with its name and an empty block,
            // while a later one is left out.
            if (!usable && ZevCharacter::GetGroupElementVersion(group.second, i) > 4000)
                continue;
            file.FieldWriteBegin("LINK");
            file.FieldWriteString(ZevCharacter::GetGroupElementName(group.second, i));
            file.FieldWriteBlockBegin();
            if (usable)
                writeLink(nodeId);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBegin("EFFECTOR");
    file.FieldWriteBlockBegin();
    for (int i = 0; i < ZevControlSet::kEffectorCount; ++i) {
        const ZevEffector* effector = controlSet.GetEffectorPtr(i);
        // An effector without a node in this scene is left out entirely, so the position of a LINK
        // says nothing about the effector's index. The NAME field identifies it.
        if (!effector || !effector->node || effector->node->GetScene() != &scene)
            continue;
        file.FieldWriteBegin("LINK");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("NAME", ZevControlSet::GetEffectorNodeName(i));
        file.FieldWriteNamedString("MODEL", effector->node->GetNameWithPrefix().Buffer());
        file.FieldWriteNamedInt("SHOW", effector->show ? 1 : 0);
        file.FieldWriteNamedInt("TACTIVE", effector->tActive ? 1 : 0);
        file.FieldWriteNamedInt("RACTIVE", effector->rActive ? 1 : 0);
        file.FieldWriteNamedInt("CANDIDATE_TACTIVE", effector->candidateTActive ? 1 : 0);
        file.FieldWriteNamedInt("CANDIDATE_RACTIVE", effector->candidateRActive ? 1 : 0);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    // Holds the auxiliary nodes at index 0 only, with just the name and model; the SHOW and active
    // flags appear in the EFFECTOR block alone.
    file.FieldWriteBegin("EFFECTOR_AUX1");
    file.FieldWriteBlockBegin();
    for (int i = 0; i < ZevControlSet::kEffectorCount; ++i) {
        ZevNode* node = nullptr;
        if (!controlSet.GetEffectorAux(i, &node, 0) || !node || node->GetScene() != &scene)
            continue;
        file.FieldWriteBegin("LINK");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("NAME", ZevControlSet::GetEffectorNodeName(i));
        file.FieldWriteNamedString("MODEL", node->GetNameWithPrefix().Buffer());
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes the poses and the document info in one section. The section is left out when there is
// nothing for it: a scene with character poses but the Character option off, no other poses and no
// document info writes nothing.
void Zev5SceneWriter::WriteSceneGenericPersistence(ZevScene& scene)
{
    const bool character = Option("Export|AdvOptGrp|Zev|Character", true);
    if (scene.GetPoseCount() == 0 && !scene.GetDocumentInfo() &&
        (!character || scene.GetCharacterPoseCount() == 0))
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("SceneGenericPersistence");
    file.FieldWriteBlockBegin();
    if (character)
        WriteCharacterPoses(scene);
    WritePoses(scene);
    // The document info can be null here, since poses alone are enough to open the section.
    WriteSceneInfo(scene.GetDocumentInfo());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes each character pose as a whole scene nested inside the current file. This makes the
// writer recursive: the pose scene's own character poses come back through here one level deeper.
void Zev5SceneWriter::WriteCharacterPoses(ZevScene& scene)
{
    ZevStreamFieldFile& file = *mFieldFile;
    for (int i = 0; i < scene.GetCharacterPoseCount(); ++i) {
        ZevCharacterPose* pose = scene.GetCharacterPose(i);
        ZevScene* poseScene = pose ? pose->GetPoseScene() : nullptr;
        if (!poseScene)
            continue;
        // Tested before the Pose block is opened, so stopping here leaves no block half written by
        // this method.
        if (tZev5WritePoseDepth >= kMaxPoseNesting) {
            mStatus->SetCode(ZevStatus::kInvalidParameter, "Character poses nested too deeply");
            return;
        }
        file.FieldWriteBegin("Pose");
        file.FieldWriteString(pose->GetNameWithPrefix().Buffer());
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Type", "CharacterPose");
        file.FieldWriteBegin("PoseScene");
        file.FieldWriteBlockBegin();
        Zev5ExportPoseScene(*mManager, mIOSettings, *poseScene, file, *mStatus);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        // Checked after the blocks are closed, so the file's block structure stays balanced even
        // when a nested export fails. The error in mStatus is what stops the loop; the return
        // value of the call is not used.
        if (mStatus->IsError())
            return;
    }
}

// Exports the pose scene into the already open file with a second exporter that borrows the
// caller's settings. The options in kOptions are switched off for the nested export and put back
// afterwards. The result is false if the exporter could not be created or the export failed.
bool Zev5ExportPoseScene(ZevManager& manager, ZevIOSettings* settings, ZevScene& poseScene, ZevFieldFile& file,
                         ZevStatus& status)
{
    // The Character option is not in this table, so it keeps its value in the nested export. A
    // pose scene can therefore write character poses of its own, which is why the depth has to be
    // bounded.
    static const char* const kOptions[] = {
        "Export|AdvOptGrp|Zev|Model",     "Export|AdvOptGrp|Zev|Material",  "Export|AdvOptGrp|Zev|Texture",
        "Export|AdvOptGrp|Zev|Shape",     "Export|AdvOptGrp|Zev|Gobo",      "Export|AdvOptGrp|Zev|Pivot",
        "Export|AdvOptGrp|Zev|Animation", "Export|AdvOptGrp|Zev|Global_Settings",
        "Export|AdvOptGrp|Zev|EMBEDDED"};
    constexpr int kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);
    // Returns before the options and the counter are touched, so there is nothing to undo on this
    // path.
    if (tZev5WritePoseDepth >= Zev5SceneWriter::kMaxPoseNesting) {
        status.SetCode(ZevStatus::kInvalidParameter, "Character poses nested too deeply");
        return false;
    }
    bool saved[kOptionCount];
    for (int o = 0; o < kOptionCount; ++o) {
        // An option that is not set reads as false and is restored as false. At a second level the
        // options are already off, so the inner call saves and restores false; only the outermost
        // call brings back the original values.
        saved[o] = settings ? settings->GetBoolProp(kOptions[o], false) : false;
        if (settings)
            settings->SetBoolProp(kOptions[o], false);
    }
    bool result = false;
    // Counted in a thread-wide variable and not in a writer, because each level runs through its
    // own exporter. The decrement and the restore loop below must run on every path from here on,
    // also when no exporter was created, so an early return must not be added in between.
    ++tZev5WritePoseDepth;
    if (ZevExporter* exporter = ZevExporter::Create(&manager, "")) {
        exporter->SetIOSettings(settings);
        result = exporter->ExportToFieldFile(&poseScene, &file);
        // An error already in the status is kept, so the first cause is the one reported and not a
        // later consequence of it.
        if (!result && !status.IsError())
            status.SetCode(exporter->GetStatus().GetCode(), "%s", exporter->GetStatus().GetErrorText());
        exporter->Destroy();
    }
    --tZev5WritePoseDepth;
    for (int o = 0; o < kOptionCount; ++o) {
        if (settings)
            settings->SetBoolProp(kOptions[o], saved[o]);
    }
    return result;
}

// Writes bind and rest poses alike, as a list of nodes with matrices. They differ only in the Type
// text and in the Local flag, which rest poses alone carry.
void Zev5SceneWriter::WritePoses(ZevScene& scene)
{
    ZevStreamFieldFile& file = *mFieldFile;
    for (int i = 0; i < scene.GetPoseCount(); ++i) {
        ZevPose* pose = scene.GetPose(i);
        if (!pose)
            continue;
        const bool bind = pose->IsBindPose();
        file.FieldWriteBegin("Pose");
        file.FieldWriteString(pose->GetNameWithPrefix().Buffer());
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Type", bind ? "BindPose" : "RestPose");
        file.FieldWriteNamedInt("NbPoseNodes", pose->GetCount());
        for (int n = 0; n < pose->GetCount(); ++n) {
            ZevNode* node = pose->GetNode(n);
            file.FieldWriteBegin("PoseNode");
            file.FieldWriteBlockBegin();
            // A null node is written with an empty name instead of being skipped, so the number of
            // PoseNode blocks equals NbPoseNodes.
            file.FieldWriteNamedString("Node", node ? node->GetNameWithPrefix().Buffer() : "");
            const ZevMatrix& matrix = pose->GetMatrix(n);
            double values[16];
            // Flattens the matrix row by row, so matrix[3][0] lands in values[12].
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    values[row * 4 + column] = matrix[row][column];
            file.FieldWriteNamedDoubleValues("Matrix", 16, values);
            if (!bind)
                file.FieldWriteNamedBool("Local", pose->IsLocalMatrix(n));
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

// Lists each character once more as a constraint of type "Character". The name is the one
// WriteCharacter puts in its CONSTRAINT field, so the two must be formed the same way. Without
// characters the section is left out.
void Zev5SceneWriter::WriteConstraints(ZevScene& scene)
{
    if (scene.GetCharacterCount() == 0)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Constraints");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedDouble("Version", 4);
    file.FieldWriteBegin("Group");
    file.FieldWriteString("Constraint Group");
    file.FieldWriteBlockBegin();
    for (int i = 0; i < scene.GetCharacterCount(); ++i) {
        ZevCharacter* character = scene.GetCharacter(i);
        if (!character)
            continue;
        file.FieldWriteBegin("Constraint");
        file.FieldWriteString(character->GetNameWithPrefix().Buffer());
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Type", "Character");
        file.FieldWriteNamedBool("MultiLayer", true);
        file.FieldWriteNamedString("Flags", "Active");
        file.FieldWriteNamedString("Description", "Character");
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev5SceneWriter::WriteGlobalLightSettings(ZevScene& scene) { Zev5WriteLightSettingsBlocks(*mFieldFile, scene); }

// Takes the file and the scene as arguments, so it can be called without a scene writer. Writes
// ambient light, fog and shadow planes as three sibling blocks into whatever block is open.
void Zev5WriteLightSettingsBlocks(ZevStreamFieldFile& file, ZevScene& scene)
{
    ZevGlobalLightSettings& light = scene.GlobalLightSettings();
    file.FieldWriteBegin("AmbientRenderSettings");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);
    // The global settings win where the scene has them; the light settings supply the ambient
    // colour only as a fallback.
    const ZevColor ambient = scene.GetGlobalSettings() ? scene.GetGlobalSettings()->GetAmbientColor()
                                                       : light.GetAmbientColor();
    const double ambientValues[4] = {ambient[0], ambient[1], ambient[2], ambient[3]};
    file.FieldWriteNamedDouble4("AmbientLightColor", ambientValues);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();

    file.FieldWriteBegin("FogOptions");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("FlogEnable", light.GetFogEnable() ? 1 : 0);
    file.FieldWriteNamedInt("FogMode", light.GetFogMode());
    file.FieldWriteNamedDouble("FogDensity", light.GetFogDensity());
    file.FieldWriteNamedDouble("FogStart", light.GetFogStart());
    file.FieldWriteNamedDouble("FogEnd", light.GetFogEnd());
    const ZevColor fog = light.GetFogColor();
    // The fourth component is fixed at 1.0, whatever the alpha of the fog colour is, unlike the
    // ambient colour above, which is written with its own.
    const double fogValues[4] = {fog[0], fog[1], fog[2], 1.0};
    file.FieldWriteNamedDouble4("FogColor", fogValues);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();

    const int planeCount = light.GetShadowPlaneCount();
    // Without planes the whole block is dropped, including UseShadow and ShadowIntensity at its
    // end. Because of this return, a new block that does not depend on shadow planes must go above
    // it.
    if (planeCount == 0)
        return;
    file.FieldWriteBegin("ShadowPlanes");
    file.FieldWriteBlockBegin();
    file.WriteComment("Shadow Planes Section ");
    file.WriteComment("----------------------------------------------------");
    file.FieldWriteNamedInt("Version", 108);
    file.FieldWriteNamedInt("Count", planeCount);
    for (int i = 0; i < planeCount; ++i) {
        const ZevGlobalLightSettings::ShadowPlane* plane = light.GetShadowPlane(i);
        if (!plane)
            continue;
        // Seven values in a row: three for the origin, three for the normal and one for the enable
        // flag.
        file.FieldWriteBegin("Plane");
        for (int c = 0; c < 3; ++c)
            file.FieldWriteDouble(plane->mOrigin[c]);
        for (int c = 0; c < 3; ++c)
            file.FieldWriteDouble(plane->mNormal[c]);
        file.FieldWriteInt(plane->mEnable ? 1 : 0);
        file.FieldWriteEnd();
    }
    file.FieldWriteNamedInt("UseShadow", light.GetShadowEnable() ? 1 : 0);
    file.FieldWriteNamedDouble("ShadowIntensity", light.GetShadowIntensity());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes the default camera and viewing mode, then the producer cameras, the time mode and the
// time markers. The producer cameras' nodes are changed for a moment while they are written, so
// the scene must not be read by others meanwhile.
void Zev5SceneWriter::WriteRendererSettings(ZevScene& scene)
{
    ZevStreamFieldFile& file = *mFieldFile;
    ZevGlobalSettings* settings = scene.GetGlobalSettings();
    ZevGlobalCameraSettings& cameras = scene.GlobalCameraSettings();
    file.FieldWriteBegin("RendererSetting");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("DefaultCamera", settings ? settings->GetDefaultCamera().Buffer() : "");
    file.FieldWriteNamedInt("DefaultViewingMode", cameras.GetDefaultViewingMode());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();

    file.FieldWriteBegin("Settings");
    file.FieldWriteBlockBegin();
    // The labels are fixed texts and do not come from the cameras' own names. A camera the scene
    // does not have is skipped.
    const std::pair<const char*, ZevCamera*> producers[] = {
        {"Producer Perspective", cameras.GetCameraProducerPerspective()},
        {"Producer Top", cameras.GetCameraProducerTop()},
        {"Producer Front", cameras.GetCameraProducerFront()},
        {"Producer Right", cameras.GetCameraProducerRight()},
        {"Producer Left", cameras.GetCameraProducerLeft()},
        {"Producer Back", cameras.GetCameraProducerBack()},
        {"Producer Bottom", cameras.GetCameraProducerBottom()}};
    for (const auto& producer : producers) {
        ZevCamera* camera = producer.second;
        if (!camera)
            continue;
        file.FieldWriteBegin("Camera");
        file.FieldWriteString(producer.first);
        file.FieldWriteBlockBegin();
        // The producer camera's node is written hidden, not shown and with
        // shading mode 1; the scene's own settings are put back afterwards.
        ZevNode* node = camera->GetNode(0);
        file.FieldWriteNamedInt("Version", 194);
        file.FieldWriteNamedBool("MultiLayer", false);
        file.FieldWriteNamedInt("MultiTake", 0);
        if (node) {
            const double visibility = node->Visibility.Get();
            const int shading = node->GetShadingMode();
            ZevProperty show = node->FindProperty("Show");
            // Reads as false if the node has no Show property; in that case nothing is set or
            // restored for it either.
            const bool shown = show.IsValid() && show.Get<bool>();
            // The old values are saved above, and the write calls below must stay between this
            // change and the restore, or they would write the scene's own settings.
            node->Visibility.Set(0.0);
            if (show.IsValid())
                show.Set(false);
            node->SetShadingMode(1);
            WriteDisplay(*node);
            WriteCulling(*node);
            WriteLimits(*node);
            if (!file.IsLegacyLayout()) {
                node->UpdatePropertiesFromPivotsAndLimits();
                WriteProperties(*node);
            }
            WriteAnimatedProperties(*node);
            node->Visibility.Set(visibility);
            if (show.IsValid())
                show.Set(shown);
            node->SetShadingMode(shading);
        }
        // Runs after the node has its own settings back, and also for a camera without a node,
        // which then has no display, limit or property fields.
        WriteCamera(*camera, true);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    // Without global settings the process-wide time mode is used, so TimeMode and FrameRate are
    // written either way. An unknown mode gives 0 and an empty text.
    const int mode = settings ? settings->GetTimeMode() : ZevGetGlobalTimeMode();
    const ZevFrameRateEntry* entry = ZevFrameRateTable::GetEntry(mode);
    file.FieldWriteNamedInt("TimeMode", entry ? entry->legacyCode : 0);
    const char* rate = ZevGetFrameRateString(mode);
    file.FieldWriteNamedString("FrameRate", rate ? rate : "");
    // These fields and the markers have no fallback and are left out when the scene has no global
    // settings.
    if (settings) {
        file.FieldWriteNamedInt("TimeFormat", settings->GetTimeProtocol());
        file.FieldWriteNamedInt("SnapOnFrames", settings->GetSnapOnFrameMode());
        file.FieldWriteNamedInt("ReferenceTimeIndex", settings->GetCurrentTimeMarker());
        for (int i = 0; i < settings->GetTimeMarkerCount(); ++i) {
            const ZevGlobalSettings::TimeMarker marker = settings->GetTimeMarker(i);
            file.FieldWriteBegin("TimeMarker");
            file.FieldWriteString(marker.mName.Buffer());
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedTime("Time", marker.mTime);
            file.FieldWriteNamedInt("Loop", marker.mLoop ? 1 : 0);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}
