/*
 * Turns an archive's shader networks into surface materials. ConvertMaterial walks the nodes of
 * one material, creates a Lambert or Phong from the shader node, copies its parameters and
 * connects file textures to its inputs. One slot table maps archive names to material properties
 * for both parameters and connections. Results are stored by archive path, which Find uses for
 * later lookups.
 */
#include "scene/formats/alembic/import/alembic_material_converter.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_encoding.h"
#include "scene/core/zev_vector.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Abc = zev_alembic::Abc;
namespace AbcMaterial = zev_alembic::AbcMaterial;

namespace {

// Archive parameter or input name to material property.
struct AlembicMaterialSlot {
    // colour separates three-component parameters from single floats, and phongOnly marks
    // properties that are skipped unless the material casts to Phong.
    const char* alembicName;
    const char* propertyName;
    bool colour;
    bool phongOnly;
};

// cosinePower and eccentricity share one target property; if a node carries both, the one later in
// its parameter list wins.
constexpr AlembicMaterialSlot kAlembicMaterialSlots[] = {
    {"ambientColor", "AmbientColor", true, false},   {"color", "DiffuseColor", true, false},
    {"transparency", "TransparentColor", true, false}, {"incandescence", "EmissiveColor", true, false},
    {"specularColor", "SpecularColor", true, true},  {"diffuse", "DiffuseFactor", false, false},
    {"cosinePower", "ShininessExponent", false, true}, {"eccentricity", "ShininessExponent", false, true},
};

// The component kind has to match as well as the name, so a single float called "color" finds no
// slot.
const AlembicMaterialSlot* AlembicFindMaterialSlot(const std::string& name, bool colour)
{
    for (const AlembicMaterialSlot& slot : kAlembicMaterialSlots) {
        if (slot.colour == colour && name == slot.alembicName)
            return &slot;
    }
    return nullptr;
}

} // namespace

// Smaller values give a sharper highlight: 0.3 gives about 6.3, and everything from 0.5 up gives
// about 2.15. The cutoff bounds the power, which grows without limit towards 0; at 0.05 itself the
// result is about 275.
double AlembicMaterialConverter::ShininessFromEccentricity(float eccentricity)
{
    if (eccentricity < 0.05f)
        return 300.0;
    const float m = std::min(eccentricity, 0.5f);
    return double(float(0.5f * std::pow(m, -2.106f)));
}

ZevSurfaceMaterial* AlembicMaterialConverter::Find(const char* fullName) const
{
    if (!fullName)
        return nullptr;
    const auto* node = mMaterials.Find(ZevString(fullName));
    return node ? node->value : nullptr;
}

// Returns null for an object that is not a material or whose network has no lambert, phong or
// blinn node. A path converted before returns the stored material, so its parameters are not read
// again for a different time.
ZevSurfaceMaterial* AlembicMaterialConverter::ConvertMaterial(const Abc::IObject& object, ZevScene* scene,
                                                             double seconds)
{
    if (!object.valid() || !AbcMaterial::IMaterial::matches(object.getMetaData()))
        return nullptr;
    const AbcMaterial::IMaterial material(object);
    const ZevString key(object.getFullName().c_str());
    if (ZevSurfaceMaterial* known = Find(key.Buffer()))
        return known;

    const AbcMaterial::IMaterialSchema& schema = material.getSchema();
    std::vector<size_t> fileNodes;
    ZevSurfaceMaterial* made = nullptr;
    const size_t nodeCount = schema.getNumNetworkNodes();
    for (size_t i = 0; i < nodeCount; ++i) {
        const AbcMaterial::IMaterialSchema::NetworkNode node = schema.getNetworkNode(i);
        std::string type;
        node.getNodeType(type);
        if (type == "file") {
            fileNodes.push_back(i);
        } else if (type == "lambert") {
            made = ZevSurfaceLambert::Create(scene, object.getName().c_str());
            SetMaterialParameters(made, node.getParameters(), seconds);
        } else if (type == "phong" || type == "blinn") {
            made = ZevSurfacePhong::Create(scene, object.getName().c_str());
            SetMaterialParameters(made, node.getParameters(), seconds);
        }
        if (!made)
            continue;
        // Stored only once a material exists, so a network that yields none is examined again on
        // the next call.
        if (!mMaterials.Find(key))
            mMaterials.Insert(key, made);
        if (fileNodes.empty())
            continue;
        // input names the parameter on this shader node and connected names the node feeding it.
        // Each match makes a texture of its own, so one file node feeding two inputs gives two
        // textures.
        for (size_t j = 0; j < node.getNumConnections(); ++j) {
            std::string input, connected, output;
            if (!node.getConnection(j, input, connected, output))
                continue;
            for (size_t fileIndex : fileNodes) {
                const AbcMaterial::IMaterialSchema::NetworkNode fileNode = schema.getNetworkNode(fileIndex);
                if (fileNode.getName() != connected)
                    continue;
                ZevFileTexture* texture = ZevFileTexture::Create(scene, "");
                std::string fileType;
                fileNode.getNodeType(fileType);
                SetTextureFileName(texture, fileType.c_str(), fileNode.getParameters(), seconds);
                ConnectTexture(texture, made, input.c_str());
                break;
            }
        }
    }
    return made;
}

