/*
 * Loads real shared libraries into a manager, from a folder or one by one, and checks which
 * plug-ins remain. Two signs are compared: the names the manager gives out, and a ping event
 * through which connected plug-ins raise a counter. The load calls return true even when nothing
 * was loaded, so the tests rely on those signs and not on the result alone. Copies in a scratch
 * folder let one library appear under different file names.
 */
#include "scene/core/zev_manager.h"
#include "scene/core/zev_plugin.h"

#include "manager_test_support.h"
#include "test_plugins/extension_test_plugin.h"
#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The process-wide event type table keeps what it learns: let it learn the
// ping before any test counts blocks.
const int kPluginPingTypeId = PluginPingEvent::StaticTypeId();

std::vector<std::string> ManagerPluginNames(const ZevManager& manager)
{
    ZevArray<ZevPlugin*> plugins;
    std::vector<std::string> names;
    const int count = manager.GetPlugins(plugins);
    EXPECT_EQ(count, plugins.GetCount());
    for (ZevPlugin* plugin : plugins)
        names.push_back(plugin->GetDefinition().mName.Buffer());
    return names;
}

void CopyPluginLibrary(const char* library, const std::string& to)
{
    // Throws if the copy fails or the target already exists, so a target name can be used once per
    // folder.
    std::filesystem::copy_file(library, to);
}

int PingPlugins(ZevManager& manager)
{
    PluginPingEvent ping;
    EXPECT_EQ(ping.GetTypeId(), kPluginPingTypeId);
    int pings = 0;
    // The plug-ins count into this local through the pointer, so the result is right only because
    // the emission is over before the function returns.
    ping.mPings = &pings;
    EXPECT_TRUE(manager.EmitPluginsEvent(ping));
    return pings;
}

using ManagerPluginsTest = ManagerTest;

TEST_F(ManagerPluginsTest, FolderLoadTakesOnlyTheDefaultExtensionExactly)
{
    ScratchFolder folder;
    CopyPluginLibrary(ONE_PLUGIN_LIBRARY, folder.Sub("a.so"));
    // This library and the one behind c.txt can be loaded and would add "Working", so a match that
    // ignored case or extension would show up in the names below.
    CopyPluginLibrary(TWO_PLUGINS_LIBRARY, folder.Sub("b.SO"));
    CopyPluginLibrary(TWO_PLUGINS_LIBRARY, folder.Sub("c.txt"));
    CopyPluginLibrary(NO_ENTRY_LIBRARY, folder.Sub("d.so"));
    std::filesystem::create_directory(folder.Sub("e.so"));

    // The result stays true although d.so has no entry point and e.so is a folder; neither stops
    // a.so from loading.
    EXPECT_TRUE(manager->LoadPluginsDirectory(folder.Path().c_str(), nullptr));
    EXPECT_EQ(ManagerPluginNames(*manager), std::vector<std::string>{"OnePlugin"});
    ZevPlugin* plugin = manager->FindPlugin("OnePlugin", "1.0");
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->IsInitialized());
    EXPECT_EQ(plugin->GetContext().mManager, manager);
    EXPECT_NE(plugin->GetPluginSettings(), nullptr);
    EXPECT_EQ(PingPlugins(*manager), 1);

    // A named extension is compared as given.
    EXPECT_TRUE(manager->LoadPluginsDirectory(folder.Path().c_str(), "SO"));
    // The second load adds to the first. Only b.SO matches "SO", and a.so is not taken again, so
    // the pings go from 1 to 2.
    EXPECT_EQ(ManagerPluginNames(*manager), (std::vector<std::string>{"OnePlugin", "Working"}));
    EXPECT_EQ(PingPlugins(*manager), 2);

    EXPECT_TRUE(manager->UnloadAllPlugins());
    EXPECT_TRUE(ManagerPluginNames(*manager).empty());
    EXPECT_EQ(PingPlugins(*manager), 0);
}

TEST_F(ManagerPluginsTest, FolderWithoutPluginsLoadsWithNoPluginState)
{
    ScratchFolder folder;
    ScratchFolder::WriteFile(folder.Sub("notes.txt"), "x");
    EXPECT_TRUE(manager->LoadPluginsDirectory(folder.Path().c_str()));
    EXPECT_TRUE(manager->LoadPluginsDirectory(folder.Sub("missing").c_str()));
    EXPECT_TRUE(ManagerPluginNames(*manager).empty());
}

TEST_F(ManagerPluginsTest, OneFailingPluginIsDroppedTheOtherKept)
{
    // The library brings "Working" and "Refusing"; one that fails to initialize does not make the
    // load fail or take its neighbour along.
    EXPECT_TRUE(manager->LoadPlugin(TWO_PLUGINS_LIBRARY));
    EXPECT_EQ(ManagerPluginNames(*manager), std::vector<std::string>{"Working"});
    EXPECT_EQ(manager->FindPlugin("Refusing", "2.0"), nullptr);
    EXPECT_EQ(PingPlugins(*manager), 1);
}

TEST_F(ManagerPluginsTest, FileLoadNeedsAPathAndTheEntryPoint)
{
    EXPECT_TRUE(manager->LoadPlugin(NO_ENTRY_LIBRARY));
    // A bare name is never looked up in the loader's search folders.
    const std::string bare = std::filesystem::path(ONE_PLUGIN_LIBRARY).filename().string();
    EXPECT_TRUE(manager->LoadPlugin(bare.c_str()));
    EXPECT_TRUE(manager->LoadPlugin(nullptr));
    EXPECT_TRUE(ManagerPluginNames(*manager).empty());

    // The three calls without effect leave the manager able to load a good library afterwards.
    EXPECT_TRUE(manager->LoadPlugin(ONE_PLUGIN_LIBRARY));
    EXPECT_EQ(ManagerPluginNames(*manager), std::vector<std::string>{"OnePlugin"});
}

TEST_F(ManagerPluginsTest, FindPluginComparesNameAndVersionExactly)
{
    ScratchFolder folder;
    CopyPluginLibrary(ONE_PLUGIN_LIBRARY, folder.Sub("one.so"));
    ASSERT_TRUE(manager->LoadPlugin(folder.Sub("one.so").c_str()));
    ASSERT_TRUE(manager->LoadPlugin(TWO_PLUGINS_LIBRARY));
    EXPECT_EQ(ManagerPluginNames(*manager), (std::vector<std::string>{"OnePlugin", "Working"}));
    ZevPlugin* working = manager->FindPlugin("Working", "2.0");
    ASSERT_NE(working, nullptr);
    EXPECT_STREQ(working->GetDefinition().mVersion.Buffer(), "2.0");
    // Each lookup differs from a loaded plug-in in one point: the case of the name, a shortened
    // version, or another plug-in's version. A null name finds nothing.
    EXPECT_EQ(manager->FindPlugin("working", "2.0"), nullptr);
    EXPECT_EQ(manager->FindPlugin("Working", "2"), nullptr);
    EXPECT_EQ(manager->FindPlugin("OnePlugin", "2.0"), nullptr);
    EXPECT_EQ(manager->FindPlugin(nullptr, "2.0"), nullptr);
}

TEST_F(ManagerPluginsTest, DestroyingTheManagerUnloadsEveryLibrary)
{
    ASSERT_TRUE(manager->LoadPlugin(ONE_PLUGIN_LIBRARY));
    ASSERT_TRUE(manager->LoadPlugin(TWO_PLUGINS_LIBRARY));
    ASSERT_EQ(ManagerPluginNames(*manager).size(), 2u);
    // The fixture's tear-down destroys the manager and finds every block
    // the plug-ins and loaders took given back.
}

} // namespace
