/*
 * Writes the descriptive fields of a summary: scene texts, a thumbnail and the takes.
 * Zev5AppendReaderSummary builds a whole section and calls the other three functions for its
 * parts, which can also be called alone on an open file. Fields and blocks nest strictly, so each
 * begin must be matched by its end in reverse order. Zev5BeginSummaryTake is the exception that
 * leaves both its field and its block open for the caller.
 */
#include "scene/formats/zev5/zev5_summary_fields.h"

#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_take_info.h"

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
    // Adds nothing when the document has no usable thumbnail, so "MetaData" then follows "Version"
    // directly.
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
    // The check comes before the field is begun, so no empty "Thumbnail" is left in the file.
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
    // An image size without image data still gives an "ImageData" field, with no values in it; the
    // zero count keeps the loop from reading through null.
    const int64_t byteCount = image ? thumbnail->GetImageByteCount() : 0;
    // Bytes go out as separate numbers, so the bytes 255, 0 and 16 become three ints.
    for (int64_t i = 0; i < byteCount; ++i)
        file.FieldWriteInt(image[i]);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev5BeginSummaryTake(ZevStreamFieldFile& file, const ZevTakeInfo& take)
{
    // The caller must end the block and then the field once it has added its own content.
    file.FieldWriteBegin("Take");
    file.FieldWriteZevString(take.mName);
    file.FieldWriteBlockBegin();
    if (!take.mDescription.IsEmpty())
        file.FieldWriteNamedString("Comments", take.mDescription.Buffer());
    file.FieldWriteNamedTimeSpan("LocalTime", take.mLocalTimeSpan.GetStart(), take.mLocalTimeSpan.GetStop());
    file.FieldWriteNamedTimeSpan("ReferenceTime", take.mReferenceTimeSpan.GetStart(),
                                 take.mReferenceTimeSpan.GetStop());
}

bool Zev5AppendReaderSummary(ZevStreamFieldFile& file, ZevIOSettings* settings, const ZevDocumentInfo* info,
                             const ZevArray<ZevTakeInfo*>& takes, const ZevThumbnail* takeThumbnail)
{
    // Tested before the first write, so a refusal leaves the file without a partial section.
    if (!file.CreateExtraSection(false))
        return false;
    auto option = [](const char* name) {
        return ZevString("Import|AdvOptGrp|FileFormat|Zev|") + name;
    };
    // Null settings read as false for both switches, and likewise as zero counts and an empty
    // current take below.
    auto flag = [&](const char* name) { return settings && settings->GetBoolProp(option(name).Buffer(), false); };
    file.FieldWriteBegin("Summary");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteNamedBool("Template", flag("Template"));
    file.FieldWriteNamedBool("PasswordProtection", flag("Password_Enable"));
    file.FieldWriteBegin("ContentCount");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Version", "100");
    // Each name serves twice, as the field name and in the option path: "Model" is read from the
    // option ending in "Model_Count". A missing option counts as 0.
    for (const char* name : {"Model", "Device", "Character", "Actor", "Constraint", "Media"}) {
        const ZevString path = option(name) + "_Count";
        file.FieldWriteNamedInt(name, settings ? settings->GetIntProp(path.Buffer(), 0) : 0);
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    Zev5WriteSceneInfoField(file, info);
    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);
    const ZevString current =
        settings ? settings->GetStringProp(option("Current_Take_Name").Buffer(), "") : ZevString("");
    file.FieldWriteNamedString("Current", current.Buffer());
    for (const ZevTakeInfo* take : takes) {
        // The take's block is still open here, so the thumbnail lands inside it. Every take gets
        // the same one, and the two calls after it close what Zev5BeginSummaryTake opened.
        Zev5BeginSummaryTake(file, *take);
        Zev5WriteThumbnailField(file, takeThumbnail);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    // Closes "Takes" first and "Summary" second; the section can be closed only after both.
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.CloseSection();
    return true;
}
