// Media records on reading: videos and audio clips (with the files they
// embed), thumbnails (as records and as blocks inside other records),
// containers and animation curves.

#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/formats/zev7/zev7_shading_field_readers.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Looked up with true as the default, so a setting left alone still lets SettleMediaFileNames
// search for a clip's file when it is not where the record says.
constexpr const char* kZev7ExtractOption = "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData";

// The "ImageData" bytes of the current block (none without the field).
std::vector<uint8_t> Zev7ReadImageBytes(ZevStreamFieldFile& file)
{
    // Copied out of the field because ReadThumbnailContent closes it and goes on to read the
    // properties before it uses the pixels.
    std::vector<uint8_t> bytes;
    if (!file.FieldReadBegin("ImageData"))
        return bytes;
    int count = 0;
    const uint8_t* data = file.FieldReadArrayUChar(count);
    if (data && count > 0)
        bytes.assign(data, data + count);
    file.FieldReadEnd();
    return bytes;
}

// A custom size a file asks for is believed up to the largest standard
// image or the bytes it brings, whichever is more: a few bytes of file may
// not make gigabytes of zeros.
constexpr int64_t kZev7LargestStandardImage = 128 * 128 * 4;

bool Zev7CustomSizeIsCredible(const ZevThumbnail& thumbnail, size_t presentBytes)
{
    // Any format other than eRGBA_32 is counted at 3 bytes a pixel, so the caller has to set the
    // format before asking. The limit is 128 * 128 * 4 = 65536 bytes: a 100 x 100 RGBA image wants
    // 40000 and passes even without data, while 200 x 200 wants 160000 and passes only if the
    // record brings at least that many.
    const int64_t pixel = thumbnail.GetFormat() == ZevThumbnail::eRGBA_32 ? 4 : 3;
    const int64_t wanted = int64_t(thumbnail.CustomWidth.Get()) * int64_t(thumbnail.CustomHeight.Get()) * pixel;
    return wanted <= std::max<int64_t>(kZev7LargestStandardImage, static_cast<int64_t>(presentBytes));
}

// The image takes the bytes as far as they fit; the rest of it is zero.
void Zev7FillThumbnailImage(ZevThumbnail& thumbnail, const std::vector<uint8_t>& bytes)
{
    uint8_t* image = thumbnail.GetImageData();
    // The smaller of the two counts bounds both writes below, so neither runs past the buffer.
    // With a size of 16384, a record of 5000 bytes leaves the last 11384 at zero, and one of 20000
    // loses its last 3616.
    const int64_t size = std::min(thumbnail.GetImageByteCount(), thumbnail.GetAllocatedByteCount());
    if (!image || size <= 0)
        return;
    std::memset(image, 0, static_cast<size_t>(size));
    if (!bytes.empty())
        std::memcpy(image, bytes.data(), static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(bytes.size()), size)));
}

} // namespace

void Zev7FileReader::SettleMediaFileNames(ZevMediaClip& clip, ZevString absolute, ZevString relative)
{
    clip.SetOriginalFormat(true);
    // Set before the extraction is handed the two names, so the original file name stays the one
    // the record gave even if they come back changed.
    clip.SetOriginalFilename(absolute.Buffer());
    Zev7ExtractRecordContent(*mImpl->fieldFile, mIOSettings, absolute, relative);
    clip.SetFileName(absolute.Buffer());
    clip.SetRelativeFileName(relative.Buffer());
    // The search runs only when the name just set leads to no file. It goes by the relative name
    // and replaces the file name alone; an empty result leaves the clip as it is.
    if (Zev7OptionBool(mIOSettings, kZev7ExtractOption, true) && !ZevFileUtils::Exist(clip.GetFileName().Buffer())) {
        const ZevString found = Zev7FindFileBesideFieldFile(*mImpl->fieldFile, relative.Buffer());
        if (!found.IsEmpty())
            clip.SetFileName(found.Buffer());
    }
}

bool Zev7FileReader::ReadVideo(ZevVideo* video)
{
    if (!video)
        return false;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    ProgressStep(video->GetName());
    // The properties come first because the file name used below, and in the result, is taken from
    // them.
    ReadProperties(video);
    // A record of a video that refers to another carries its properties only.
    if (ZevVideo::Cast(video->GetPropertyTemplateObject()))
        return !video->GetFileName().IsEmpty();
    video->SetUseMipMap(file.FieldReadNamedBool("UseMipMap", false));
    // "Filename" repeats "Path"; the property is what counts.
    SettleMediaFileNames(*video, video->GetFileName(), ZevString(file.FieldReadNamedString("RelativeFilename", "")));
    return !video->GetFileName().IsEmpty();
}

