#include "scene/processing/zev_processor.h"

#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_log_msg.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Type = ZevBuiltInDataType;

// The "|"-separated URLs of a value, empty ones skipped.
ZevArray<ZevString*> SplitUrls(const ZevString& value)
{
    ZevArray<ZevString*> urls;
    const char* start = value.Buffer();
    while (*start) {
        const char* end = std::strchr(start, '|');
        const size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        if (length > 0) {
            void* storage = ZevMalloc(sizeof(ZevString));
            if (storage)
                urls.Add(new (storage) ZevString(start, length));
        }
        start += length + (end ? 1 : 0);
    }
    return urls;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

ZevManager* ManagerOf(const ZevObject& object) { return object.GetZevManager(); }

bool IsSystemLibraryDocument(const ZevObject* document)
{
    return document && document->GetClassId().Is(ZevLibrary::ClassId) &&
           static_cast<const ZevLibrary*>(document)->IsSystemLibrary();
}

} // namespace

// ---- base

bool ZevProcessor::WalkCollection(ZevObject* collection)
{
    if (!collection)
        return true;
    const ZevCriteria objects = ZevCriteria::ObjectType(ZevObject::ClassId);
    const int count = collection->GetRootProperty().GetSrcObjectCount(objects);
    for (int i = 0; i < count; ++i) {
        ZevObject* object = collection->GetRootProperty().GetSrcObject(objects, i);
        if (!object)
            break;
        HandleObject(object);
    }
    return true;
}

bool ZevProcessor::ApplyToCollection(ZevObject* collection)
{
    if (!BeginCollection(collection))
        return false;
    const bool walked = WalkCollection(collection);
    EndCollection(collection);
    return walked;
}

// ---- reference copy

void ZevProcessorXRefCopy::ConstructProperties(bool force)
{
    ZevProcessor::ConstructProperties(force);
    OutputDirectory = ZevInitClassProperty(*this, Type::KString, "OutputDirectory", force, ZevString());
    UpdateProperties = ZevInitClassProperty(*this, Type::Bool, "UpdateProperties", force, true);
    TrackUpdatedProperties = ZevInitClassProperty(*this, Type::Bool, "TrackUpdatedProperties", force, false);
    ForceCopy = ZevInitClassProperty(*this, Type::Bool, "ForceCopy", force, true);
    CopyFileTimes = ZevInitClassProperty(*this, Type::Bool, "CopyFileTimes", force, true);
}

void ZevProcessorXRefCopy::Construct(const ZevObject* cloneSource)
{
    ZevProcessor::Construct(cloneSource);
    mUnresolvedUrlCallback = nullptr;
}

void ZevProcessorXRefCopy::RevertTrackedProperties()
{
    for (auto& [owner, properties] : mTracked) {
        for (auto& [name, value] : properties) {
            ZevProperty property = owner->FindPropertyHierarchical(name.c_str());
            if (property.IsValid())
                property.Set(value);
        }
    }
}

void ZevProcessorXRefCopy::ReportFailedCopy(const ZevProperty& property, const ZevString& source,
                                            const ZevString& target)
{
    ZevLogMsg* message = ZevLogMsg::Create("ZevLogMsg:Error");
    if (!message)
        return;
    const ZevObject* owner = property.GetZevObject();
    message->SetValue(ZevLogMsg::kRawMessageKey,
                      "{object}.{property}: Unable to copy copy \"{source}\" to \"{dest}\".");
    message->SetValue("object", owner ? owner->GetName() : "");
    message->SetValue("property", property.GetHierarchicalName().Buffer());
    message->SetValue("source", source.Buffer());
    message->SetValue("dest", target.Buffer());
    // Without a manager nobody hears it.
    if (ZevManager* manager = GetZevManager())
        manager->EmitMessage(message);
    else
        message->Destroy();
}

bool ZevProcessorXRefCopy::BeginCollection(ZevObject* /*collection*/)
{
    const ZevString folder = OutputDirectory.Get();
    ZevPathUtils::CreateFolder(folder.Buffer());
    return ZevPathUtils::FolderExists(folder.Buffer());
}

bool ZevProcessorXRefCopy::HandleObject(ZevObject* object)
{
    if (!object)
        return true;
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (IsCopyCandidate(object, property))
            CopyPropertyFiles(property);
    }
    return true;
}

bool ZevProcessorXRefCopy::IsCopyCandidate(ZevObject* /*object*/, const ZevProperty& property)
{
    return property.GetPropertyDataType() == ZevGetBuiltInDataType(Type::XRefUrl) &&
           !property.Get<ZevString>().IsEmpty();
}

