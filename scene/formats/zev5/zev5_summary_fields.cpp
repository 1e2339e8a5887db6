#include "scene/formats/zev5/zev5_summary_fields.h"

#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document_info.h"

#include <cstdint>

void Zev5WriteSceneInfoField(ZevStreamFieldFile& file, const ZevDocumentInfo* info)
{
    if (!info)
        return;
    file.FieldWriteBegin("SceneInfo");
    file.FieldWriteString("SceneInfo::GlobalInfo");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", "UserData");
    file.FieldWriteNamedInt("Version", 100);
    Zev5WriteThumbnailField(file, info->GetSceneThumbnail());
    file.FieldWriteBegin("MetaData");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedString("Title", info->mTitle.Buffer());
    file.FieldWriteNamedString("Subject", info->mSubject.Buffer());
    file.FieldWriteNamedString("Author", info->mAuthor.Buffer());
    file.FieldWriteNamedString("Keywords", info->mKeywords.Buffer());
    file.FieldWriteNamedString("Revision", info->mRevision.Buffer());
    file.FieldWriteNamedString("Comment", info->mComment.Buffer());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev5WriteThumbnailField(ZevStreamFieldFile& file, const ZevThumbnail* thumbnail)
{
    if (!thumbnail || thumbnail->GetImageSize() == 0)
        return;
    file.FieldWriteBegin("Thumbnail");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedInt("Format", static_cast<int>(thumbnail->GetFormat()));
    file.FieldWriteNamedInt("Size", thumbnail->GetImageSize());
    file.FieldWriteNamedInt("ImageEncoding", 0);
    file.FieldWriteBegin("ImageData");
    const uint8_t* image = thumbnail->GetImageData();
    const int64_t byteCount = image ? thumbnail->GetImageByteCount() : 0;
    for (int64_t i = 0; i < byteCount; ++i)
        file.FieldWriteInt(image[i]);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}
