#pragma once

// The section readers of ZEV 5 content: they turn the open field file's
// current section into scene objects, in either of the two ZEV 5 layouts
// (the field file's legacy-layout flag says which). The reader class that
// opens files and the nested character-pose import hold one of these.

#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_string.h"

#include <map>
#include <string>
#include <vector>

class ZevCamera;
class ZevGeometry;
class ZevIOSettings;
class ZevLight;
class ZevMesh;
class ZevNode;
class ZevNull;
class ZevObject;
class ZevScene;
class ZevStatus;
class ZevStreamFieldFile;
class ZevSurfacePhong;

class Zev5ContentReader {
public:
    // Neither the file nor the settings (may be null: every option takes
    // its default) are owned.
    Zev5ContentReader(ZevStreamFieldFile& file, ZevIOSettings* settings);
    Zev5ContentReader(const Zev5ContentReader&) = delete;
    Zev5ContentReader& operator=(const Zev5ContentReader&) = delete;

    // The read driver's content steps, from the current block of the
    // current section into a cleared scene: definitions, models and
    // objects, links, settings. False when a step fails or the status
    // ends at "Invalid file".
    bool ReadContent(ZevScene& scene);

    // The ZEV 5 layout test of a main section of that version: legacy
    // below 5.8, and for 5.8.0 exactly when there is no "Definitions".
    static bool IsLegacyVersion(int major, int minor, int revision, bool hasDefinitions);

    // ---- summary, definitions, objects
    bool ReadDefinitions();
    bool ReadObjects(ZevScene& scene);
    bool ReadObject(ZevScene& scene, const char* type, const char* subtype, const char* name, const char* fullName);
    bool ReadLegacyModels(ZevScene& scene);
    bool ResolveLegacyLinks(ZevScene& scene);
    bool ReadConnections();

    // ---- models
    bool ReadModel(ZevNode& node);
    bool ReadNodeAttribute(ZevNode& node);
    bool ReadModelVisibilityAndShading(ZevNode& node);
    bool ReadModelCulling(ZevNode& node);
    bool ReadModelTargets(ZevNode& node);
    bool ReadModelChildren(ZevNode& node);
    bool ReadNull(ZevNull& null);
    bool ReadLight(ZevLight& light);
    bool ReadCamera(ZevCamera& camera);

    // ---- geometry
    bool ReadMesh(ZevMesh& mesh);
    bool ReadVertices(ZevMesh& mesh);
    bool ReadPolygonVertexIndex(ZevMesh& mesh);
    bool ReadNormals(ZevMesh& mesh);
    bool ReadPolygonGroups(ZevMesh& mesh);
    bool ReadMaterialIndices(ZevMesh& mesh);
    bool ReadGeometryMaterials(ZevGeometry& geometry);
    bool ReadLayers(ZevGeometry& geometry);

    // ---- materials
    bool ReadMaterial(ZevSurfacePhong& material);

    // ---- settings
    bool ReadGlobalSettings(ZevScene& scene);
    bool ReadAmbientRenderSettings(ZevScene& scene);
    bool ReadFogOptions(ZevScene& scene);
    bool ReadShadowPlanes(ZevScene& scene);

    const std::vector<std::string>& GetDefinitions() const { return mDefinitions; }
    // Everything up to and including the first "::" removed.
    static const char* StripPrefix(const char* fullName);

    // The node read under that name; null when none.
    ZevNode* FindModel(const char* name);
    // The object read under that full name; null when none.
    ZevObject* FindObject(const char* fullName) const;

private:
    bool Option(const char* path, bool defaultValue) const;
    bool IsLegacy() const;
    bool StatusIsCorrupt() const;
    void EmptyMaps();

    ZevStreamFieldFile& mFile;
    ZevIOSettings* mSettings;
    ZevStatus& mStatus;
    ZevSortedNameMap mModelMap{20};
    ZevSortedNameMap mLookAtMap{20};
    ZevSortedNameMap mUpVectorMap{20};
    // Full object name as the file writes it -> object, compared byte-wise.
    std::map<std::string, void*> mObjectMap;
    std::vector<std::string> mDefinitions;
};
