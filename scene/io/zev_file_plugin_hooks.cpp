// The readers' and writers' calls into the manager's loaded extension
// plug-ins, visited in the manager's order, and the "PluginParameters"
// blocks that carry each plug-in's settings inside a file.

#include "scene/core/zev_field_file.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_plugin.h"
#include "scene/io/zev_file_reader.h"
#include "scene/io/zev_file_writer.h"
#include "scene/processing/zev_user_notification.h"

#include <cstdint>

namespace {

// Ties the detail line to its entry: ReadPluginParameters passes this id to both AddEntry and
// AddDetail, and the two must stay equal.
constexpr int kMissingPluginEntry = 7;

// Asks the manager afresh on each call and returns a list of its own. The range loops below keep
// that temporary list alive until they end; nothing here deletes the plug-ins.
ZevArray<ZevPlugin*> LoadedPluginsOf(const ZevManager& manager)
{
    ZevArray<ZevPlugin*> plugins;
    manager.GetPlugins(plugins);
    return plugins;
}

// The object a plug-in's parameters travel in: its name + " Parameters".
ZevObject* CreatePluginParametersObject(ZevManager& manager, const char* pluginName)
{
    // A plug-in named "Cloth" gets an object named "Cloth Parameters". Creation may yield null,
    // which both callers check, and each caller destroys the object itself.
    const ZevString name = ZevString(pluginName) + " Parameters";
    return ZevObject::Create(&manager, name.Buffer());
}

} // namespace

void ZevFileReader::PluginsReadBegin(ZevScene& scene)
{
    for (ZevPlugin* plugin : LoadedPluginsOf(*mManager))
        plugin->ReadBegin(scene);
}

void ZevFileReader::PluginsReadEnd(ZevScene& scene)
{
    // Ends run in the manager's order, as the begins do, not in reverse.
    for (ZevPlugin* plugin : LoadedPluginsOf(*mManager))
        plugin->ReadEnd(scene);
}

void ZevFileReader::ReadPluginParameters(const char* pluginName, const char* pluginVersion)
{
    // Null becomes an empty string, so neither the lookup nor the message below receives a null
    // pointer.
    const char* name = pluginName ? pluginName : "";
    const char* version = pluginVersion ? pluginVersion : "";
    if (ZevPlugin* plugin = mManager->FindPlugin(name, version)) {
        ZevObject* parameters = CreatePluginParametersObject(*mManager, name);
        if (!parameters)
            return;
        // The derived reader fills the object first and the plug-in reads it second; swapped, the
        // plug-in would see none of the file's values. The object is destroyed right after, so a
        // plug-in must copy what it wants to keep.
        PluginReadParameters(*parameters);
        plugin->ReadParameters(*parameters);
        parameters->Destroy();
        return;
    }
    ZevUserNotification* notification = mManager->GetUserNotification();
    if (!notification)
        return;
    notification->AddEntry(kMissingPluginEntry, "Missing ZEV Plug-in Extension",
                           "An ZEV extension plug-in used during the import process is missing.",
                           ZevNotificationEntry::eWarning);
    const ZevString detail = ZevString("The ZEV plug-in cannot locate ZEV plug-in extension ") + name + " version " +
                             version +
                             " that is associated with this file. The import process will continue without it, which "
                             "may cause unexpected results.";
    notification->AddDetail(kMissingPluginEntry, detail.Buffer());
}

void ZevFileWriter::PluginsWriteBegin(ZevScene& scene)
{
    for (ZevPlugin* plugin : LoadedPluginsOf(*mManager))
        plugin->WriteBegin(scene);
}

void ZevFileWriter::PluginsWriteEnd(ZevScene& scene)
{
    for (ZevPlugin* plugin : LoadedPluginsOf(*mManager))
        plugin->WriteEnd(scene);
}

void ZevFileWriter::WritePluginParameters(ZevFieldFile& file, bool writeId)
{
    for (ZevPlugin* plugin : LoadedPluginsOf(*mManager)) {
        const ZevPluginDefinition& definition = plugin->GetDefinition();
        ZevObject* parameters = CreatePluginParametersObject(*mManager, definition.mName.Buffer());
        // A failed creation skips this plug-in before its field is begun, so begins and ends in
        // the file stay paired.
        if (!parameters)
            continue;
        plugin->WriteParameters(*parameters);
        file.FieldWriteBegin("PluginParameters");
        if (writeId)
            file.FieldWriteInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(parameters)));
        // ReadPluginParameters finds the plug-in by this name and version, so both come from the
        // plug-in's own definition.
        file.FieldWriteString(definition.mName.Buffer());
        file.FieldWriteString(definition.mVersion.Buffer());
        file.FieldWriteBlockBegin();
        PluginWriteParameters(*parameters);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        parameters->Destroy();
    }
}
