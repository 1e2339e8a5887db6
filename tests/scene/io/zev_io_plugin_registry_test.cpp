/*
 * Checks how ZevIOPluginRegistry turns info callbacks into numbered formats and finds them again
 * by file name, extension or description. Registration returns the first id and the number of
 * formats through reference arguments, and CreateReader passes such an id on to the create
 * callback registered for it. The create callbacks here make no reader; they log their arguments
 * in the shared gRegistryCalls, which is emptied before a test relies on it. The fixture's tests
 * use a registry of their own, while the last test has a manager make one through hooks.
 */
#include "scene/io/zev_io_plugin_registry.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_registered_class.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In-process plug-ins: the registry sees only their callbacks.
struct RegistryCallLog {
    // subFormats and ids grow together, one entry each per create call, so equal positions
    // describe the same call.
    std::vector<int> subFormats;
    std::vector<int> ids;
    std::vector<std::string> filled;
};
// Global because the callbacks are plain function pointers and are given no object to log into.
RegistryCallLog gRegistryCalls;

const char* const kThreeFormatExtensions[] = {"fa", "fb", "fc", nullptr};
const char* const kThreeFormatDescriptions[] = {"Format A", "Format B", "Format C", nullptr};
// Returns whole lists whatever the index is; the registry derives one format from each entry. The
// null for other queries, the native flag among them, means no.
void* ThreeFormatInfo(int query, int)
{
    if (query == eZevIOInfoExtensions)
        return const_cast<char**>(kThreeFormatExtensions);
    if (query == eZevIOInfoDescriptions)
        return const_cast<char**>(kThreeFormatDescriptions);
    return nullptr;
}

ZevFileReader* RecordingReaderCreate(ZevManager&, ZevImporter&, int subFormat, int id)
{
    gRegistryCalls.subFormats.push_back(subFormat);
    gRegistryCalls.ids.push_back(id);
    return nullptr;
}

// Adds 100 to tell its calls from those of RecordingReaderCreate: sub-format 1 is logged as 101
// here and as 1 there.
ZevFileReader* SecondReaderCreate(ZevManager&, ZevImporter&, int subFormat, int id)
{
    gRegistryCalls.subFormats.push_back(100 + subFormat);
    gRegistryCalls.ids.push_back(id);
    return nullptr;
}

// One format per registration, its extension picked by a counter so that
// fifteen registrations give fifteen different entries.
const char* gSingleExtension[2] = {"s0", nullptr};
const char* gSingleDescription[2] = {"Single", nullptr};
// Hands out an array whose first entry the caller changes between registrations, so one callback
// can stand for many plug-ins.
void* SingleFormatInfo(int query, int)
{
    if (query == eZevIOInfoExtensions)
        return gSingleExtension;
    if (query == eZevIOInfoDescriptions)
        return gSingleDescription;
    return nullptr;
}

const char* const kZevExtensions[] = {"zev", "obj", nullptr};
const char* const kZevDescriptions[] = {"ZEV (*.zev)", "OBJ (*.obj)", nullptr};
const bool kRegistryNativeFlag = true;
// Here the index matters: only format 0, zev, has a native flag, and obj gets null.
void* ZevLikeInfo(int query, int formatIndex)
{
    if (query == eZevIOInfoExtensions)
        return const_cast<char**>(kZevExtensions);
    if (query == eZevIOInfoDescriptions)
        return const_cast<char**>(kZevDescriptions);
    if (query == eZevIOInfoIsNativeZev && formatIndex == 0)
        return const_cast<bool*>(&kRegistryNativeFlag);
    return nullptr;
}

const char* const kNoExtensions[] = {nullptr};
// A list that ends at once, for a plug-in that offers no formats.
void* EmptyInfo(int, int) { return const_cast<char**>(kNoExtensions); }

void RecordFill(ZevIOSettings&) { gRegistryCalls.filled.push_back("fill"); }

// Adds its option below the FileFormat group, so that group must already exist when the callback
// runs. The default is passed by address from a local, so AddOption has to take the 42 before this
// function returns.
void DeclarePluginOption(ZevIOSettings& settings)
{
    gRegistryCalls.filled.push_back("declare");
    const int value = 42;
    settings.AddOption(settings.GetProperty("Import|AdvOptGrp|FileFormat"), "PluginOption",
                       ZevManager::GetDataTypeFromName("Integer"), "Plug-in option", &value);
}

class IOPluginRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRegistryCalls = {};
        manager = ZevManager::Create();
        ASSERT_NE(manager, nullptr);
        // CreateReader needs an importer to refer to; the callbacks here ignore it.
        importer = ZevNewObject<ZevImporter>(manager, "importer", nullptr);
    }
    void TearDown() override
    {
        // Destroyed before the manager it was made in.
        importer->Destroy();
        manager->Destroy();
    }

    ZevManager* manager = nullptr;
    ZevImporter* importer = nullptr;
    ZevIOPluginRegistry registry;
};

