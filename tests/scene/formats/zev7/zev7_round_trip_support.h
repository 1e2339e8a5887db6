/*
 * Gives the round-trip tests their shared steps: BuildCheckedScene fills a scene, WriteScene saves
 * it under a path, and ReadScene loads that path into a new scene to compare with the first. A
 * failed write comes back as text, a failed read as null with the reason in lastStatus, which
 * holds the latest read only. A scene returned by ReadScene is the test's to destroy.
 */
#pragma once

// Writes scenes to ZEV 7 files and reads them back, and builds the scene
// the round trips check: nested nodes, user properties of every value
// type, and the stack "Walk Cycle".

#include "tests/scene/formats/zev7/zev7_scene_comparison.h"
#include "tests/scene/formats/zev7/zev7_test_support.h"
#include "tests/support/scratch_folder.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_settings.h"

#include <string>

class Zev7RoundTripTest : public Zev7Test {
protected:
    void TearDown() override
    {
        // Its text is toolkit memory, counted when the manager goes.
        lastStatus.Clear();
        Zev7Test::TearDown();
    }

    // Writes the scene; empty on success, else the status text.
    std::string WriteScene(ZevScene* written, const std::string& path, const char* version = "ZEV201900",
                           int form = 1, ZevIOSettings* settings = nullptr)
    {
        // Declared before the writer that reports into it, so it is destroyed after the writer.
        ZevStatus writeStatus;
        Zev7FileWriter writer(*manager, nullptr, form, 0, writeStatus);
        writer.SetIOSettings(settings);
        writer.SetFileExportVersion(ZevString(version));
        if (!writer.FileCreate(path.c_str()))
            return std::string("create: ") + writeStatus.GetErrorText();
        const bool wrote = writer.Write(written);
        // Closing is done even after a failed Write, and its result counts too. Putting both calls
        // into one && would skip the close when the write fails.
        const bool closed = writer.FileClose();
        if (!wrote || !closed)
            return std::string("write: ") + writeStatus.GetErrorText();
        return "";
    }

    // Settings with the common and the ZEV options declared and one switch set.
    ZevIOSettings* SettingsWith(const char* option, bool value)
    {
        // The options are declared before the switch is set, because the option path has to name
        // one that exists. The settings are created under the manager and not destroyed here.
        ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevAddCommonIOSettings(*settings, false);
        ZevDeclareZevExportOptions(*settings);
        Zev7SetOptionBool(settings, option, value);
        return settings;
    }

    // Reads the file into a new scene; null on failure (status in lastStatus).
    ZevScene* ReadScene(const std::string& path, const char* name = "read", ZevIOSettings* settings = nullptr)
    {
        // Drops the text of an earlier read, so that a failure is not explained by an old error.
        lastStatus.Clear();
        Zev7FileReader reader(*manager, nullptr, 0, lastStatus);
        reader.SetIOSettings(settings);
        if (!reader.FileOpen(path.c_str()))
            return nullptr;
        reader.GetReadOptions(true);
        ZevScene* read = ZevScene::Create(manager, name);
        const bool ok = reader.Read(read);
        reader.FileClose();
        // A partly filled scene is destroyed, so a null result leaves nothing for the caller to
        // release.
        if (!ok) {
            read->Destroy();
            return nullptr;
        }
        return read;
    }

    void BuildCheckedScene(ZevScene* target)
    {
        // The nodes form the chain a, b, c under the root with d beside a, which gives the
        // comparison both depth and siblings. The properties all sit on b, in the middle of the
        // chain.
        ZevNode* a = ZevNode::Create(target, "a");
        target->GetRootNode()->AddChild(a);
        ZevNode* b = ZevNode::Create(target, "b");
        a->AddChild(b);
        ZevNode* c = ZevNode::Create(target, "c");
        b->AddChild(c);
        ZevNode* d = ZevNode::Create(target, "d");
        target->GetRootNode()->AddChild(d);
        using B = ZevBuiltInDataType;
        UserProperty(b, B::Bool, "flag").Set(true);
        UserProperty(b, B::Integer, "count", true).Set(12);
        UserProperty(b, B::Number, "weight", true).Set(0.75);
        UserProperty(b, B::Float, "ratio").Set(1.25f);
        UserProperty(b, B::Vector, "offset").Set(ZevDouble3(1, -2, 3));
        UserProperty(b, B::ColorAndAlpha, "tint", true).Set(ZevDouble4(0.1, 0.2, 0.3, 1));
        // Quotes and a comma inside the value test that a text file keeps them apart from its own
        // punctuation.
        UserProperty(b, B::KString, "label").Set(ZevString("with \"quotes\" and, commas"));
        // 1 << 40 is 1099511627776; cut down to 32 bits it would be 0, so a narrowed value cannot
        // pass. The cast comes first because shifting a 32-bit int by 40 is undefined.
        UserProperty(b, B::LongLong, "big").Set(static_cast<int64_t>(1) << 40);
        UserProperty(b, B::Time, "when").Set(ZevTime(ZevTime::kTicksPerSecond * 3));
        ZevProperty mode = UserProperty(b, B::Enum, "mode");
        mode.AddEnumValue("Off");
        mode.AddEnumValue("On");
        // Enum values count from 0, so 1 selects "On".
        mode.Set(1);
        // The zero bytes show up any handling as a C string, which would stop after the first of
        // the five bytes.
        const char bytes[] = {1, 0, 2, 0, 3};
        UserProperty(b, B::Blob, "payload").Set(ZevBlob(bytes, sizeof(bytes)));
        ZevAnimStack* stack = ZevAnimStack::Create(target, "Walk Cycle");
        ZevAnimLayer* layer = ZevAnimLayer::Create(target, "Base Layer");
        stack->ConnectMember(layer);
    }

    test_support::ScratchFolder scratch;
    ZevStatus lastStatus;
};
