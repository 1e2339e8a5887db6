/*
 * Follows plug-ins made inside the test program through their life: initializing, registering in a
 * container, loading through a loader, terminating and going away. CountingPlugin records which
 * hooks were called, and ListPluginLoader registers plug-ins it is handed, so no shared library is
 * needed. The loader is itself a container: Load registers the plug-ins, initializes them and
 * drops those that refuse, and Unload terminates the rest. Neither the container nor the test
 * loader owns its plug-ins, so the tests decide when they die.
 */
#include "scene/core/zev_object.h"
#include "scene/core/zev_plugin.h"
#include "scene/core/zev_plugin_loader.h"

#include "manager_test_support.h"

#include <gtest/gtest.h>

namespace {

// A plug-in made in the test program, counting the calls it receives.
class CountingPlugin : public ZevPlugin {
public:
    CountingPlugin(const char* name, bool initializes)
        : ZevPlugin(ZevPluginDefinition{name, "1"}, nullptr), mInitializes(initializes)
    {
    }
    // Counts the call even when it then refuses, so a test can tell a refusal from a call that
    // never came.
    bool SpecificInitialize() override
    {
        ++initializeCalls;
        return mInitializes;
    }
    bool SpecificTerminate() override
    {
        ++terminateCalls;
        return true;
    }
    // Only for plug-ins made with new; those on the stack or in a unique_ptr must not be destroyed
    // this way.
    void Destroy() override { delete this; }

