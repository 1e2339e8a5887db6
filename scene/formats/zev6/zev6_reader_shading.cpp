// Texture, material, video, thumbnail, implementation, document, collection
// and selection records of the ZEV 6 Objects section, and the dispatch of
// these kinds (with containers, generic nodes, binding tables and layered
// textures): each object is made, read, entered and owned here. Most of
// their data is in the property block; the fields around it are read as
// the ZEV 7 reader reads them.

#include "scene/core/zev_file_utils.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_reader_guards.h"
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

namespace {

// An object of the record's own class (a reference cloned, the template
// applied) read by the reader's routine; null when none could be made.
template <typename T, typename Result>
T* Zev6MakeAndRead(Zev6FileReader& reader, ZevManager& manager, const char* name, ZevObject* referencedObject,
                   Result (Zev6FileReader::*read)(T*), const char* className = "")
{
    T* object = Zev6FileReader::CreateObjectOfClass<T>(manager, name, referencedObject, &reader.GetPropertyTemplates(),
                                                       className);
    // The routine's result is dropped. An object whose read returned false is still handed back,
    // and the dispatch below still enters and owns it.
    if (object)
        (reader.*read)(object);
    return object;
}

} // namespace

bool Zev6FileReader::ReadTexture(ZevFileTexture* texture)
{
    if (!texture || !mFieldFile)
        return false;
    // The fields lie on both sides of the property block: names before it, mapping after it. The
    // object properties are read between the two groups.
    Zev7ReadTextureNameFields(*mFieldFile, mIOSettings, *texture);
    ReadObjectProperties(texture, *mFieldFile, true);
    Zev7ReadTextureMappingFields(*mFieldFile, *texture);
    return true;
}

// Picks the shading model, makes the material for it, then fills it from the record. Returns null
// when no field file is open or no material could be made; the dispatch in
// ReadShadingOrMediaObject passes the result on either way.
ZevSurfaceMaterial* Zev6FileReader::ReadMaterial(const char* name, const char* shadingModel,
                                                 ZevObject* referencedObject)
{
    if (!mFieldFile)
        return nullptr;
    ZevStreamFieldFile& file = *mFieldFile;
    const int version = file.FieldReadNamedInt("Version", 100);
    // The caller's shading model wins when it is neither null nor empty. Otherwise the record's
    // own field decides, and a record without that field becomes "Phong".
    const std::string model = shadingModel && shadingModel[0]
                                  ? std::string(shadingModel)
                                  : std::string(file.FieldReadNamedString("ShadingModel", "Phong"));
    ZevSurfaceMaterial* material = Zev7CreateSurfaceMaterial(*mManager, name, model.c_str(), referencedObject, false);
    if (!material)
        return nullptr;
    // The template has to go in before ReadObjectProperties, so that values written in the record
    // come after the template's and replace them. A material made from a reference skips this
    // step.
    if (!referencedObject)
        ApplyPropertyTemplate(material);
    material->MultiLayer.Set(file.FieldReadNamedInt("MultiLayer", 0) != 0);
    ReadObjectProperties(material, file, true);
    // Conversion works on the values just read, so it must follow ReadObjectProperties. A record
    // without a version counts as 100 and is converted too, while 102 and above are left as read.
    // Materials that do not cast to the Lambert class are not converted.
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
    // The properties come first because later steps depend on them: the reference test below and
    // the file name fetched from the video both use what the property block set.
    ReadObjectProperties(video, file, true);
    // A record of a video that refers to another carries its properties only.
    if (ZevVideo::Cast(video->GetPropertyTemplateObject()))
        return true;
    video->SetUseMipMap(file.FieldReadNamedBool("UseMipMap", false));
    // The default here is 0, so a record without a version skips these two fields. Version 100
    // skips them as well; 101 is the first that reads them.
    if (file.FieldReadNamedInt("Version", 0) > 100) {
        video->SetOriginalFormat(file.FieldReadNamedBool("OriginalFormat", false));
        video->SetOriginalFilename(file.FieldReadNamedString("OriginalFilename", ""));
    }
    // "Filename" repeats the file name of the property block, which counts.
    file.FieldReadNamedString("Filename", "");
    // The absolute name comes from the property block and the relative one from its field. Both go
    // through the content extraction and are then written back to the video, so later steps must
    // use the video's names and not the values first read.
    ZevString absolute = video->GetFileName();
    ZevString relative(file.FieldReadNamedString("RelativeFilename", ""));
    Zev7ExtractRecordContent(file, mIOSettings, absolute, relative);
    video->SetFileName(absolute.Buffer());
    video->SetRelativeFileName(relative.Buffer());
    // The search beside the field file runs only when the extraction option is on, as it is by
    // default, and the current name does not exist on disk. A failed search keeps the name the
    // video already has.
    if (Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true) &&
        !ZevFileUtils::Exist(video->GetFileName().Buffer())) {
        const ZevString found = Zev7FindFileBesideFieldFile(file, relative.Buffer());
        if (!found.IsEmpty())
            video->SetFileName(found.Buffer());
    }
    // Success means that the video ended up with some file name, not that the file exists.
    return !video->GetFileName().IsEmpty();
}

