#pragma once

// A ZEV file's text with one connection damaged, read through the importer:
// what the read must say, with the line of the connection it names, and
// that no node of the whole file is lost (each stands below the root, one
// of them right under it where a damaged link would have placed it). The
// damage of files naming their objects by full name serves ZEV 5 and 6.

#include "scene/io/zev_io_base.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/scene/core/file_notifications.h"
#include "tests/support/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// One line the read says: "line N: " before text, N the line of lineOf in
// the changed file, or text alone when lineOf is empty. In text, "@{what}"
// stands for "line N", N the line of what in the changed file: a note that
// names the line of another connection.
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

// The text with each "@{what}" replaced by "line N", N the line of what in
// file; empty when one is not found.
inline std::string ZevWithLinesOf(const std::string& file, std::string text)
{
    for (size_t at = text.find("@{"); at != std::string::npos; at = text.find("@{", at)) {
        const size_t end = text.find('}', at);
        if (end == std::string::npos)
            return std::string();
        const int line = test_support::LineOf(file, text.substr(at + 2, end - at - 2));
        if (line == 0)
            return std::string();
        const std::string place = "line " + std::to_string(line);
        text.replace(at, end + 1 - at, place);
        at += place.size();
    }
    return text;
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
            const int line = note.lineOf.empty() ? 0 : test_support::LineOf(text, note.lineOf);
            ASSERT_TRUE(note.lineOf.empty() || line > 0) << note.lineOf;
            const std::string said = ZevWithLinesOf(text, note.text);
            ASSERT_FALSE(said.empty()) << note.text;
            expected.push_back((line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + said + "\n");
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

// The damage of a file whose connections name objects by full name (ZEV 5
// and 6) and hold the rock's nodes: "Model::rock" under "Model::Scene",
// "Model::level0" under it, "Model::quad" under that, "Model::collision"
// under "Model::Scene"; "Material::granite" on "Model::quad".
inline std::vector<ZevConnectionDamage> ZevNamedConnectionDamages()
{
    const std::string rockToScene = "Connect: \"OO\", \"Model::rock\", \"Model::Scene\"";
    return {
        {"a parent no record holds",
         rockToScene,
         "Connect: \"OO\", \"Model::rock\", \"Model::Scena\"",
         {{"\"Model::Scena\"", "connection \"OO\" \"Model::rock\" to \"Model::Scena\": no object is named "
                               "\"Model::Scena\"; left out"},
          {"", "\"Model::rock\" stands under no node the connections name: kept under the root"}},
         "rock"},
        {"a loop",
         rockToScene,
         "Connect: \"OO\", \"Model::rock\", \"Model::quad\"",
         {{"Connect: \"OO\", \"Model::quad\", \"Model::level0\"",
           "connection \"OO\" \"Model::quad\" to \"Model::level0\": \"Model::level0\" stands below "
           "\"Model::quad\", by the connections at @{\"Model::level0\", \"Model::rock\"} and "
           "@{\"Model::rock\", \"Model::quad\"}: the link would close a loop; left out"},
          {"", "\"Model::quad\" stands under no node the connections name: kept under the root"}},
         "quad"},
        {"a second parent",
         "Connect: \"OO\", \"Model::level0\", \"Model::rock\"",
         "Connect: \"OO\", \"Model::level0\", \"Model::rock\"\n\tConnect: \"OO\", \"Model::level0\", "
         "\"Model::collision\"",
         {{"\"Model::level0\", \"Model::collision\"",
           "connection \"OO\" \"Model::level0\" to \"Model::collision\": \"Model::level0\" stands under "
           "\"Model::rock\" already, by the connection at @{\"Model::level0\", \"Model::rock\"}; left out"}},
         "rock"},
        {"a material under the root",
         "Connect: \"OO\", \"Material::granite\", \"Model::quad\"",
         "Connect: \"OO\", \"Material::granite\", \"Model::Scene\"",
         {{"\"Material::granite\", \"Model::Scene\"",
           "connection \"OO\" \"Material::granite\" to \"Model::Scene\": the root node cannot hold "
           "\"Material::granite\"; left out"},
          {"", "\"Model::quad\" holds 0 materials and its mesh names 1: the polygons of a material the connections "
               "do not give it take none"}},
         "rock"},
        {"a node under a material",
         "Connect: \"OO\", \"Model::collision\", \"Model::Scene\"",
         "Connect: \"OO\", \"Model::collision\", \"Material::granite\"",
         {{"\"Model::collision\", \"Material::granite\"",
           "connection \"OO\" \"Model::collision\" to \"Material::granite\": \"Material::granite\" cannot hold "
           "\"Model::collision\"; left out"},
          {"", "\"Model::collision\" stands under no node the connections name: kept under the root"}},
         "collision"},
        {"a material's connection gone",
         "\tConnect: \"OO\", \"Material::granite\", \"Model::quad\"\n",
         "",
         {{"", "\"Model::quad\" holds 0 materials and its mesh names 1: the polygons of a material the connections "
               "do not give it take none"}},
         ""},
        // The second of two like lines is said, naming the first.
        {"a connection given twice",
         "Connect: \"OO\", \"Model::collision\", \"Model::Scene\"",
         "Connect: \"OO\", \"Model::collision\", \"Model::Scene\"\n\tConnect: \"OO\", \"Model::collision\", "
         "\"Model::Scene\"",
         {{"\"Model::collision\", \"Model::Scene\"\n\tConnect: \"OO\", \"Model::level0\"",
           "connection \"OO\" \"Model::collision\" to \"Model::Scene\": the link stands already, by the connection at "
           "@{\"Model::collision\", \"Model::Scene\"}; left out"}},
         ""},
        {"a record no longer named a connection",
         rockToScene,
         "Conect: \"OO\", \"Model::rock\", \"Model::Scene\"",
         {{"Conect:", "\"Conect\" among the connections is no connection; left out"},
          {"", "\"Model::rock\" stands under no node the connections name: kept under the root"}},
         "rock"},
    };
}
