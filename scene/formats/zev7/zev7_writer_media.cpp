// Media records on writing: videos and audio clips (embedding the files
// they name when asked), thumbnails as records and as blocks inside other
// records, and containers with their template files.

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_class_families.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_record_writers.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_record_contents.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"
#include "scene/processing/zev_user_notification.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Writes video, audio, thumbnail and container content to the field file, copying in the files
// they name when the embed option is on. The member functions supply the write state, the options
// and the property writer, while free functions taking the file as an argument do much of the
// field work. Media names are made relative to the file and stored on the object before its
// properties go out. Embedding tries the absolute name first and the relative one second. A record
// whose header has been written is closed even if embedding fails.
constexpr const char* kZev7EmbedOption = "Export|AdvOptGrp|Zev|EMBEDDED";

// The image bytes a thumbnail holds, within what it has allocated.
int Zev7ThumbnailImageBytes(const ZevThumbnail& thumbnail)
{
    if (!thumbnail.GetImageData())
        return 0;
    // The stated size may exceed what was allocated, and the smaller of the two bounds every later
    // read. A stated 30000 bytes with 16384 allocated gives 16384.
    const int64_t bytes = std::min(thumbnail.GetImageByteCount(), thumbnail.GetAllocatedByteCount());
    // The array writer takes an int count, so a size above INT_MAX counts as no image instead of
    // being cut to a wrong number.
    return bytes > 0 && bytes <= INT_MAX ? static_cast<int>(bytes) : 0;
}

// Compares format, size and byte count before the bytes themselves. Two thumbnails without bytes
// are equal if the rest agrees, and memcmp is then not reached with null data.
bool Zev7SameThumbnailImage(const ZevThumbnail& a, const ZevThumbnail& b)
{
    const int bytes = Zev7ThumbnailImageBytes(a);
    return a.GetFormat() == b.GetFormat() && a.GetImageSize() == b.GetImageSize() &&
           bytes == Zev7ThumbnailImageBytes(b) &&
           (bytes == 0 || std::memcmp(a.GetImageData(), b.GetImageData(), static_cast<size_t>(bytes)) == 0);
}

// "Format", "Size", "ImageEncoding" and "ImageData" (left out without
// bytes unless always is set).
void Zev7WriteThumbnailImageFields(ZevStreamFieldFile& file, const ZevThumbnail& thumbnail, bool always,
                                   bool bytesAsInts)
{
    file.FieldWriteNamedInt("Format", static_cast<int>(thumbnail.GetFormat()));
    file.FieldWriteNamedInt("Size", thumbnail.GetImageSize());
    file.FieldWriteNamedInt("ImageEncoding", 0);
    const int bytes = Zev7ThumbnailImageBytes(thumbnail);
    // Format, size and encoding are already out by now; only the data field is optional.
    if (bytes == 0 && !always)
        return;
    file.FieldWriteBegin("ImageData");
    // Either each byte becomes an integer value of its own, 0 to 255 since the data is unsigned,
    // or all bytes go out as one array.
    if (bytesAsInts) {
        const unsigned char* image = thumbnail.GetImageData();
        for (int i = 0; i < bytes; ++i)
            file.FieldWriteInt(image[i]);
    } else {
        file.FieldWriteArrayUChar(bytes, thumbnail.GetImageData());
    }
    file.FieldWriteEnd();
}

} // namespace

// A null or empty path is simply no file. Directories and other special entries are refused as
// well, so callers can pass any name they have.
bool Zev7IsRegularFile(const char* path)
{
    ZevFileStatus status;
    return path && path[0] && ZevFileUtils::GetFileStatus(status, path) && S_ISREG(status.mode);
}