    int initializeCalls = 0;
    int terminateCalls = 0;

private:
    bool mInitializes;
};

// A loader whose "libraries" are plug-ins the test hands it.
class ListPluginLoader : public ZevPluginLoader {
public:
    // Borrowed pointers: they must stay valid for as long as the loader may load or unload.
    std::vector<ZevPlugin*> toRegister;
    int unloads = 0;

protected:
    // An empty list counts as a failed load, which Load reports as eZevPluginsNone.
    bool SpecificLoad(ZevPluginContext& context) override
    {
        for (ZevPlugin* plugin : toRegister)
            context.mContainer->Register(*plugin);
        return !toRegister.empty();
    }
    // Walks the whole list although Load has already dropped the plug-ins that refused;
    // unregistering one that is not in the container does nothing.
    void SpecificUnload(ZevPluginContext& context) override
    {
        ++unloads;
        for (ZevPlugin* plugin : toRegister)
            context.mContainer->Unregister(*plugin);
    }
};

struct PluginTestPing : public ZevEvent<PluginTestPing> {
    static const char* EventName() { return "PluginTestPing"; }
};

// The process-wide event type table keeps what it learns: let it learn the
// ping before any test counts blocks.
const int kPluginTestPingTypeId = PluginTestPing::StaticTypeId();

// The next plug-in is found from the plug-in alone, without the container, which fits the rule
// that a plug-in is in one container at a time.
std::vector<std::string> PluginNamesOf(const ZevPluginContainer& container)
{
    std::vector<std::string> names;
    for (ZevPlugin* plugin = container.GetFirstPlugin(); plugin; plugin = ZevPluginContainer::GetNextPlugin(*plugin))
        names.push_back(plugin->GetDefinition().mName.Buffer());
    return names;
}

using PluginTest = ManagerTest;

TEST_F(PluginTest, InitializesOnceWithOneSettingsObjectAndTerminatesOnlyWhenInitialized)
{
    CountingPlugin plugin("p", true);
    // Terminating before initializing returns false and never reaches SpecificTerminate.
    EXPECT_FALSE(plugin.Terminate());
    EXPECT_EQ(plugin.terminateCalls, 0);

    ZevPluginContext context;
    context.mManager = manager;
    // Baseline for the settings object: two Initialize calls must add one object in all, and
    // Terminate must take it away again. The second call returns true without running
    // SpecificInitialize.
    const int objectsBefore = manager->GetObjectCount();
    EXPECT_TRUE(plugin.Initialize(context));
    EXPECT_TRUE(plugin.Initialize(context));
    EXPECT_EQ(plugin.initializeCalls, 1);
    EXPECT_EQ(manager->GetObjectCount(), objectsBefore + 1);
    ASSERT_NE(plugin.GetPluginSettings(), nullptr);
    EXPECT_STREQ(plugin.GetPluginSettings()->GetName(), "PluginSettings");
    EXPECT_EQ(plugin.GetContext().mManager, manager);

    EXPECT_TRUE(plugin.Terminate());
    EXPECT_EQ(plugin.terminateCalls, 1);
    EXPECT_EQ(plugin.GetPluginSettings(), nullptr);
    EXPECT_EQ(manager->GetObjectCount(), objectsBefore);
    EXPECT_FALSE(plugin.Terminate());
}

TEST_F(PluginTest, ContainerKeepsRegistrationOrderAndUnlinksWithoutOwning)
{
    // The plug-ins are declared outside the block so that they outlive the containers in it.
    CountingPlugin a("a", true);
    CountingPlugin b("b", true);
    CountingPlugin c("c", true);
    {
        ZevPluginContainer container;
        container.Register(a);
        container.Register(b);
        container.Register(c);
        EXPECT_EQ(PluginNamesOf(container), (std::vector<std::string>{"a", "b", "c"}));
        container.Unregister(b);
        container.Unregister(b); // not in the list any more: nothing
        EXPECT_EQ(PluginNamesOf(container), (std::vector<std::string>{"a", "c"}));

        ZevPluginContainer other;
        other.Unregister(a); // someone else's: nothing
        EXPECT_EQ(container.GetPluginCount(), 2);
        // Registering elsewhere needs no Unregister first: "a" leaves the old container, which
        // keeps only "c".
        other.Register(a); // moves
        EXPECT_EQ(PluginNamesOf(container), (std::vector<std::string>{"c"}));
        EXPECT_EQ(PluginNamesOf(other), (std::vector<std::string>{"a"}));
    }
    // Both containers are gone; the plug-ins live on, unlinked, and a new
    // container takes them.
    ZevPluginContainer again;
    // Registered in the reverse of their creation order, so the expected list shows that
    // registration decides.
    again.Register(c);
    again.Register(a);
    EXPECT_EQ(PluginNamesOf(again), (std::vector<std::string>{"c", "a"}));
}

TEST_F(PluginTest, LoadStatesAndFailedPluginsLeaveTheContainer)
{
    struct Case {
        std::vector<bool> initializes;
        ZevPluginLoadState state;
        std::vector<std::string> kept;
    };
    // The state compares how many plug-ins registered with how many initialized: 2 of 2 is all, 1
    // of 2 is some failed and keeps p0, 0 of 2 is all failed and leaves the container empty.
    const Case cases[] = {
        {{}, eZevPluginsNone, {}},
        {{true, true}, eZevPluginsAllInitialized, {"p0", "p1"}},
        {{true, false}, eZevPluginsSomeFailed, {"p0"}},
        {{false, false}, eZevPluginsAllFailed, {}},
    };
    for (const Case& item : cases) {
        // Declared before the loader so that the plug-ins are destroyed after it.
        std::vector<std::unique_ptr<CountingPlugin>> plugins;
        ListPluginLoader loader;
        for (size_t i = 0; i < item.initializes.size(); ++i) {
            plugins.push_back(std::make_unique<CountingPlugin>(("p" + std::to_string(i)).c_str(), item.initializes[i]));
            loader.toRegister.push_back(plugins.back().get());
        }
        ZevPluginContext context;
        context.mManager = manager;
        EXPECT_EQ(loader.Load(context), item.state);
        EXPECT_EQ(loader.GetLoadState(), item.state);
        EXPECT_EQ(PluginNamesOf(loader), item.kept);
        for (const auto& plugin : plugins) {
            // The loader's own emitter and the loader itself stand in for
            // the missing parts of the context.
            EXPECT_EQ(plugin->GetContext().mEmitter, &loader.GetEmitter());
            EXPECT_EQ(plugin->GetContext().mContainer, &loader);
        }

        // SpecificUnload runs once in every case, even when nothing was registered, but only
        // plug-ins that initialized are terminated: {true, false} gives 1 and 0 calls.
        loader.Unload();
        EXPECT_EQ(loader.GetLoadState(), eZevPluginsNone);
        EXPECT_EQ(loader.unloads, 1);
        for (size_t i = 0; i < plugins.size(); ++i)
            EXPECT_EQ(plugins[i]->terminateCalls, item.initializes[i] ? 1 : 0);
    }
}

TEST_F(PluginTest, PluginGoingAwayLeavesItsContainerAndTakesItsHandlers)
{
    ListPluginLoader loader;
    auto* plugin = new CountingPlugin("p", true);
    loader.toRegister.push_back(plugin);
    ZevPluginContext context;
    context.mManager = manager;
    ASSERT_EQ(loader.Load(context), eZevPluginsAllInitialized);

    using Ping = PluginTestPing;
    ASSERT_EQ(Ping().GetTypeId(), kPluginTestPingTypeId);
    int pings = 0;
    // The lambda captures nothing and gets the counter through the data pointer. The test never
    // frees the handler; it has to go with the plug-in.
    auto* handler = ZevCreateEventHandler<ZevCallbackEventHandler<Ping>>(
        [](void* data, const Ping&) { ++*static_cast<int*>(data); }, &pings);
    ASSERT_TRUE(plugin->AddEventHandler(handler));
    loader.GetEmitter().Emit(Ping());
    EXPECT_EQ(pings, 1);

    // The order matters: terminate while the plug-in is alive, then empty the borrowed list so
    // that a later SpecificUnload cannot touch freed memory, and only then delete.
    plugin->Terminate();
    loader.toRegister.clear();
    plugin->Destroy();
    EXPECT_EQ(loader.GetPluginCount(), 0);
    EXPECT_EQ(loader.GetEmitter().GetHandlerCount(), 0);
    // A handler left behind would raise the count to 2.
    loader.GetEmitter().Emit(Ping());
    EXPECT_EQ(pings, 1);
}

} // namespace