// Fills format, size and pixels from the fields, then the properties. The size must be set before
// the image is touched, because the buffer and both byte counts are taken from the thumbnail
// afterwards.
bool Zev6FileReader::ReadThumbnailObject(ZevThumbnail* thumbnail)
{
    if (!thumbnail || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadNamedInt("Version", 100);
    // Format and size are set only when their fields are present; otherwise the thumbnail keeps
    // what it was created with.
    if (file.FieldReadBegin("Format")) {
        thumbnail->SetFormat(static_cast<uint32_t>(file.FieldReadInt()));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Size")) {
        thumbnail->SetImageSize(file.FieldReadInt());
        file.FieldReadEnd();
    }
    // The encoding is read but not used: the loop below takes one integer per byte in each case.
    file.FieldReadNamedInt("ImageEncoding", 0);
    uint8_t* image = thumbnail->GetImageData();
    if (thumbnail->GetImageSize() != 0 && image) {
        // One value per byte, no further than the image or the values
        // present; the rest of the image is black.
        const int64_t bytes = std::min<int64_t>(thumbnail->GetImageByteCount(), thumbnail->GetAllocatedByteCount());
        // The count is clamped at 0 before the cast, since a negative number would turn into a
        // huge size_t. With 12288 bytes of image and 10000 values present, all 12288 bytes are
        // zeroed, 10000 are read, and the last 2288 stay zero.
        std::memset(image, 0, static_cast<size_t>(std::max<int64_t>(bytes, 0)));
        if (file.FieldReadBegin("ImageData")) {
            const int64_t values = std::min<int64_t>(bytes, file.FieldReadGetValueCount());
            for (int64_t i = 0; i < values; ++i)
                image[i] = static_cast<uint8_t>(file.FieldReadInt());
            file.FieldReadEnd();
        }
    }
    ReadObjectProperties(thumbnail, file, true);
    // The result depends on the image size alone, so a thumbnail with a size but no "ImageData"
    // field still counts as read, with a black image.
    return thumbnail->GetImageSize() != 0;
}

bool Zev6FileReader::ReadImplementation(ZevImplementation* implementation)
{
    return ReadVersionedProperties(implementation);
}

// Shared body of the simple records: reads the named version field, drops its value, and reads the
// properties. A true result also tells the caller that mFieldFile is not null, which the selection
// readers below rely on when they go on to use it.
bool Zev6FileReader::ReadVersionedProperties(ZevObject* object, const char* versionField)
{
    if (!object || !mFieldFile)
        return false;
    mFieldFile->FieldReadNamedInt(versionField, 100);
    ReadObjectProperties(object, *mFieldFile, true);
    return true;
}

bool Zev6FileReader::ReadGenericNode(ZevGenericNode* node) { return ReadVersionedProperties(node); }

bool Zev6FileReader::ReadDocument(ZevDocument* document) { return ReadVersionedProperties(document); }

bool Zev6FileReader::ReadCollection(ZevCollection* collection)
{
    return ReadVersionedProperties(collection);
}

bool Zev6FileReader::ReadSelectionSet(ZevSelectionSet* selectionSet)
{
    // The version of a selection set sits in a field called "Collection", so that name is passed
    // in place of the default one.
    if (!ReadVersionedProperties(selectionSet, "Collection"))
        return false;
    // The node count is read past and not stored; nothing here checks it against the members.
    mFieldFile->FieldReadNamedInt("NbSelectionNodes", 0);
    return true;
}

void Zev6FileReader::ReadSelectionNode(ZevSelectionNode* selectionNode)
{
    // The selection fields are read only after the versioned part succeeded, which rules out a
    // null node and a null field file for the dereferences below.
    if (ReadVersionedProperties(selectionNode, "SelectionNode"))
        Zev7ReadSelectionNodeFields(*mFieldFile, *selectionNode);
}

// Dispatches on the record's type. True means that the kind is handled here, even if no object
// could be made or its read failed; false means that the kind is not one of these and nothing was
// read.
bool Zev6FileReader::ReadShadingOrMediaObject(ZevDocument* document, const char* type, const char* subtype,
                                              const char* name, const char* fullName, ZevObject* referencedObject)
{
    const std::string kind(type ? type : "");
    ZevScene* scene = ZevScene::Cast(document);
    // Entering makes the object findable by its full name for later records and for the takes;
    // owning ties it to the document. Both calls also receive null when no object was made.
    const auto keep = [&](ZevObject* object) {
        EnterObject(fullName, object);
        Zev6OwnObject(document, object);
    };
    // The object's class follows from the parameter type of the routine passed in: &ReadVideo
    // makes a ZevVideo. A new kind therefore needs only a reader routine and a branch below.
    const auto made = [&](auto read, const char* className = "") {
        return Zev6MakeAndRead(*this, *mManager, name, referencedObject, read, className);
    };

    if (kind == "Material") {
        // The first material read under a full name keeps it.
        if (FindReadObject(fullName))
            return true;
        // A reference that is not a surface material is treated as none, so ReadMaterial then
        // applies the property template as it does for a fresh material.
        ZevObject* reference = referencedObject && referencedObject->GetClassId().Is(ZevSurfaceMaterial::ClassId)
                                   ? referencedObject
                                   : nullptr;
        keep(ReadMaterial(name, subtype, reference));
    } else if (kind == "Texture") {
        keep(made(&Zev6FileReader::ReadTexture, "RVZTextureDefinition"));
    } else if (kind == "Thumbnail") {
        keep(made(&Zev6FileReader::ReadThumbnailObject));
    } else if (kind == "Video") {
        keep(made(&Zev6FileReader::ReadVideo));
    } else if (kind == "Container" && scene) {
        // This kind and "GenericNode" need a scene. With a document that is not one, both fall
        // through to the final branch and return false.
        keep(made(&Zev6FileReader::ReadContainer));
    } else if (kind == "GenericNode" && scene) {
        ZevGenericNode* node = made(&Zev6FileReader::ReadGenericNode);
        if (node) {
            // A generic node is handed to the scene by AddGenericNode in place of the document
            // ownership in keep, and both steps are skipped when no node was made.
            scene->AddGenericNode(node);
            EnterObject(fullName, node);
        }
    } else if (kind == "Implementation") {
        keep(made(&Zev6FileReader::ReadImplementation));
    } else if (kind == "BindingTable") {
        keep(made(&Zev6FileReader::ReadBindingTable));
    } else if (kind == "BindingOperator") {
        keep(made(&Zev6FileReader::ReadBindingOperator));
    } else if (kind == "SelectionNode") {
        keep(made(&Zev6FileReader::ReadSelectionNode));
    } else if (kind == "Collection" && subtype && std::strcmp(subtype, "SelectionSet") == 0) {
        // This branch has to stand before the plain "Collection" one, which would otherwise take
        // selection sets too and read them without their own version field and node count.
        keep(made(&Zev6FileReader::ReadSelectionSet));
    } else if (kind == "Collection") {
        keep(made(&Zev6FileReader::ReadCollection));
    } else if (kind == "Document") {
        keep(made(&Zev6FileReader::ReadDocument));
    } else if (kind == "LayeredTexture") {
        keep(made(&Zev6FileReader::ReadLayeredTexture));
    } else {
        return false;
    }
    return true;
}