bool Zev7FileReader::ReadAudio(ZevAudio* audio)
{
    if (!audio)
        return false;
    ProgressStep(audio->GetName());
    ReadProperties(audio);
    if (ZevAudio::Cast(audio->GetPropertyTemplateObject()))
        return !audio->GetFileName().IsEmpty();
    // Both names come from the clip's properties here, whereas ReadVideo takes the relative one
    // from a field of the record.
    SettleMediaFileNames(*audio, audio->GetFileName(), audio->GetRelativeFileName());
    return !audio->GetFileName().IsEmpty();
}

// The flag tells a block inside another record (true) from a thumbnail record (false). A block's
// absent fields count as 0 and its size is set regardless; a record's absent "Format" or "Size"
// leaves the object's own value alone.
bool Zev7FileReader::ReadThumbnailContent(ZevThumbnail* thumbnail, bool defaultsWhenAbsent)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("Version", 100);
    bool sized = defaultsWhenAbsent;
    int sizeCode = 0;
    bool rawPixels = true;
    if (defaultsWhenAbsent) {
        thumbnail->SetFormat(static_cast<uint32_t>(file.FieldReadNamedInt("Format", 0)));
        sizeCode = file.FieldReadNamedInt("Size", 0);
        // Any encoding but 0 keeps the size from being set below, so a block's new thumbnail that
        // still has size 0 is then dropped by ReadThumbnailBlock. Records do not consult this
        // field.
        rawPixels = file.FieldReadNamedInt("ImageEncoding", 0) == 0;
    } else {
        if (file.FieldReadBegin("Format")) {
            thumbnail->SetFormat(static_cast<uint32_t>(file.FieldReadInt()));
            file.FieldReadEnd();
        }
        if (file.FieldReadBegin("Size")) {
            sizeCode = file.FieldReadInt();
            sized = true;
            file.FieldReadEnd();
        }
    }
    const std::vector<uint8_t> bytes = Zev7ReadImageBytes(file);
    ProgressStep(thumbnail->GetName());
    const bool read = ReadProperties(thumbnail);
    // Sized only now, so that a custom size is the thumbnail's own.
    if (sized && rawPixels) {
        // Only the custom code is checked, using the format set above and the width and height the
        // properties brought. A size that is not believed becomes eNotSet.
        if (sizeCode == ZevThumbnail::eCustomSize && !Zev7CustomSizeIsCredible(*thumbnail, bytes.size()))
            sizeCode = ZevThumbnail::eNotSet;
        thumbnail->SetImageSize(sizeCode);
    }
    if (thumbnail->GetImageSize() != 0)
        Zev7FillThumbnailImage(*thumbnail, bytes);
    return read;
}

bool Zev7FileReader::ReadThumbnail(ZevThumbnail* thumbnail)
{
    if (!thumbnail)
        return false;
    const bool read = ReadThumbnailContent(thumbnail, false);
    return read && thumbnail->GetImageSize() != 0;
}

// Returns either a thumbnail with a nonzero size or null, never an empty one. The field is closed
// even when no thumbnail could be made, so the caller's place in the file is kept.
ZevThumbnail* Zev7FileReader::ReadThumbnailBlock()
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBegin("Thumbnail"))
        return nullptr;
    ZevThumbnail* thumbnail = ZevThumbnail::Create(mManager, "");
    if (thumbnail && file.FieldReadBlockBegin()) {
        ReadThumbnailContent(thumbnail, true);
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    if (thumbnail && thumbnail->GetImageSize() == 0) {
        thumbnail->Destroy();
        thumbnail = nullptr;
    }
    return thumbnail;
}

bool Zev7FileReader::ReadContainer(ZevContainer* container)
{
    if (!container)
        return false;
    mImpl->fieldFile->FieldReadNamedInt("Version", 100);
    ProgressStep(container->GetName());
    ReadProperties(container);
    // The result is that of the templates alone; what ReadProperties returns does not count.
    return ReadContainerTemplates(container);
}

bool Zev7FileReader::ReadAnimationCurve(ZevAnimCurve* curve)
{
    if (!curve)
        return false;
    ProgressStep(curve->GetName());
    const bool read = ReadProperties(curve);
    // The curve reads its own data straight from the field file, so this has to happen while the
    // record's block is open, and it is left out when the properties fail.
    if (read)
        curve->Retrieve(mImpl->fieldFile);
    return read;
}
