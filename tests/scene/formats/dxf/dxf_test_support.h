/*
 * Builds DXF text in memory and reads it into a fresh scene, so that a test can state a drawing in
 * a few chained calls and look at the nodes that come out. DxfText appends code and value lines in
 * call order and checks nothing, so sections must be opened and ended by the caller.
 * DxfReadFixture holds the manager, settings, scene, status and scratch folder that one read
 * shares; ReadText writes the text to the folder and passes it on to Read, which sets the import
 * options before it opens the file.
 */
#pragma once

// DXF drawings built from groups, read with a chosen grouping mode.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/dxf/dxf_file_reader.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tests/scene/core/scratch_folder.h"

#include <string>
#include <vector>

// Text of groups: code and value lines.
class DxfText {
public:
    DxfText& Group(int code, const std::string& value)
    {
        mText += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    // Integer arguments land here as well, and %g prints them without a decimal point: 70 becomes
    // "70". It keeps six significant digits, so finer values are rounded in the drawing.
    DxfText& Group(int code, double value)
    {
        char number[64];
        std::snprintf(number, sizeof(number), "%g", value);
        return Group(code, std::string(number));
    }
    DxfText& Face(const std::vector<std::vector<double>>& corners, const std::string& layer = "0", int color = -1)
    {
        Group(0, "3DFACE").Group(8, layer);
        for (size_t k = 0; k < corners.size(); ++k) {
            // Corner k takes codes 10+k, 20+k and 30+k: the third corner is 12, 22, 32.
            Group(10 + static_cast<int>(k), corners[k][0]);
            Group(20 + static_cast<int>(k), corners[k][1]);
            Group(30 + static_cast<int>(k), corners[k][2]);
        }
        // The default of -1 leaves the colour group out altogether, while 0 is written as a
        // colour.
        if (color >= 0)
            Group(62, color);
        return *this;
    }
    DxfText& Section(const std::string& name) { return Group(0, "SECTION").Group(2, name); }
    DxfText& End() { return Group(0, "ENDSEC"); }
    std::string Text(bool withEof = true) const { return withEof ? mText + "0\nEOF\n" : mText; }

private:
    std::string mText;
};

// Scene and status belong to the fixture and outlive the reader, so tests can inspect both after a
// failed read too. Tests that try several modes make a new fixture for each.
class DxfReadFixture {
public:
    DxfReadFixture()
    {
        manager = ZevManager::Create();
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        manager->SetIOSettings(settings);
        ZevDeclareDxfImportOptions(*settings);
        scene = ZevScene::Create(manager, "scene");
    }
    ~DxfReadFixture() { manager->Destroy(); }
    // A copy would destroy the same manager a second time.
    DxfReadFixture(const DxfReadFixture&) = delete;
    DxfReadFixture& operator=(const DxfReadFixture&) = delete;

    // mode: 0 by layer, 1 by entity, 2 by block.
    bool Read(const std::string& path, int mode, bool weld = true, bool referenceNode = true)
    {
        settings->SelectEnumIndex("Import|AdvOptGrp|Dxf|ObjectDerivation", mode);
        settings->SetBoolProp("Import|AdvOptGrp|Dxf|WeldVertices", weld);
        settings->SetBoolProp("Import|AdvOptGrp|Dxf|ReferenceNode", referenceNode);
        DxfFileReader reader(*manager, 0, status);
        reader.SetIOSettings(settings);
        return reader.FileOpen(path.c_str()) && reader.Read(scene);
    }
    bool ReadText(const std::string& text, int mode, bool weld = true)
    {
        const std::string path = folder.Sub("drawing.dxf");
        ScratchFolder::WriteFile(path, text);
        return Read(path, mode, weld);
    }
    ZevNode* Reference() const { return scene->GetRootNode()->GetChild(0); }
    std::vector<std::string> ChildNames(ZevNode* node = nullptr) const
    {
        node = node ? node : Reference();
        std::vector<std::string> names;
        for (int i = 0; i < node->GetChildCount(); ++i)
            names.push_back(node->GetChild(i)->GetName());
        return names;
    }

    ZevManager* manager;
    ZevIOSettings* settings;
    ZevScene* scene;
    ZevStatus status;
    ScratchFolder folder;

};
