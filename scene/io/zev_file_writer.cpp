/*
 * Supplies the part of writing that formats share: settings, the export version, two checks on the
 * node tree and neutral answers for optional operations. Creating, writing and closing the output
 * are left to the derived class.
 */
#include "scene/io/zev_file_writer.h"

#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

ZevFileWriter::ZevFileWriter(ZevManager& manager, int id, ZevStatus& status)
    : mStatus(&status), mManager(&manager), mWriterId(id)
{
}

ZevFileWriter::~ZevFileWriter() = default;

bool ZevFileWriter::FileCreate(ZevStream*, void*)
{
    return false;
}

void ZevFileWriter::PluginWriteParameters(ZevObject&) {}

ZevNode* ZevFileWriter::FindRootNode(ZevScene& scene)
{
    ZevNode* node = scene.GetRootNode();
    // The root itself is not tested. With root, A and B in a single chain and only B flagged, B is
    // returned; if A has two children and no flag, the answer is null.
    while (node && node->GetChildCount() == 1) {
        node = node->GetChild(0);
        if (node->GetFlag0x8())
            return node;
    }
    return nullptr;
}

bool ZevFileWriter::CheckSpaceInNodeNames(ZevNode* node, ZevString& report)
{
    if (!node)
        return true;
    bool clean = true;
    const char* name = node->GetName();
    for (const char* c = name; *c; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\n') {
            report += "\n    ";
            report += name;
            clean = false;
            // One hit is enough, so a name such as "a b c" is reported once.
            break;
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i) {
        // The walk goes on after a hit, so the report covers the whole subtree rather than
        // stopping at the first bad name.
        if (!CheckSpaceInNodeNames(node->GetChild(i), report))
            clean = false;
    }
    return clean;
}

ZevIOSettings* ZevFileWriter::GetIOSettings()
{
    return mIOSettings;
}

void ZevFileWriter::SetIOSettings(ZevIOSettings* settings)
{
    mIOSettings = settings;
}

void ZevFileWriter::SetProgressHandler(ZevProgressReporter*) {}

bool ZevFileWriter::SupportsStreams() const
{
    return false;
}

bool ZevFileWriter::SetFileExportVersion(const ZevString& version)
{
    mFileExportVersion = version;
    return true;
}

bool ZevFileWriter::IsBuiltIn() const
{
    // Without a registry the answer is false.
    const ZevIOPluginRegistry* registry = mManager->GetIOPluginRegistry();
    return registry && registry->IsBuiltInWriter(mWriterId);
}
