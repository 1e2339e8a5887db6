// Texture, material, video, thumbnail, implementation, document, collection
// and selection records of the ZEV 6 Objects section, and the dispatch of
// these kinds (with containers, generic nodes, binding tables and layered
// textures): each object is made, read, entered and owned here. Most of
// their data is in the property block; the fields around it are read as
// the ZEV 7 reader reads them.

#include "scene/core/zev_file_utils.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev7/zev7_old_material_properties.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_selection_fields.h"
#include "scene/formats/zev7/zev7_shading_field_readers.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_selection.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// Connects the object as a member of the document once.
void Zev6OwnShadingObject(ZevDocument* document, ZevObject* object)
{
    if (!document || !object || object == document)
        return;
    ZevProperty& root = document->GetRootProperty();
    if (!root.IsConnectedSrcObject(object))
        root.ConnectSrcObject(object);
}

} // namespace

bool Zev6FileReader::ReadTexture(ZevFileTexture* texture)
{
    if (!texture || !mFieldFile)
        return false;
    Zev7ReadTextureNameFields(*mFieldFile, mIOSettings, *texture);
    ReadObjectProperties(texture, *mFieldFile, true);
    Zev7ReadTextureMappingFields(*mFieldFile, *texture);
    return true;
}

ZevSurfaceMaterial* Zev6FileReader::ReadMaterial(const char* name, const char* shadingModel,
                                                 ZevObject* referencedObject)
{
    if (!mFieldFile)
        return nullptr;
    ZevStreamFieldFile& file = *mFieldFile;
    const int version = file.FieldReadNamedInt("Version", 100);
    const std::string model = shadingModel && shadingModel[0]
                                  ? std::string(shadingModel)
                                  : std::string(file.FieldReadNamedString("ShadingModel", "Phong"));
    ZevSurfaceMaterial* material = Zev7CreateSurfaceMaterial(*mManager, name, model.c_str(), referencedObject, false);
    if (!material)
        return nullptr;
    if (!referencedObject)
        ApplyPropertyTemplate(material);
    material->MultiLayer.Set(file.FieldReadNamedInt("MultiLayer", 0) != 0);
    ReadObjectProperties(material, file, true);
    if (version < 102)
        if (ZevSurfaceLambert* lambert = ZevSurfaceLambert::Cast(material))
            Zev7ConvertOldMaterialProperties(*lambert);
    return material;
}

bool Zev6FileReader::ReadVideo(ZevVideo* video)
{
    if (!video || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    ReadObjectProperties(video, file, true);
    // A record of a video that refers to another carries its properties only.
    if (ZevVideo::Cast(video->GetPropertyTemplateObject()))
        return true;
    video->SetUseMipMap(file.FieldReadNamedBool("UseMipMap", false));
    if (file.FieldReadNamedInt("Version", 0) > 100) {
        video->SetOriginalFormat(file.FieldReadNamedBool("OriginalFormat", false));
        video->SetOriginalFilename(file.FieldReadNamedString("OriginalFilename", ""));
    }
    // "Filename" repeats the file name of the property block, which counts.
    file.FieldReadNamedString("Filename", "");
    ZevString absolute = video->GetFileName();
    ZevString relative(file.FieldReadNamedString("RelativeFilename", ""));
    Zev7ExtractRecordContent(file, mIOSettings, absolute, relative);
    video->SetFileName(absolute.Buffer());
    video->SetRelativeFileName(relative.Buffer());
    if (Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true) &&
        !ZevFileUtils::Exist(video->GetFileName().Buffer())) {
        const ZevString found = Zev7FindFileBesideFieldFile(file, relative.Buffer());
        if (!found.IsEmpty())
            video->SetFileName(found.Buffer());
    }
    return !video->GetFileName().IsEmpty();
}

