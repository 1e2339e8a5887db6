// Embedded files on reading: the "Embedding" section (each "File" written
// into the media folder, its consumers' URLs pointed at it) and the
// template files a "Container" record carries. Names from the file stay
// inside the media folder: a name that would leave it, or pass a link on
// the way, writes nothing.

#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_binary_data.h"
#include "scene/formats/zev7/zev7_container_templates.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kZev7EmbeddingExtractOption = "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData";
constexpr const char* kZev7NoMediaFolderMessage = "Unable to create .fbm folder to extract embedded files";

// The "|"-separated parts of a property's URL list with the index-th
// replaced; false when the list has no such part.
bool Zev7ReplaceUrlPart(const std::string& urls, int index, const char* replacement, std::string& result)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar = urls.find('|'); bar != std::string::npos; bar = urls.find('|', start)) {
        parts.push_back(urls.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(urls.substr(start));
    if (index < 0 || static_cast<size_t>(index) >= parts.size())
        return false;
    parts[static_cast<size_t>(index)] = replacement;
    result.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '|';
        result += parts[i];
    }
    return true;
}

} // namespace

bool Zev7FileReader::ReadEmbedding()
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!Zev7OptionBool(mIOSettings, kZev7EmbeddingExtractOption, true) || !file.FieldReadBegin("Embedding"))
        return true;
    // Only errors of this section count: a data error of an earlier object
    // let the read go on and must not stop the extraction.
    const ZevStatus earlier = *mStatus;
    mStatus->Clear();
    if (file.FieldReadBlockBegin()) {
        ZevString mediaFolder;
        const int files = file.FieldGetInstanceCount("File");
        for (int i = 0; i < files && !mStatus->IsError(); ++i) {
            if (!file.FieldReadBegin("File"))
                break;
            if (mediaFolder.IsEmpty()) {
                const char* folder = Zev7EmbeddingMediaFolder(file, mIOSettings);
                if (!folder) {
                    file.FieldReadEnd();
                    mStatus->SetCode(ZevStatus::kUnknownError, "%s", kZev7NoMediaFolderMessage);
                    break;
                }
                mediaFolder = folder;
            }
            if (file.FieldReadBlockBegin()) {
                ReadEmbeddedFile(mediaFolder.Buffer());
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    if (mStatus->IsError())
        return false;
    *mStatus = earlier;
    return true;
}

void Zev7FileReader::ReadEmbeddedFile(const char* mediaFolder)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    const ZevString storedName(file.FieldReadNamedString("Filename", ""));
    if (!Zev7FileSink::IsNameInsideFolder(storedName.Buffer())) {
        // Nothing is written and no URL is pointed at it.
        Zev7ReportRefusedEmbeddedName(*mManager, storedName.Buffer());
        return;
    }
    if (file.FieldReadBegin("Content")) {
        Zev7FileSink sink(mediaFolder, storedName.Buffer());
        if (ReadBinaryData(sink)) {
            if (!sink.Close())
                mStatus->SetCode(ZevStatus::kUnknownError, "Error decoding binary data chunk. Cannot write data.");
        } else {
            // The target keeps what it held; only this read's copy goes.
            // The decoder's own error, if any, ends the section.
            sink.Discard();
        }
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Consumers")) {
        if (file.FieldReadBlockBegin()) {
            ReadEmbeddedFileConsumers(storedName.Buffer());
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
}

void Zev7FileReader::ReadEmbeddedFileConsumers(const char* storedName)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    const int consumers = file.FieldGetInstanceCount("Consumer");
    for (int i = 0; i < consumers; ++i) {
        if (!file.FieldReadBegin("Consumer"))
            break;
        const int64_t id = file.FieldReadInt64();
        const std::string propertyName = file.FieldReadString();
        const int index = file.FieldReadInt();
        file.FieldReadEnd();
        ZevObject* object = FindObject(id);
        if (!object)
            continue;
        ZevProperty property = object->FindPropertyHierarchical(propertyName.c_str(), true);
        if (!property.IsValid() || ZevExternalRefResolver::GetUrl(property, index) == ZevString(storedName))
            continue;
        std::string rebuilt;
        if (Zev7ReplaceUrlPart(property.Get<ZevString>().Buffer(), index, storedName, rebuilt))
            property.Set(ZevString(rebuilt.c_str()));
    }
}

bool Zev7FileReader::ReadContainerTemplates(ZevContainer* container)
{
    ZevString templatePath;
    return Zev7ReadContainerTemplateFields(*mImpl->fieldFile, mIOSettings, *mManager, *container, templatePath);
}
