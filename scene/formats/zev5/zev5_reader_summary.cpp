// ZEV 5 summaries, scene information and thumbnails.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document_info.h"

#include <string>
#include <strings.h>

// Reads the descriptive parts of a file: the summary with its flags, object counts and take list,
// the scene information and the thumbnail. ReadSummary looks through the extra sections and calls
// ReadSceneInfo and ReadTakeList while the Summary block is open; ReadSceneInfo in turn attaches
// what ReadThumbnail returns. Each of them must close the fields and blocks it opened, because
// they share one file position. A missing thumbnail or scene information is reported as nullptr
// and does not fail the summary.
ZevThumbnail* Zev5ContentReader::ReadThumbnail(ZevManagerInterface& manager) { return ReadThumbnail(mFile, manager); }

// Returns a thumbnail only when its size is one of the two accepted and its encoding is 0. An
// unknown format does not reject it: the thumbnail then keeps the format it was created with.
ZevThumbnail* Zev5ContentReader::ReadThumbnail(ZevStreamFieldFile& file, ZevManagerInterface& manager)
{
    if (!file.FieldReadBegin("Thumbnail"))
        return nullptr;
    ZevThumbnail* thumbnail = nullptr;
    if (file.FieldReadBlockBegin()) {
        thumbnail = ZevThumbnail::Create(&manager, "");
        file.FieldReadNamedInt("Version", 100);
        const int format = file.FieldReadNamedInt("Format", 0);
        if (thumbnail && (format == ZevThumbnail::eRGB_24 || format == ZevThumbnail::eRGBA_32))
            thumbnail->SetFormat(static_cast<uint32_t>(format));
        const int size = file.FieldReadNamedInt("Size", 0);
        // Only the two square sizes have a byte count the file can back.
        const bool sized = size == ZevThumbnail::e64x64 || size == ZevThumbnail::e128x128;
        if (thumbnail && sized)
            thumbnail->SetImageSize(size);
        const bool raw = file.FieldReadNamedInt("ImageEncoding", 0) == 0;
        // Format and size are set before this point because the buffer and its byte count are
        // asked for next and have to fit them.
        if (thumbnail && sized && raw && thumbnail->GetImageData() && file.FieldReadBegin("ImageData")) {
            uint8_t* pixels = thumbnail->GetImageData();
            const int64_t bytes = thumbnail->GetImageByteCount();
            const int64_t present = file.FieldReadGetValueCount();
            // Bounded by both the buffer and the field. With 12288 bytes of room and 12000 values
            // present, the loop stops at 12000 and the last 288 bytes stay as they were; surplus
            // values are ignored.
            for (int64_t i = 0; i < bytes && i < present; ++i)
                pixels[i] = static_cast<uint8_t>(file.FieldReadInt());
            file.FieldReadEnd();
        }
        // A partly read thumbnail is destroyed here, so the caller gets either a usable object or
        // nullptr.
        if (thumbnail && (!sized || !raw)) {
            thumbnail->Destroy();
            thumbnail = nullptr;
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return thumbnail;
}

// With a null type it finds and opens the SceneInfo field itself and reads the kind from it. With
// a type given, the caller has already opened the block and closes it, so none of the begin and
// end calls for it are made here.
ZevDocumentInfo* Zev5ContentReader::ReadSceneInfo(ZevManagerInterface& manager, const char* type)
{
    const bool field = type == nullptr;
    if (field && !mFile.FieldReadBegin("SceneInfo"))
        return nullptr;
    ZevDocumentInfo* info = nullptr;
    if (!field || mFile.FieldReadBlockBegin()) {
        const char* kind = field ? mFile.FieldReadNamedString("Type", "") : type;
        // The comparison ignores case, so "userdata" is accepted as well; for other kinds the
        // result is nullptr.
        if (strcasecmp(kind, "UserData") == 0) {
            info = ZevDocumentInfo::Create(&manager, "");
            if (info) {
                if (ZevThumbnail* thumbnail = ReadThumbnail(manager))
                    info->SetSceneThumbnail(thumbnail);
                if (mFile.FieldReadBegin("MetaData")) {
                    if (mFile.FieldReadBlockBegin()) {
                        // Paired by index with the names below: texts[2] is the author and
                        // names[2] is "Author". A field that is missing sets its text to empty.
                        ZevString* const texts[] = {&info->mTitle,    &info->mSubject,  &info->mAuthor,
                                                    &info->mKeywords, &info->mRevision, &info->mComment};
                        const char* const names[] = {"Title", "Subject", "Author", "Keywords", "Revision", "Comment"};
                        for (int i = 0; i < 6; ++i)
                            *texts[i] = mFile.FieldReadNamedString(names[i], "");
                        mFile.FieldReadBlockEnd();
                    }
                    mFile.FieldReadEnd();
                }
            }
        }
        if (field)
            mFile.FieldReadBlockEnd();
    }
    if (field)
        mFile.FieldReadEnd();
    return info;
}

// Returns true once a section with a Summary field has been handled and false when none has one.
// The section is closed again on each path that opened it.
bool Zev5ContentReader::ReadSummary(ZevManagerInterface& manager, ZevDocumentInfo*& sceneInfo)
{
    // Goes from the last section to the first and stops at the first hit: with three sections and
    // summaries in 0 and 1, the order is 2, 1, and section 0 is not opened.
    for (int n = mFile.GetExtraSectionCount() - 1; n >= 0; --n) {
        if (!mFile.OpenExtraSection(n))
            continue;
        if (mFile.FieldGetInstanceCount("Summary") == 0) {
            mFile.CloseSection();
            continue;
        }
        // The last section holding a summary is the one that counts.
        if (mFile.FieldReadBegin("Summary")) {
            if (mFile.FieldReadBlockBegin()) {
                const int version = mFile.FieldReadNamedInt("Version", 100);
                if (mSettings) {
                    // A missing flag is written as false, which clears a value left in the
                    // settings by an earlier file.
                    mSettings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Template",
                                           mFile.FieldReadNamedBool("Template", false));
                    mSettings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Password_Enable",
                                           mFile.FieldReadNamedBool("PasswordProtection", false));
                }
                if (mFile.FieldReadBegin("ContentCount")) {
                    if (mFile.FieldReadBlockBegin()) {
                        for (const char* kind : {"Model", "Device", "Character", "Actor", "Constraint", "Media"}) {
                            // Each count goes to a setting named after its kind, such as
                            // "Import|AdvOptGrp|FileFormat|Zev|Model_Count". An absent kind is
                            // stored as 0.
                            const int count = mFile.FieldReadNamedInt(kind, 0);
                            if (mSettings)
                                mSettings->SetIntProp(
                                    (std::string("Import|AdvOptGrp|FileFormat|Zev|") + kind + "_Count").c_str(), count);
                        }
                        mFile.FieldReadBlockEnd();
                    }
                    mFile.FieldReadEnd();
                }
                // Scene information is read from version 101 up; a summary without a version
                // counts as 100, and the caller's object is then kept.
                if (version > 100) {
                    if (sceneInfo)
                        sceneInfo->Destroy();
                    // The old object was destroyed just above, so the caller's pointer must be
                    // overwritten even when the result is nullptr.
                    sceneInfo = ReadSceneInfo(manager, nullptr);
                }
                ReadTakeList();
                mFile.FieldReadBlockEnd();
            }
            mFile.FieldReadEnd();
        }
        mFile.CloseSection();
        return true;
    }
    return false;
}
