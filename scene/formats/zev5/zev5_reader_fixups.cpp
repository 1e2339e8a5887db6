// What a successful ZEV 5 read settles afterwards: material and texture
// layers and inheritance (object layout), textures onto materials, switcher
// indices, decoded names, light angles, character versions, the direction
// of constraint links and producer camera nodes following their cameras.

#include "scene/formats/zev5/zev5_reader_content.h"
#include "scene/formats/zev5/zev5_scene_fixups.h"

#include "scene/core/zev_property.h"
#include "scene/io/zev_file_renaming_strategy.h"
#include "scene/io/zev_read_material_copies.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"

#include <vector>

namespace {

// The properties of a constraint that name the object it constrains.
std::vector<const char*> Zev5ConstrainedObjectProperties(int type)
{
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 6:
        return {"Constrained Object"};
    case 4:
        return {"Constrained object (Child)"};
    case 5:
        return {"First Joint", "End Joint"};
    default:
        return {};
    }
}

} // namespace

void Zev5ContentReader::FixUpScene(ZevScene& scene)
{
    // Taken while the meshes still name the nodes' textures by index.
    const std::vector<ZevNode*> disagreeingTextures = ZevNodesOfDisagreeingTextures(scene);
    if (!IsLegacy()) {
        scene.BuildMaterialLayersDirectArray();
        scene.BuildTextureLayersDirectArray();
        scene.FixInheritType(scene.GetRootNode());
    }
    if (ZevManager* manager = scene.GetZevManager()) {
        ZevMaterialConverter converter(manager);
        converter.ConnectTexturesToMaterials(&scene);
        ZevSayMaterialCopiesOf(disagreeingTextures, scene, *manager);
    }
    RemapCameraSwitcherIndices(scene);
    ZevFileRenamingStrategy names;
    names.DecodeScene(&scene);

    Zev5ApplyLegacyLightAngles(scene);
    // Every character runs the conversions of old character data.
    for (int i = 0; i < scene.GetCharacterCount(); ++i) {
        ZevCharacter* character = scene.GetCharacter(i);
        character->SetVersion(0);
        character->RestoreCurrentVersion();
    }
    // Files link the constrained object as a destination; the constraint
    // wants it as the property's source.
    for (int i = 0; i < scene.GetSrcObjectCount<ZevConstraint>(); ++i) {
        ZevConstraint* constraint = scene.GetSrcObject<ZevConstraint>(i);
        for (const char* name : Zev5ConstrainedObjectProperties(constraint->GetConstraintType())) {
            ZevProperty property = constraint->FindProperty(name);
            ZevObject* object = property.IsValid() ? property.GetDstObject() : nullptr;
            if (!object)
                continue;
            property.DisconnectDstObject(object);
            if (property.NotifySetRequest()) {
                property.DisconnectAllSrcObject();
                property.ConnectSrcObject(object);
                property.SetValueInheritType(0);
                property.NotifySet();
            }
        }
    }
    scene.GlobalCameraSettings().ShareProducerCameraPositions();
}