// Registers zev as id 0 and obj as id 1, then looks them up by names that differ in case, dots and
// folders.
TEST_F(IOPluginRegistryTest, ExtensionsMatchIgnoringCaseAndOnlyAfterTheLastDot)
{
    int first = 0, count = 0;
    registry.RegisterReader(&RecordingReaderCreate, &ZevLikeInfo, first, count, nullptr, false);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(count, 2);
    EXPECT_TRUE(registry.IsNativeZevReader(0));
    EXPECT_FALSE(registry.IsNativeZevReader(1));
    // An id past the end is answered with false, not treated as an error.
    EXPECT_FALSE(registry.IsNativeZevReader(2));
    EXPECT_FALSE(registry.IsBuiltInReader(0));

    for (const char* name : {"scene.ZEV", "scene.zev", "scene.Zev", "dir.v2/scene.zev"}) {
        SCOPED_TRACE(name);
        // 7 is no registered id, so it shows whether the call wrote anything.
        int id = 7;
        EXPECT_TRUE(registry.DetectReaderFileFormat(name, id));
        EXPECT_EQ(id, 0);
    }
    int id = 7;
    // The two kinds of failure differ in what they do to id. Without a dot it keeps its 7. In
    // folder.old/model the last dot belongs to the folder, nothing matches what follows it, and id
    // becomes -1. Only the return value tells a caller whether id can be used.
    EXPECT_FALSE(registry.DetectReaderFileFormat("scene", id));
    EXPECT_EQ(id, 7);
    EXPECT_FALSE(registry.DetectReaderFileFormat(nullptr, id));
    EXPECT_FALSE(registry.DetectReaderFileFormat("folder.old/model", id));
    EXPECT_EQ(id, -1);
    // Readers and writers are looked up separately: zev is registered for reading only.
    EXPECT_FALSE(registry.DetectWriterFileFormat("scene.zev", id));

    EXPECT_EQ(registry.FindReaderIdByDescription("obj (*.OBJ)"), 1);
    EXPECT_EQ(registry.FindReaderIdByDescription("nothing"), -1);
    EXPECT_STREQ(registry.GetReaderFormatExtension(1), "obj");
    EXPECT_EQ(registry.GetReaderFormatExtension(2), nullptr);
    EXPECT_EQ(registry.GetReaderFormatDescription(-1), nullptr);
}

TEST_F(IOPluginRegistryTest, EmptyListsRegisterNothing)
{
    // Both start at 5, so the -1 and 0 below must have been written by the call.
    int first = 5, count = 5;
    registry.RegisterReader(&RecordingReaderCreate, &EmptyInfo, first, count, nullptr, false);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(registry.GetReaderFormatCount(), 0);
    EXPECT_EQ(registry.CreateReader(*manager, *importer, -1), nullptr);
    EXPECT_EQ(registry.CreateReader(*manager, *importer, 0), nullptr);
    EXPECT_EQ(registry.GetNativeReaderFormat(), -1);
    EXPECT_EQ(registry.GetNativeWriterFormat(), -1);
}

TEST_F(IOPluginRegistryTest, ReplacingKeepsTheSlotAndDropsTheOldCallback)
{
    int first = 0, count = 0;
    registry.RegisterReader(&RecordingReaderCreate, &ZevLikeInfo, first, count, nullptr, false);
    // The last argument asks for replacement. The extensions are the same, so the formats keep ids
    // 0 and 1 and the count stays at 2.
    registry.RegisterReader(&SecondReaderCreate, &ZevLikeInfo, first, count, nullptr, true);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(registry.GetReaderFormatCount(), 2);
    EXPECT_EQ(registry.FindReaderIdByExtension("OBJ"), 1);
    registry.CreateReader(*manager, *importer, 1);
    ASSERT_EQ(gRegistryCalls.ids.size(), 1u);
    EXPECT_EQ(gRegistryCalls.ids[0], 1);
    // The new callback, told the format's own index in its plug-in.
    EXPECT_EQ(gRegistryCalls.subFormats[0], 101);

    // Without replacing, both exist and lookups find the earlier one.
    registry.RegisterReader(&SecondReaderCreate, &ZevLikeInfo, first, count, nullptr, false);
    // Two formats were there already, so the new pair gets ids 2 and 3 and the total becomes 4.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(registry.GetReaderFormatCount(), 4);
    EXPECT_EQ(registry.FindReaderIdByExtension("obj"), 1);
}