bool Zev6FileReader::ReadThumbnailObject(ZevThumbnail* thumbnail)
{
    if (!thumbnail || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadNamedInt("Version", 100);
    if (file.FieldReadBegin("Format")) {
        thumbnail->SetFormat(static_cast<uint32_t>(file.FieldReadInt()));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Size")) {
        thumbnail->SetImageSize(file.FieldReadInt());
        file.FieldReadEnd();
    }
    file.FieldReadNamedInt("ImageEncoding", 0);
    uint8_t* image = thumbnail->GetImageData();
    if (thumbnail->GetImageSize() != 0 && image) {
        // One value per byte, no further than the image or the values
        // present; the rest of the image is black.
        const int64_t bytes = std::min<int64_t>(thumbnail->GetImageByteCount(), thumbnail->GetAllocatedByteCount());
        std::memset(image, 0, static_cast<size_t>(std::max<int64_t>(bytes, 0)));
        if (file.FieldReadBegin("ImageData")) {
            const int64_t values = std::min<int64_t>(bytes, file.FieldReadGetValueCount());
            for (int64_t i = 0; i < values; ++i)
                image[i] = static_cast<uint8_t>(file.FieldReadInt());
            file.FieldReadEnd();
        }
    }
    ReadObjectProperties(thumbnail, file, true);
    return thumbnail->GetImageSize() != 0;
}

bool Zev6FileReader::ReadImplementation(ZevImplementation* implementation)
{
    if (!implementation || !mFieldFile)
        return false;
    mFieldFile->FieldReadNamedInt("Version", 100);
    ReadObjectProperties(implementation, *mFieldFile, true);
    return true;
}

bool Zev6FileReader::ReadDocument(ZevDocument* document)
{
    if (!document || !mFieldFile)
        return false;
    mFieldFile->FieldReadNamedInt("Version", 100);
    ReadObjectProperties(document, *mFieldFile, true);
    return true;
}

bool Zev6FileReader::ReadCollection(ZevCollection* collection)
{
    if (!collection || !mFieldFile)
        return false;
    mFieldFile->FieldReadNamedInt("Version", 100);
    ReadObjectProperties(collection, *mFieldFile, true);
    return true;
}

bool Zev6FileReader::ReadSelectionSet(ZevSelectionSet* selectionSet)
{
    if (!selectionSet || !mFieldFile)
        return false;
    mFieldFile->FieldReadNamedInt("Collection", 100);
    ReadObjectProperties(selectionSet, *mFieldFile, true);
    mFieldFile->FieldReadNamedInt("NbSelectionNodes", 0);
    return true;
}

void Zev6FileReader::ReadSelectionNode(ZevSelectionNode* selectionNode)
{
    if (!selectionNode || !mFieldFile)
        return;
    mFieldFile->FieldReadNamedInt("SelectionNode", 100);
    ReadObjectProperties(selectionNode, *mFieldFile, true);
    Zev7ReadSelectionNodeFields(*mFieldFile, *selectionNode);
}

bool Zev6FileReader::ReadShadingOrMediaObject(ZevDocument* document, const char* type, const char* subtype,
                                              const char* name, const char* fullName, ZevObject* referencedObject)
{
    const std::string kind(type ? type : "");
    ZevScene* scene = ZevScene::Cast(document);
    const auto keep = [&](ZevObject* object) {
        EnterObject(fullName, object);
        Zev6OwnShadingObject(document, object);
    };
    // Made by the kind's own class (a reference cloned), the template applied.
    const auto make = [&](auto* kindTag, const char* className = "") {
        using Kind = std::remove_pointer_t<decltype(kindTag)>;
        return CreateObjectOfClass<Kind>(*mManager, name, referencedObject, &mPropertyTemplates, className);
    };

    if (kind == "Material") {
        // The first material read under a full name keeps it.
        if (FindReadObject(fullName))
            return true;
        ZevObject* reference = referencedObject && referencedObject->GetClassId().Is(ZevSurfaceMaterial::ClassId)
                                   ? referencedObject
                                   : nullptr;
        keep(ReadMaterial(name, subtype, reference));
    } else if (kind == "Texture") {
        ZevFileTexture* texture = make(static_cast<ZevFileTexture*>(nullptr), "RVZTextureDefinition");
        if (texture && ReadTexture(texture))
            keep(texture);
    } else if (kind == "Thumbnail") {
        ZevThumbnail* thumbnail = make(static_cast<ZevThumbnail*>(nullptr));
        if (thumbnail) {
            ReadThumbnailObject(thumbnail);
            keep(thumbnail);
        }
    } else if (kind == "Video") {
        ZevVideo* video = make(static_cast<ZevVideo*>(nullptr));
        if (video) {
            ReadVideo(video);
            keep(video);
        }
    } else if (kind == "Container" && scene) {
        ZevContainer* container = make(static_cast<ZevContainer*>(nullptr));
        if (container) {
            ReadContainer(container);
            keep(container);
        }
    } else if (kind == "GenericNode" && scene) {
        ZevGenericNode* node = make(static_cast<ZevGenericNode*>(nullptr));
        if (node) {
            ReadGenericNode(node);
            scene->AddGenericNode(node);
            EnterObject(fullName, node);
        }
    } else if (kind == "Implementation") {
        ZevImplementation* implementation = make(static_cast<ZevImplementation*>(nullptr));
        if (implementation) {
            ReadImplementation(implementation);
            keep(implementation);
        }
    } else if (kind == "BindingTable") {
        ZevBindingTable* table = make(static_cast<ZevBindingTable*>(nullptr));
        if (table) {
            ReadBindingTable(table);
            keep(table);
        }
    } else if (kind == "BindingOperator") {
        ZevBindingOperator* bindingOperator = make(static_cast<ZevBindingOperator*>(nullptr));
        if (bindingOperator) {
            ReadBindingOperator(bindingOperator);
            keep(bindingOperator);
        }
    } else if (kind == "SelectionNode") {
        ZevSelectionNode* selectionNode = make(static_cast<ZevSelectionNode*>(nullptr));
        if (selectionNode) {
            ReadSelectionNode(selectionNode);
            keep(selectionNode);
        }
    } else if (kind == "Collection" && subtype && std::strcmp(subtype, "SelectionSet") == 0) {
        ZevSelectionSet* selectionSet = make(static_cast<ZevSelectionSet*>(nullptr));
        if (selectionSet) {
            ReadSelectionSet(selectionSet);
            keep(selectionSet);
        }
    } else if (kind == "Collection") {
        ZevCollection* collection = make(static_cast<ZevCollection*>(nullptr));
        if (collection) {
            ReadCollection(collection);
            keep(collection);
        }
    } else if (kind == "Document") {
        ZevDocument* subDocument = make(static_cast<ZevDocument*>(nullptr));
        if (subDocument) {
            ReadDocument(subDocument);
            keep(subDocument);
        }
    } else if (kind == "LayeredTexture") {
        ZevLayeredTexture* texture = make(static_cast<ZevLayeredTexture*>(nullptr));
        if (texture) {
            ReadLayeredTexture(texture);
            keep(texture);
        }
    } else {
        return false;
    }
    return true;
}