bool Zev7WriteEmbeddedMediaContent(ZevStreamFieldFile& file, ZevManager& manager, const char* absoluteFileName,
                                   const char* relativeFileName)
{
    // Both strings are kept as locals because found points into one of their buffers until the
    // file has been embedded.
    const ZevString absolute(absoluteFileName ? absoluteFileName : "");
    // The relative name is resolved through the field file; an empty one stays empty and then
    // fails the file test.
    const ZevString relative(relativeFileName && relativeFileName[0] ? file.GetFullFilePath(relativeFileName) : "");
    const char* found = Zev7IsRegularFile(absolute.Buffer())   ? absolute.Buffer()
                        : Zev7IsRegularFile(relative.Buffer()) ? relative.Buffer()
                                                               : nullptr;
    // When neither name leads to a file, no "Content" field is started. The absolute name is
    // reported if there is someone to notify, and the caller gets false.
    if (!found) {
        if (ZevUserNotification* notification = manager.GetUserNotification())
            notification->AddDetail(ZevUserNotification::eEmbedMediaNotFound, absolute.Buffer());
        return false;
    }
    file.FieldWriteBegin("Content");
    file.FieldWriteEmbeddedFile(found, nullptr);
    file.FieldWriteEnd();
    return true;
}

// Writes the start of a video record and returns the relative name, so that the caller can write
// and embed with the same one.
ZevString Zev7WriteVideoHead(ZevStreamFieldFile& file, ZevVideo& video, const ZevString& absoluteFileName,
                             const Zev7RecordPropertiesWriter& properties)
{
    file.FieldWriteNamedString("Type", video.GetTypeName());
    const ZevString relative(absoluteFileName.IsEmpty() ? "" : file.GetRelativeFilePath(absoluteFileName.Buffer()));
    // The names are set before the properties are written, so a property writer that reads them
    // from the video finds the ones used for this file.
    video.SetFileName(absoluteFileName.Buffer());
    video.SetRelativeFileName(relative.Buffer());
    properties(&video);
    file.FieldWriteNamedInt("UseMipMap", video.GetUseMipMap() ? 1 : 0);
    return relative;
}

bool Zev7FileWriter::WriteEmbeddedMedia(const char* absoluteFileName, const char* relativeFileName)
{
    return Zev7WriteEmbeddedMediaContent(*mState->fieldFile, *mManager, absoluteFileName, relativeFileName);
}

