/*
 * Drives the plug-in hooks of the file reader and writer through two minimal subclasses, against
 * plug-ins loaded from two libraries by the fixture. The scene's name serves as the log for the
 * begin and end hooks: each plug-in callback appends its own text to it. Parameters take another
 * path: the writer subclass puts the object's name into a memory field file that the test then
 * reads back, while the reader subclass collects the names it is handed. The last test covers
 * plug-ins that are not loaded, whose absence shows up as details of a user notification.
 */
#include "scene/core/zev_manager.h"
#include "scene/core/zev_memory_field_file.h"
#include "scene/io/zev_file_reader.h"
#include "scene/io/zev_file_writer.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"

#include "test_plugins/extension_test_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The least a reader must be; records the parameters objects it reads into.
class HookTestReader : public ZevFileReader {
public:
    using ZevFileReader::ZevFileReader;
    using ZevFileReader::FileOpen;
    bool FileOpen(const char*) override { return false; }
    bool FileClose() override { return true; }
    bool IsFileOpen() override { return false; }
    bool GetReadOptions(bool) override { return true; }
    bool Read(ZevDocument*) override { return false; }
    void PluginReadParameters(ZevObject& parameters) override { readInto.push_back(parameters.GetName()); }

    std::vector<std::string> readInto;
};

// The least a writer must be; writes each parameters object's name.
class HookTestWriter : public ZevFileWriter {
public:
    using ZevFileWriter::ZevFileWriter;
    bool FileCreate(const char*) override { return false; }
    bool FileClose() override { return true; }
    bool IsFileOpen() override { return false; }
    bool GetWriteOptions() override { return true; }
    bool Write(ZevDocument*) override { return false; }
    bool PreprocessScene(ZevScene&) override { return true; }
    bool PostprocessScene(ZevScene&) override { return true; }
    void PluginWriteParameters(ZevObject& parameters) override
    {
        // The begin and end test builds a writer without a field file, so the hook must cope with
        // null and then writes nothing.
        if (file) {
            file->FieldWriteBegin("Name");
            file->FieldWriteString(parameters.GetName());
            file->FieldWriteEnd();
        }
    }

    // Not owned. Must be the same file that is passed to WritePluginParameters, so that the Name
    // field lands inside the block open for the current plug-in.
    ZevFieldFile* file = nullptr;
};

class FilePluginHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = ZevManager::Create();
        ASSERT_NE(manager, nullptr);
        // The order of these two loads decides the order the tests expect: OnePlugin before
        // Working.
        ASSERT_TRUE(manager->LoadPlugin(ONE_PLUGIN_LIBRARY));
        ASSERT_TRUE(manager->LoadPlugin(TWO_PLUGINS_LIBRARY));
        scene = ZevScene::Create(manager, "scene");
    }
    void TearDown() override { manager->Destroy(); }

    ZevManager* manager = nullptr;
    ZevScene* scene = nullptr;
    ZevStatus status;
};

TEST_F(FilePluginHooksTest, BeginAndEndVisitEveryLoadedPluginInOrder)
{
    HookTestReader reader(*manager, 0, status);
    reader.PluginsReadBegin(*scene);
    reader.PluginsReadEnd(*scene);
    EXPECT_STREQ(scene->GetName(), "scene|OnePlugin read begin|Working read begin|OnePlugin read end|Working read end");

    // Resets the log, so the write hooks are compared without the text left by the read hooks.
    scene->SetName("scene");
    HookTestWriter writer(*manager, 0, status);
    writer.PluginsWriteBegin(*scene);
    writer.PluginsWriteEnd(*scene);
    EXPECT_STREQ(scene->GetName(),
                 "scene|OnePlugin write begin|Working write begin|OnePlugin write end|Working write end");
}

TEST_F(FilePluginHooksTest, ParametersBlocksCarryNameVersionAndThePluginsContent)
{
    const int objectsBefore = manager->GetObjectCount();
    ZevMemoryFieldFile file;
    HookTestWriter writer(*manager, 0, status);
    writer.file = &file;
    writer.WritePluginParameters(file, true);
    // Writing needs a parameters object for each plug-in; an unchanged count shows that none of
    // them stays listed in the manager.
    EXPECT_EQ(manager->GetObjectCount(), objectsBefore);

    std::vector<std::string> blocks;
    // Fields come back in the order they were written: a nonzero integer, the plug-in's name, its
    // version, then the block with the hook's own content. The loop ends when no further
    // PluginParameters field is found.
    while (file.FieldReadBegin("PluginParameters")) {
        EXPECT_NE(file.FieldReadInt64(), 0);
        std::string block = file.FieldReadString();
        block += " ";
        block += file.FieldReadString();
        if (file.FieldReadBlockBegin()) {
            if (file.FieldReadBegin("Name")) {
                block += ": ";
                block += file.FieldReadString();
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
        blocks.push_back(block);
    }
    // For the first block, "OnePlugin", a space, "1.0", ": " and the Name field give the string
    // below. The object's name already ends in " written" when the writer's hook sees it.
    EXPECT_EQ(blocks, (std::vector<std::string>{"OnePlugin 1.0: OnePlugin Parameters written",
                                                "Working 2.0: Working Parameters written"}));
}

TEST_F(FilePluginHooksTest, ReadParametersReachTheMatchingPlugin)
{
    HookTestReader reader(*manager, 0, status);
    reader.ReadPluginParameters("Working", "2.0");
    // One entry shows that OnePlugin, loaded as well, was not asked to read.
    EXPECT_EQ(reader.readInto, std::vector<std::string>{"Working Parameters"});
    ZevPlugin* working = manager->FindPlugin("Working", "2.0");
    ASSERT_NE(working, nullptr);
    ASSERT_NE(working->GetPluginSettings(), nullptr);
    EXPECT_STREQ(working->GetPluginSettings()->GetName(), "Working Parameters");
}

TEST_F(FilePluginHooksTest, AMissingPluginIsNotedInEntrySevenAndTheReadGoesOn)
{
    HookTestReader reader(*manager, 0, status);
    // Without a notification nothing is noted, and nothing fails.
    reader.ReadPluginParameters("Absent", "9.1");
    ASSERT_EQ(manager->GetUserNotification(), nullptr);

    ZevUserNotification* notification = ZevUserNotification::Create(manager, nullptr, nullptr);
    ASSERT_NE(notification, nullptr);
    reader.ReadPluginParameters("Absent", "9.1");
    // The version must match too.
    reader.ReadPluginParameters("Working", "2.1");
    EXPECT_TRUE(reader.readInto.empty());
    // A plug-in that cannot be found is no error for the reader: its status stays at zero.
    EXPECT_EQ(status.GetCode(), 0);

    ZevNotificationEntry* entry = notification->GetEntry(7);
    ASSERT_NE(entry, nullptr);
    // Two details for three failed reads: the first read came before the notification existed and
    // left no trace.
    ASSERT_EQ(entry->GetDetailCount(), 2);
    EXPECT_STREQ(entry->GetDetail(0)->Buffer(),
                 "The ZEV plug-in cannot locate ZEV plug-in extension Absent version 9.1 that is associated with this "
                 "file. The import process will continue without it, which may cause unexpected results.");
    // The space after 2.1 is part of the search, so a longer version such as 2.10 would not match.
    EXPECT_NE(std::string(entry->GetDetail(1)->Buffer()).find("extension Working version 2.1 "), std::string::npos);
}

} // namespace
