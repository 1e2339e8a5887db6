#pragma once

// Writer of ASCII DXF drawings of release AC1008: every mesh node becomes a
// layer coloured after its material (the one a mapping of one material
// names, else its last) and a polyface-mesh POLYLINE of its world-space
// control points and polygons. NURBS surfaces are reported.
// The drawing is written beside its path and renamed over it when complete.

#include "scene/core/zev_string.h"
#include "scene/formats/export/atomic_text_file.h"
#include "scene/io/zev_file_writer.h"

#include <set>
#include <string>
#include <vector>

class ZevNode;
class ZevSurfaceMaterial;
struct ZevWriterCreation;

class DxfFileWriter : public ZevFileWriter {
public:
    // The user-notification entry for NURBS the format cannot hold.
    static constexpr int kUnsupportedNurbsEntry = 9;

    DxfFileWriter(ZevManager& manager, int id, ZevStatus& status);
    ~DxfFileWriter() override;

    static ZevFileWriter* Create(const ZevWriterCreation& creation);

    using ZevFileWriter::FileCreate;
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetWriteOptions() override;
    // False when the document is refused or any output failed.
    bool Write(ZevDocument* document) override;
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;

    void WriteLayers(ZevNode* node, bool recursive);
    void WritePolylines(ZevNode* node, ZevScene* scene, bool recursive);
    static int GetAciIndex(double red, double green, double blue);

private:
    // The longest symbol name drawings hold.
    static constexpr size_t kLongestLayerName = 255;
    // Node names past it cut, none two alike.
    static void FitLayerNames(ZevScene& scene);
    // Colour number of a material: "DiffuseColor" times "DiffuseFactor".
    static int MaterialColor(ZevSurfaceMaterial* material);
    void WriteMeshPolyline(ZevNode& node);

    ZevAtomicTextFile mFile;
    ZevString mFileName;
    bool mTriangulate = true;
    bool mDeformation = true;
    bool mAllNodes = true;
    bool mWriteFailed = false;
    // The materials whose colour some face of this write takes; the others
    // of the written meshes are said to be left out.
    std::set<const ZevSurfaceMaterial*> mWrittenMaterials;
    // The mesh nodes written, each a layer and a polyline of its name.
    std::vector<const ZevNode*> mWrittenNodes;
    // NURBS surfaces and patches the write triangulated.
    int mSurfacesAsTriangles = 0;
};