// Copies the float parameters that have a slot, sampled at the given time. The material must cast
// to Lambert, or nothing is set; the Phong cast decides whether the phongOnly slots apply.
void AlembicMaterialConverter::SetMaterialParameters(ZevSurfaceMaterial* material,
                                                     const Abc::ICompoundProperty& parameters, double seconds)
{
    ZevSurfaceLambert* lambert = ZevSurfaceLambert::Cast(material);
    ZevSurfacePhong* phong = ZevSurfacePhong::Cast(material);
    if (!lambert || !parameters.valid())
        return;
    const Abc::ISampleSelector selector(seconds);
    for (size_t i = 0; i < parameters.getNumProperties(); ++i) {
        const Abc::PropertyHeader& header = parameters.getPropertyHeader(i);
        // The typed readers below expect float data, so other types are filtered out by the header
        // before one is constructed.
        if (!header.isScalar() || header.getDataType().getPod() != zev_alembic::AbcCoreAbstract::kFloat32POD)
            continue;
        const int extent = header.getDataType().getExtent();
        if (extent != 1 && extent != 3)
            continue;
        const AlembicMaterialSlot* slot = AlembicFindMaterialSlot(header.getName(), extent == 3);
        if (!slot || (slot->phongOnly && !phong))
            continue;
        ZevProperty property = material->FindProperty(slot->propertyName);
        if (!property.IsValid())
            continue;
        if (extent == 3) {
            const Abc::C3f colour = Abc::IC3fProperty(parameters, header.getName()).getValue(selector);
            property.Set(ZevDouble3(colour.x, colour.y, colour.z));
            continue;
        }
        const float value = Abc::IFloatProperty(parameters, header.getName()).getValue(selector);
        const bool eccentricity = header.getName() == "eccentricity";
        // Only eccentricity needs converting to an exponent; cosinePower is written as it stands.
        property.Set(eccentricity ? ShininessFromEccentricity(value) : double(value));
    }
}

// Does nothing unless the texture is a file texture and the node type is "file". The name may be
// stored as a wide or a narrow string, so the header's type picks the reader.
void AlembicMaterialConverter::SetTextureFileName(ZevTexture* texture, const char* nodeType,
                                                  const Abc::ICompoundProperty& parameters, double seconds)
{
    ZevFileTexture* file = ZevFileTexture::Cast(texture);
    if (!file || !nodeType || std::strcmp(nodeType, "file") != 0 || !parameters.valid())
        return;
    const Abc::ISampleSelector selector(seconds);
    for (size_t i = 0; i < parameters.getNumProperties(); ++i) {
        const Abc::PropertyHeader& header = parameters.getPropertyHeader(i);
        if (header.getName() != "fileTextureName" || !header.isScalar())
            continue;
        const auto pod = header.getDataType().getPod();
        if (pod == zev_alembic::AbcCoreAbstract::kWstringPOD) {
            const std::u16string wide = Abc::IWstringProperty(parameters, header.getName()).getValue(selector);
            // Starts as null so that a conversion that produces nothing leaves the file name
            // unset. The buffer is released with ZevFree once the name has been passed on.
            char* narrow = nullptr;
            ZevWideToUTF8(wide.c_str(), narrow);
            if (narrow)
                file->SetFileName(narrow);
            ZevFree(narrow);
        } else if (pod == zev_alembic::AbcCoreAbstract::kStringPOD) {
            const std::string narrow = Abc::IStringProperty(parameters, header.getName()).getValue(selector);
            file->SetFileName(narrow.c_str());
        }
    }
}

// Uses the same table as the parameters but matches by name alone, so single-float inputs such as
// "diffuse" can take a texture too. An input without a slot, or one a Lambert lacks, is left
// unconnected.
void AlembicMaterialConverter::ConnectTexture(ZevTexture* texture, ZevSurfaceMaterial* material,
                                              const char* inputName)
{
    if (!texture || !material || !inputName)
        return;
    const bool phong = ZevSurfacePhong::Cast(material) != nullptr;
    for (const AlembicMaterialSlot& slot : kAlembicMaterialSlots) {
        if (std::strcmp(slot.alembicName, inputName) != 0)
            continue;
        if (slot.phongOnly && !phong)
            return;
        ZevProperty property = material->FindProperty(slot.propertyName);
        if (!property.IsValid())
            return;
        // Replaces the diffuse colour that SetMaterialParameters set earlier with white before the
        // texture is connected.
        if (std::strcmp(inputName, "color") == 0)
            property.Set(ZevDouble3(1.0, 1.0, 1.0));
        property.ConnectSrcObject(texture);
        return;
    }
}