bool ZevProcessorXRefCopy::NeedsCopy(const char* target, const char* source)
{
    if (ForceCopy.Get() || !ZevFileUtils::Exist(target))
        return true;
    if (static_cast<int32_t>(ZevFileUtils::GetModificationTime(target)) !=
        static_cast<int32_t>(ZevFileUtils::GetModificationTime(source)))
        return true;
    return ZevFileUtils::Size(target) != ZevFileUtils::Size(source);
}

bool ZevProcessorXRefCopy::CopyFile(const ZevString& target, const ZevString& source)
{
    struct stat info;
    if (::lstat(source.Buffer(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int input = ::open(source.Buffer(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (input < 0)
        return false;
    ZevString temporary(target);
    temporary += ".copy-XXXXXX";
    const int output = mkstemp(temporary.Buffer());
    if (output < 0) {
        ::close(input);
        return false;
    }
    bool ok = true;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(input, block, sizeof(block));
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        if (!WriteAll(output, block, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    ok = ::fsync(output) == 0 && ok;
    ok = ::close(output) == 0 && ok;
    ::close(input);
    // rename replaces whatever stands at the target, a link included,
    // instead of writing through it.
    if (!ok || std::rename(temporary.Buffer(), target.Buffer()) != 0) {
        std::remove(temporary.Buffer());
        return false;
    }
    return true;
}

void ZevProcessorXRefCopy::CopyPropertyFiles(ZevProperty& property)
{
    if (!property.IsValid())
        return;
    ZevObject* owner = property.GetZevObject();
    ZevManager* manager = owner ? ManagerOf(*owner) : ManagerOf(*this);
    if (!manager)
        return;
    const ZevExternalRefResolver& resolver = manager->GetExternalRefResolver();
    const ZevString folder = OutputDirectory.Get();
    const ZevObject* document = owner ? owner->GetDocument() : nullptr;
    ZevArray<ZevString*> urls = SplitUrls(property.Get<ZevString>());
    ZevString updated;
    for (int i = 0; i < urls.GetCount(); ++i) {
        const ZevString& url = *urls[i];
        // Only the bare file name goes into the folder.
        ZevString name = ZevPathUtils::GetFileName(url.Buffer(), true);
        ZevString source;
        if (!name.IsEmpty() && name != ".." && resolver.ResolveUrl(url.Buffer(), document, source)) {
            const ZevString target = ZevPathUtils::Join(folder.Buffer(), name.Buffer(), true);
            if (target != source && NeedsCopy(target.Buffer(), source.Buffer())) {
                if (!CopyFile(target, source))
                    ReportFailedCopy(property, source, target);
                else if (CopyFileTimes.Get())
                    ZevFileUtils::SetModificationTime(target.Buffer(),
                                                      ZevFileUtils::GetModificationTime(source.Buffer()));
            }
        } else {
            name = ZevPathUtils::Normalize(url.Buffer());
            if (mUnresolvedUrlCallback)
                (*mUnresolvedUrlCallback)(name, property);
        }
        if (i > 0)
            updated += "|";
        updated += name;
    }
    ZevArrayDeleteAll(urls);
    if (!UpdateProperties.Get())
        return;
    if (TrackUpdatedProperties.Get() && owner)
        mTracked[owner].emplace(property.GetHierarchicalName().Buffer(), property.Get<ZevString>());
    property.Set(updated);
}

// ---- user library copy

void ZevProcessorXRefCopyUserLibrary::ConstructProperties(bool force)
{
    ZevProcessorXRefCopy::ConstructProperties(force);
    CopyAllAssets = ZevInitClassProperty(*this, Type::Bool, "CopyAllAssets", force, false);
    CopyExternalAssets = ZevInitClassProperty(*this, Type::Bool, "CopyExternalAssets", force, true);
    CopyAbsoluteUrlAssets = ZevInitClassProperty(*this, Type::Bool, "CopyAbsoluteUrlAssets", force, false);
}

bool ZevProcessorXRefCopyUserLibrary::IsCopyCandidate(ZevObject* object, const ZevProperty& property)
{
    if (!ZevProcessorXRefCopy::IsCopyCandidate(object, property))
        return false;
    if (CopyAllAssets.Get())
        return true;
    const ZevString value = property.Get<ZevString>();
    if (value.IsEmpty())
        return false;
    if (!ZevPathUtils::IsRelative(value.Buffer()))
        return CopyAbsoluteUrlAssets.Get();
    const ZevObject* document = object ? object->GetDocument() : nullptr;
    if (!CopyExternalAssets.Get()) {
        ZevExternalRefResolver fresh;
        ZevString path;
        return fresh.ResolveUrl(value.Buffer(), document, path);
    }
    return !IsSystemLibraryDocument(document);
}
