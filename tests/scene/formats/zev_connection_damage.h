#pragma once

// A ZEV file's text with one connection damaged, read through the importer:
// what the read must say, with the line of the connection it names, and
// that no node of the whole file is lost (each stands below the root, one
// of them right under it where a damaged link would have placed it).

#include "scene/io/zev_io_base.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/scene/core/file_notifications.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// One line the read says: "line N: " before text, N the line of lineOf in
// the changed file, or text alone when lineOf is empty.
struct ZevExpectedNote {
    std::string lineOf;
    std::string text;
};

struct ZevConnectionDamage {
    const char* name;
    std::string from; // its first occurrence in the whole text is replaced
    std::string to;
    std::vector<ZevExpectedNote> said;
    // The node that must stand right under the root; empty for none.
    std::string underRoot;
};

// The line, from 1, where the text first holds what; 0 when it does not.
inline int ZevLineOf(const std::string& text, const std::string& what)
{
    const size_t at = text.find(what);
    if (at == std::string::npos)
        return 0;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Reads the file into a new scene (null when the import fails), the file
// notification's details in said.
inline ZevScene* ZevReadWithNotes(ZevManager& manager, const std::string& path, std::vector<std::string>& said,
                                  std::string& failure)
{
    ZevUserNotification::Destroy(&manager);
    ZevUserNotification::Create(&manager, nullptr, nullptr);
    ZevImporter* importer = ZevImporter::Create(&manager, "importer");
    ZevScene* scene = ZevScene::Create(&manager, "read");
    const bool read = importer->Initialize(path.c_str()) && importer->Import(scene);
    failure = importer->GetStatus().GetErrorText();
    importer->Destroy();
    said = FileNotificationDetails(manager);
    ZevUserNotification::Destroy(&manager);
    if (!read) {
        scene->Destroy();
        return nullptr;
    }
    return scene;
}

// Reads the whole text (nothing said), then each damaged one.
inline void ExpectConnectionDamageRead(ZevManager& manager, const std::filesystem::path& folder,
                                       const std::string& whole, const std::vector<ZevConnectionDamage>& cases)
{
    const auto write = [&folder](const std::string& text, const char* name) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    std::vector<std::string> said;
    std::string failure;
    ZevScene* wholeScene = ZevReadWithNotes(manager, write(whole, "whole.zev"), said, failure);
    ASSERT_NE(wholeScene, nullptr) << failure;
    EXPECT_EQ(said, std::vector<std::string>{});
    const int nodes = wholeScene->GetRootNode()->GetChildCount(true);
    wholeScene->Destroy();
    for (const ZevConnectionDamage& damage : cases) {
        SCOPED_TRACE(damage.name);
        const size_t at = whole.find(damage.from);
        ASSERT_NE(at, std::string::npos) << damage.from;
        std::string text = whole;
        text.replace(at, damage.from.size(), damage.to);
        std::vector<std::string> expected;
        for (const ZevExpectedNote& note : damage.said) {
            const int line = note.lineOf.empty() ? 0 : ZevLineOf(text, note.lineOf);
            ASSERT_TRUE(note.lineOf.empty() || line > 0) << note.lineOf;
            expected.push_back((line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + note.text + "\n");
        }
        ZevScene* scene = ZevReadWithNotes(manager, write(text, "damaged.zev"), said, failure);
        ASSERT_NE(scene, nullptr) << failure;
        EXPECT_EQ(said, expected);
        EXPECT_EQ(scene->GetRootNode()->GetChildCount(true), nodes);
        if (!damage.underRoot.empty()) {
            const ZevNode* kept = scene->GetRootNode()->FindChild(damage.underRoot.c_str(), true);
            ASSERT_NE(kept, nullptr) << damage.underRoot;
            EXPECT_EQ(kept->GetParent(), scene->GetRootNode()) << damage.underRoot;
        }
        scene->Destroy();
    }
}
