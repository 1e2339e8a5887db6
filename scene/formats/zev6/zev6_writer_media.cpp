// Media and document records of a ZEV 6 file: videos (their files embedded
// only into binary files), thumbnails with one int per image byte, the
// scene information, caches, collections, sub-documents and the global
// settings.

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_path.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev7/zev7_class_families.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_record_contents.h"
#include "scene/geometry/zev_cache.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_media_clip.h"

// Writes the media and document-level records of the file from live objects. The plural methods
// gather the objects of one class, from the document or its root connections, and hand them to the
// singular writers, which add a record each. All output goes through the one stream in mFieldFile,
// so a block has to be closed before the next record begins. WriteVideo writes only the body of a
// record: WriteVideos opens and closes the block around it. WriteThumbnailBlock likewise serves
// WriteSceneInfo, which nests a thumbnail inside its own record.
bool Zev6FileWriter::WriteVideo(ZevVideo* video, const char* absoluteFileName, bool embed)
{
    if (!video)
        return false;
    // The referenced video carries the rest.
    if (video->GetPropertyTemplateObject()) {
        // A video with a template object gets its properties and nothing more: no file names and
        // no embedded bytes, even when embed is true.
        WriteObjectPropertiesReportingProgress(video);
        return true;
    }
    ZevStreamFieldFile& file = *mFieldFile;
    // A null name is taken as an empty string, so the name fields below are still written.
    const ZevString absolute(absoluteFileName ? absoluteFileName : "");
    const ZevString relative = Zev7WriteVideoHead(
        file, *video, absolute, [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    if (embed) {
        file.FieldWriteNamedInt("Version", 101);
        file.FieldWriteNamedInt("OriginalFormat", 1);
        file.FieldWriteNamedString("OriginalFilename", absolute.Buffer());
    }
    file.FieldWriteNamedString("Filename", absolute.Buffer());
    file.FieldWriteNamedString("RelativeFilename", relative.Buffer());
    // Without embedding the result is true once the fields are out. With embedding the content
    // write decides it, but by then the name fields are already in the file.
    return !embed || Zev7WriteEmbeddedMediaContent(file, *mManager, absolute.Buffer(), relative.Buffer());
}

bool Zev6FileWriter::WriteVideos(ZevDocument* document)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // ASCII files never carry media bytes.
    const bool embedding = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|EMBEDDED", false) && file.IsBinary();
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevVideo::ClassId, document, list);
    for (const Zev7CollectedObject& entry : list) {
        auto* video = static_cast<ZevVideo*>(entry.object);
        // When the header is refused, the closing calls are skipped along with the body, so the
        // loop never closes a block it did not open.
        if (!WriteObjectHeader(video, "Video"))
            continue;
        file.FieldWriteBlockBegin();
        // The video's own file name wins. Only when it comes out empty is the relative name used,
        // resolved against the location of the file being written; if both are empty, WriteVideo
        // gets an empty name.
        ZevString absolute = ZevWrittenMediaFileName(video->GetFileName().Buffer());
        if (absolute.IsEmpty() && !video->GetRelativeFileName().IsEmpty())
            absolute = ZevWrittenMediaFileName(file.GetFullFilePath(video->GetRelativeFileName().Buffer()));
        // The result is not used: after a failed embedding the record is still closed and the next
        // video follows.
        WriteVideo(video, absolute.Buffer(), embedding);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    return true;
}

bool Zev6FileWriter::WriteThumbnail(ZevThumbnail* thumbnail)
{
    // The order of the tests matters: the header is written last, so a null or empty thumbnail
    // leaves no trace in the file.
    if (!thumbnail || thumbnail->GetImageSize() == 0 || !WriteObjectHeader(thumbnail, "Thumbnail"))
        return false;
    Zev7WriteThumbnailContent(*mFieldFile, *thumbnail, Zev7ThumbnailForm{true, true, true},
                              [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    return true;
}

bool Zev6FileWriter::WriteThumbnails(ZevDocument* document)
{
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevThumbnail::ClassId, document, list);
    for (const Zev7CollectedObject& entry : list)
        WriteThumbnail(static_cast<ZevThumbnail*>(entry.object));
    return true;
}

bool Zev6FileWriter::WriteThumbnailBlock(ZevThumbnail* thumbnail)
{
    // Having no image counts as success here, unlike in WriteThumbnail, which returns false for
    // it.
    if (!thumbnail || thumbnail->GetImageSize() == 0)
        return true;
    // The nested form starts with a bare field name instead of an object header, and passes false
    // for the first flag of the form where WriteThumbnail passes true.
    mFieldFile->FieldWriteBegin("Thumbnail");
    Zev7WriteThumbnailContent(*mFieldFile, *thumbnail, Zev7ThumbnailForm{false, true, true},
                              [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    return true;
}

bool Zev6FileWriter::WriteSceneInfo(ZevDocumentInfo* info)
{
    if (!info)
        return false;
    // The first callback sends the scene's thumbnail through WriteThumbnailBlock, so it is nested
    // without an object header.
    Zev7WriteSceneInfoRecord(
        *mFieldFile, *info, [this](ZevThumbnail* thumbnail) { WriteThumbnailBlock(thumbnail); },
        [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    return true;
}

bool Zev6FileWriter::WriteGlobalSettings(ZevGlobalSettings* settings)
{
    if (!settings)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("GlobalSettings");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 1000);
    // Brings the axis system in line with the axis properties.
    settings->GetAxisSystem();
    WriteObjectPropertiesReportingProgress(settings);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev6FileWriter::WriteCache(ZevCache* cache) { return WriteVersionedRecord(cache, "Cache"); }

bool Zev6FileWriter::WriteCaches(ZevDocument* document)
{
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevCache::ClassId, document, list);
    for (const Zev7CollectedObject& entry : list) {
        // Caches not flagged as savable are left out here, before WriteCache is reached.
        if (entry.object->GetObjectFlags(ZevObject::eZevObjectSavable))
            WriteCache(static_cast<ZevCache*>(entry.object));
    }
    return true;
}

bool Zev6FileWriter::WriteCollection(ZevCollection* collection)
{
    return WriteVersionedRecord(collection, "Collection");
}

bool Zev6FileWriter::WriteCollections(ZevDocument* document)
{
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevCollection::ClassId, document, list);
    for (const Zev7CollectedObject& entry : list) {
        // The class has to match exactly: an object of a class derived from ZevCollection is
        // passed over, even if the collector returns it.
        if (entry.object->GetClassId() == ZevCollection::ClassId)
            WriteCollection(static_cast<ZevCollection*>(entry.object));
    }
    return true;
}

bool Zev6FileWriter::WriteSubDocument(ZevDocument* document) { return WriteVersionedRecord(document, "Document"); }

bool Zev6FileWriter::WriteSubDocuments(ZevDocument* document)
{
    if (!document)
        return false;
    const ZevProperty& root = document->GetRootProperty();
    const ZevCriteria documents = ZevCriteria::ObjectType(ZevDocument::ClassId);
    // Only documents connected directly to the root property are visited. The criterion limits the
    // sources to ZevDocument objects, which the static cast relies on.
    for (int i = 0; i < root.GetSrcObjectCount(documents); ++i)
        WriteSubDocument(static_cast<ZevDocument*>(root.GetSrcObject(documents, i)));
    return true;
}