// Writes only the content; the header and the block are opened and closed by WriteVideos. The
// result is false for a null video or when embedding was asked for and no file was found.
bool Zev7FileWriter::WriteVideo(ZevVideo* video, const char* absoluteFileName, bool embed)
{
    if (!video)
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    // The referenced video carries the rest.
    if (video->GetPropertyTemplateObject()) {
        WriteObjectPropertiesReportingProgress(video);
        return true;
    }
    const ZevString absolute(absoluteFileName ? absoluteFileName : "");
    const ZevString relative = Zev7WriteVideoHead(
        file, *video, absolute, [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    file.FieldWriteNamedString("Filename", absolute.Buffer());
    file.FieldWriteNamedString("RelativeFilename", relative.Buffer());
    return !embed || WriteEmbeddedMedia(absolute.Buffer(), relative.Buffer());
}

bool Zev7FileWriter::WriteVideos(ZevDocument* document)
{
    if (!document)
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    // Read once for all the videos, and off when the option is not set.
    const bool embedding = Zev7OptionBool(mIOSettings, kZev7EmbedOption, false);
    Zev7CollectedObjectList list;
    Zev7CollectObjectsOfClass(ZevVideo::ClassId, document, list);
    for (const Zev7CollectedObject& entry : list) {
        // Tested before the next header, so cancelling never leaves a record open.
        if (mState->cancelled)
            break;
        ZevVideo* video = ZevVideo::Cast(entry.object);
        // Nothing has been opened when the header is refused, so moving on to the next video is
        // enough.
        if (!video || !WriteObjectHeader(video, "Video"))
            continue;
        file.FieldWriteBlockBegin();
        const ZevString absolute = ZevWrittenMediaFileName(video->GetFileName().Buffer());
        // Image sequences are not embedded, since their name does not stand for one single file.
        // The block is closed below whatever this call returns.
        WriteVideo(video, absolute.Buffer(), embedding && !video->GetImageSequence());
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    return true;
}

// Expects the field to be open already, by WriteObjectHeader or FieldWriteBegin, and closes it at
// the end together with the block.
void Zev7WriteThumbnailContent(ZevStreamFieldFile& file, ZevThumbnail& thumbnail, const Zev7ThumbnailForm& form,
                               const Zev7RecordPropertiesWriter& properties)
{
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    const ZevThumbnail* other =
        form.leftToReference ? ZevThumbnail::Cast(thumbnail.GetPropertyTemplateObject()) : nullptr;
    // The image fields are left out only when the referenced thumbnail holds exactly the same
    // image. Without a reference, or when the form does not ask for this, they are always written.
    if (!other || !Zev7SameThumbnailImage(thumbnail, *other))
        Zev7WriteThumbnailImageFields(file, thumbnail, form.alwaysImage, form.bytesAsInts);
    properties(&thumbnail);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

bool Zev7FileWriter::WriteThumbnail(ZevThumbnail* thumbnail)
{
    // The size is tested before the header is written, because the header opens a record that only
    // Zev7WriteThumbnailContent closes.
    if (!thumbnail || thumbnail->GetImageSize() == 0 || !WriteObjectHeader(thumbnail, "Thumbnail"))
        return false;
    Zev7WriteThumbnailContent(*mState->fieldFile, *thumbnail, Zev7ThumbnailForm{true, false, false},
                              [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    return true;
}

bool Zev7FileWriter::WriteThumbnailBlock(ZevThumbnail* thumbnail)
{
    // A missing or empty thumbnail is a success here, unlike in WriteThumbnail: the block is an
    // optional part of another record.
    if (!thumbnail || thumbnail->GetImageSize() == 0)
        return true;
    // Takes the place of the object header and opens the field that Zev7WriteThumbnailContent will
    // close.
    mState->fieldFile->FieldWriteBegin("Thumbnail");
    Zev7WriteThumbnailContent(*mState->fieldFile, *thumbnail, Zev7ThumbnailForm{false, true, false},
                              [this](ZevObject* object) { WriteObjectPropertiesReportingProgress(object); });
    return true;
}

bool Zev7FileWriter::WriteAudio(ZevAudio* audio)
{
    if (!audio || !WriteObjectHeader(audio, "Audio"))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    const ZevString absolute = audio->GetFileName();
    const ZevString relative(absolute.IsEmpty() ? "" : file.GetRelativeFilePath(absolute.Buffer()));
    // Has to come before the properties, which are written from the audio object itself.
    audio->SetRelativeFileName(relative.Buffer());
    WriteObjectPropertiesReportingProgress(audio);
    bool result = true;
    if (Zev7OptionBool(mIOSettings, kZev7EmbedOption, false))
        result = WriteEmbeddedMedia(absolute.Buffer(), relative.Buffer());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return result;
}

// A null container gives false. The options are read here because the record function receives
// only the final embed choice.
bool Zev7FileWriter::WriteContainer(ZevContainer* container)
{
    return container && Zev7WriteContainerRecord(*this, *mState->fieldFile, *container,
                                                 Zev7OptionBool(mIOSettings, kZev7EmbedOption, false));
}

// Writes one "Content" field for the container's own template and one for each template it
// extends, in that order. With two extended templates there are three fields, and an unreadable
// one still takes its place.
void Zev7WriteContainerTemplateFields(ZevStreamFieldFile& file, ZevContainer& container)
{
    // A template file that cannot be read leaves its field empty.
    const auto embedTemplate = [&file](const char* path) {
        file.FieldWriteBegin("Content");
        if (Zev7IsRegularFile(path))
            file.FieldWriteEmbeddedFile(path, path);
        file.FieldWriteEnd();
    };
    // Held in a local so that the buffer stays valid while the lambda uses it.
    const ZevString templatePath = container.TemplatePath.Get();
    embedTemplate(templatePath.Buffer());
    if (const ZevContainerTemplate* containerTemplate = container.GetTemplate())
        for (int i = 0; i < containerTemplate->GetExtendsCount(); ++i)
            embedTemplate(containerTemplate->GetExtendsPath(i));
}