TEST_F(IOPluginRegistryTest, APluginAfterFifteenEntriesGetsConsecutiveIdsAndSubFormats)
{
    std::vector<std::string> extensions;
    // All strings are made before any pointer to them is taken, since a growing vector could move
    // them and leave gSingleExtension dangling.
    for (int i = 0; i < 15; ++i)
        extensions.push_back("s" + std::to_string(i));
    for (const std::string& extension : extensions) {
        gSingleExtension[0] = extension.c_str();
        int first = 0, count = 0;
        registry.RegisterReader(&RecordingReaderCreate, &SingleFormatInfo, first, count, &RecordFill, false);
        ASSERT_EQ(count, 1);
    }
    int first = 0, count = 0;
    registry.RegisterReader(&RecordingReaderCreate, &ThreeFormatInfo, first, count, &RecordFill, false);
    EXPECT_EQ(first, 15);
    EXPECT_EQ(count, 3);
    // Ids 15, 16 and 17 should reach the callback as sub-formats 0, 1 and 2, the id less the
    // plug-in's first id. No reader was created earlier, so the log holds just these three calls.
    for (int id = 15; id < 18; ++id)
        registry.CreateReader(*manager, *importer, id);
    EXPECT_EQ(gRegistryCalls.subFormats, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(gRegistryCalls.ids, (std::vector<int>{15, 16, 17}));
    EXPECT_EQ(registry.FindReaderIdByExtension("FC"), 17);
    EXPECT_EQ(registry.CreateReader(*manager, *importer, 18), nullptr);
    // The pointer still leads into the last string of extensions, which dies with this test. It
    // goes back to a literal because a later test registers SingleFormatInfo again.
    gSingleExtension[0] = "s0";
}

using IOPluginLibraryTest = IOPluginRegistryTest;

TEST_F(IOPluginLibraryTest, RegistersTheEntryPointsOfALibrary)
{
    int first = 0, count = 0;
    registry.RegisterReader(&RecordingReaderCreate, &ZevLikeInfo, first, count, nullptr, false);
    // The two formats above hold ids 0 and 1, so the library's three become 2, 3 and 4. The native
    // flag is then asked for by these ids, and only the library's first format has it.
    registry.RegisterReaderFromLibrary(IO_TEST_PLUGIN_PATH, first, count, false);
    ASSERT_EQ(first, 2);
    ASSERT_EQ(count, 3);
    EXPECT_TRUE(registry.IsNativeZevReader(2));
    EXPECT_FALSE(registry.IsNativeZevReader(3));
    int id = -1;
    EXPECT_TRUE(registry.DetectReaderFileFormat("/data/take.TB", id));
    EXPECT_EQ(id, 3);
    EXPECT_STREQ(registry.GetReaderFormatDescription(4), "Test C (*.tc)");

    registry.RegisterWriterFromLibrary(IO_TEST_PLUGIN_PATH, first, count, false);
    // Writers are numbered on their own, from 0, whatever readers are registered.
    ASSERT_EQ(first, 0);
    ASSERT_EQ(count, 1);
    const char* const* versions = registry.GetWriterVersions(0);
    ASSERT_NE(versions, nullptr);
    EXPECT_STREQ(versions[0], "TW100");
    EXPECT_STREQ(versions[1], "TW200");
    EXPECT_EQ(versions[2], nullptr);
}

TEST_F(IOPluginLibraryTest, MissingLibrariesAndBareNamesRegisterNothing)
{
    int first = 0, count = 0;
    // The cast is needed because a braced list must deduce one element type, and a plain nullptr
    // has a type of its own.
    for (const char* path : {"/nonexistent/plugin.so", "scene_io_test_plugin.so", "", static_cast<const char*>(nullptr)}) {
        registry.RegisterReaderFromLibrary(path, first, count, false);
        // After the first pass the values are already -1 and 0, so later passes check that they
        // stay so.
        EXPECT_EQ(first, -1);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(registry.GetReaderFormatCount(), 0);
}

TEST(IOPluginRegistryHooks, AManagerMakesAndFreesItsRegistryThroughTheHook)
{
    // Without hooks a manager is still created, but it has no registry.
    ZevSetIOPluginRegistryHooks(nullptr, nullptr);
    ZevManager* plain = ZevManager::Create();
    EXPECT_EQ(plain->GetIOPluginRegistry(), nullptr);
    plain->Destroy();

    // Must come before Create, which is when the manager makes its registry.
    ZevSetIOPluginRegistryHooks(&ZevIOPluginRegistry::CreateForManager, &ZevIOPluginRegistry::DestroyForManager);
    ZevManager* manager = ZevManager::Create();
    ZevIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(manager->GetIOSettings(), nullptr);

    // New settings run every entry's option callback after the common groups.
    gRegistryCalls = {};
    int first = 0, count = 0;
    registry->RegisterReader(&RecordingReaderCreate, &ThreeFormatInfo, first, count, &DeclarePluginOption, false);
    // Registering accepts a null create callback; this writer is there only for its option
    // callback.
    registry->RegisterWriter(nullptr, &SingleFormatInfo, first, count, &RecordFill, false);
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|PluginOption", 0), 42);
    // The option callback runs once per format, not once per registration: three times for the
    // reader's three formats, then once for the writer. Declaring the same option three times
    // still leaves its value at 42.
    EXPECT_EQ(gRegistryCalls.filled, (std::vector<std::string>{"declare", "declare", "declare", "fill"}));
    manager->SetIOSettings(settings);
    EXPECT_EQ(manager->GetIOSettings(), settings);
    // The settings were created in the manager, so they are destroyed before it.
    settings->Destroy();
    manager->Destroy();
}

} // namespace
