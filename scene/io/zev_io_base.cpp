#include "scene/io/zev_io_base.h"

#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"

void ZevIOBase::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    SetObjectFlags(eZevObjectSavable, false);
}

bool ZevIOBase::Initialize(const char* fileName, int, ZevIOSettings*)
{
    mFileName = fileName ? fileName : "";
    mStatus.Clear();
    return true;
}

ZevString ZevIOBase::GetFileName()
{
    return mFileName;
}

namespace {

const ZevIOPluginRegistry* RegistryOfIOBase(const ZevIOBase& io)
{
    const ZevManager* manager = io.GetZevManager();
    return manager ? manager->GetIOPluginRegistry() : nullptr;
}

} // namespace

int ZevIOBase::DetectReaderFileFormat(const char* fileName)
{
    const ZevIOPluginRegistry* registry = RegistryOfIOBase(*this);
    if (!registry)
        return -1;
    int id = -1;
    return registry->DetectReaderFileFormat(fileName, id) ? id : registry->GetNativeReaderFormat();
}

int ZevIOBase::DetectWriterFileFormat(const char* fileName)
{
    const ZevIOPluginRegistry* registry = RegistryOfIOBase(*this);
    if (!registry)
        return -1;
    int id = -1;
    return registry->DetectWriterFileFormat(fileName, id) ? id : registry->GetNativeWriterFormat();
}

void ZevIOBase::AttachSettings(ZevIOSettings*& current, bool& external, ZevIOSettings* settings, bool release)
{
    if (settings) {
        if (current && !external)
            current->Destroy();
        current = settings;
        external = true;
        return;
    }
    if (current && external)
        current = nullptr;
    if (current && release) {
        current->Destroy();
        current = nullptr;
        return;
    }
    if (!release && !current) {
        current = ZevIOSettings::Create(GetManagerInterface(), "IOSRoot");
        external = false;
    }
}
