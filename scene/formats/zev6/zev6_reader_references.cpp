// The ZEV 6 sections read before the objects: References, Definitions with
// their property templates, and the scene information with its thumbnail.

#include "scene/core/zev_manager.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_reference_list.h"
#include "scene/formats/zev7/zev7_events.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"

#include <strings.h>

#include <cstring>
#include <string>

// Reads the sections that precede the objects, all through the shared field file, whose cursor
// moves with each call, so every field or block that opens must be closed in reverse order.
// Reference entries go to the caller's list, while FilePathUrl entries become events on the
// document. Definitions hands its templates back to ReadProperties. ReadSceneInfoSection opens the
// section and passes its type to ReadSceneInfo, which builds the record with its thumbnail and
// gives it to the caller to keep or destroy. An absent section is no error.
bool Zev6FileReader::ReadReferences(ZevDocument* document, Zev6ReferenceList& references)
{
    ZevStreamFieldFile& file = *mFieldFile;
    if (!file.FieldReadBegin("References"))
        return true;
    if (file.FieldReadBlockBegin()) {
        const int urls = file.FieldGetInstanceCount("FilePathUrl");
        for (int i = 0; i < urls; ++i) {
            if (!file.FieldReadBeginInstance("FilePathUrl", i))
                break;
            const ZevString url(file.FieldReadString());
            ZevString objectType, rootName, path;
            // The block is optional: without it the type, path, leaf and parent are all empty, and
            // the event still carries the URL.
            if (file.FieldReadBlockBegin()) {
                objectType = file.FieldReadNamedString("ObjectType", "");
                Zev7ReadDocumentPath(file, rootName, path);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
            const std::string full(path.Buffer());
            // The last "::" splits the path: "A::B::C" gives the leaf "C" and the parent "A::B".
            // Without a separator the whole path is the leaf and the parent is empty.
            const size_t separator = full.rfind("::");
            const ZevString leaf(separator == std::string::npos ? full.c_str() : full.c_str() + separator + 2);
            const ZevString parent(separator == std::string::npos ? "" : full.substr(0, separator).c_str());
            // With no document the entries are still walked, but no event is sent.
            if (document)
                document->GetEmitter().Emit(ZevEventReferencedDocument(leaf, objectType, parent, url));
        }
        const int count = file.FieldGetInstanceCount("Reference");
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginInstance("Reference", i))
                break;
            const ZevString name(file.FieldReadString());
            // The match is exact and case-sensitive; any other text makes the reference a
            // non-external one.
            const bool external = std::strcmp(file.FieldReadString(), "External") == 0;
            // A Reference without a block is left out of the list.
            if (file.FieldReadBlockBegin()) {
                const ZevString objectName(file.FieldReadNamedString("Object", ""));
                ZevString rootName, path;
                Zev7ReadDocumentPath(file, rootName, path);
                file.FieldReadBlockEnd();
                references.Add(external, name.Buffer(), objectName.Buffer(), rootName.Buffer(), path.Buffer());
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

bool Zev6FileReader::ReadDefinitions(ZevDocument*, Zev7TypeNameList& typeNames)
{
    // The callback lets the shared section reader fill each template object with this reader's
    // property rules. It uses ReadProperties, so templates cause no progress updates.
    Zev7ReadDefinitionsSection(*mFieldFile, *mManager, typeNames, mPropertyTemplates, [this](ZevObject* object) {
        return ReadProperties(object, *mFieldFile, true);
    });
    return true;
}

ZevDocumentInfo* Zev6FileReader::ReadSceneInfoSection()
{
    ZevStreamFieldFile& file = *mFieldFile;
    if (!file.FieldReadBegin("SceneInfo"))
        return nullptr;
    ZevDocumentInfo* info = nullptr;
    if (file.FieldReadBlockBegin()) {
        // Here the type is a named field inside the block, whereas PeekSceneInfo takes it from the
        // strings of the SceneInfo field itself. Both then call ReadSceneInfo with the block open.
        const ZevString type(file.FieldReadNamedString("Type", ""));
        info = ReadSceneInfo(type.Buffer());
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return info;
}

ZevDocumentInfo* Zev6FileReader::ReadSceneInfo(const char* type)
{
    // The type matches in any letter case. For another type nothing is read or created, and the
    // callers just close the block.
    if (!type || strcasecmp(type, "UserData") != 0)
        return nullptr;
    ZevStreamFieldFile& file = *mFieldFile;
    ZevDocumentInfo* info = ZevDocumentInfo::Create(mManager, "");
    if (!info)
        return nullptr;
    file.FieldReadNamedInt("Version", 100);
    if (ZevThumbnail* thumbnail = ReadThumbnail())
        info->SetSceneThumbnail(thumbnail);
    Zev7ReadSceneInfoMetaData(file, *info);
    ReadObjectProperties(info, file, true);
    return info;
}

// Expects the cursor inside the scene info block. Returns null when there is no Thumbnail field or
// its image cannot be held.
ZevThumbnail* Zev6FileReader::ReadThumbnail()
{
    ZevStreamFieldFile& file = *mFieldFile;
    if (!file.FieldReadBegin("Thumbnail"))
        return nullptr;
    ZevThumbnail* thumbnail = ZevThumbnail::Create(mManager, "");
    bool kept = false;
    // The null test comes first, so the block is not opened, and needs no closing, when creation
    // failed.
    if (thumbnail && file.FieldReadBlockBegin()) {
        file.FieldReadNamedInt("Version", 100);
        thumbnail->SetFormat(static_cast<uint32_t>(file.FieldReadNamedInt("Format", 0)));
        thumbnail->SetImageSize(file.FieldReadNamedInt("Size", 0));
        // Asked for only after the format and size are set, and used below as the upper bound for
        // writing into the image.
        const int64_t bytes = thumbnail->GetImageByteCount();
        if (file.FieldReadNamedInt("ImageEncoding", 0) == 0 && bytes > 0 && thumbnail->GetImageData()) {
            // Decided before the pixels are read, so a thumbnail whose ImageData field is missing
            // is still kept.
            kept = true;
            // One value per byte; a list shorter than the image leaves the
            // rest as it was, a longer one is read no further.
            if (file.FieldReadBegin("ImageData")) {
                const int64_t values = file.FieldReadGetValueCount();
                uint8_t* image = thumbnail->GetImageData();
                for (int64_t i = 0; i < bytes && i < values; ++i)
                    image[i] = static_cast<uint8_t>(file.FieldReadInt());
                file.FieldReadEnd();
            }
            ReadProperties(thumbnail, file, false);
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    // Covers a missing block, an encoding other than 0 and an empty image: the object is destroyed
    // so that the caller never receives a half-read thumbnail.
    if (!kept && thumbnail) {
        thumbnail->Destroy();
        thumbnail = nullptr;
    }
    return thumbnail;
}
