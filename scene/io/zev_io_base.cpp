/*
 * Gives importers and exporters their common start: a stored file name, a cleared status, and a
 * format id looked up in the manager's plug-in registry.
 */
#include "scene/io/zev_io_base.h"

#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_plugin_registry.h"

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

// Answers -1 without a manager or registry. An unrecognised name falls back to the native reader's
// id, so the result does not tell whether detection matched.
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
    // Stays local, so a failed detection cannot leak a partial id.
    int id = -1;
    return registry->DetectWriterFileFormat(fileName, id) ? id : registry->GetNativeWriterFormat();
}
