#pragma once

// Looks a scene over for structural damage before it is handed on: cycles
// in the node hierarchy, layer elements whose modes or arrays do not fit
// their geometry, polygon-vertex indices off the control points, invalid
// NURBS modes and global time settings, empty animation layers and keys
// with unknown interpolation or tangent flags. It repairs nothing. Each
// problem becomes a message: into the caller's details list when there is
// one and, for most problems, code 8 ("Malformed scene") in the caller's
// status. Readers run the cycle check alone on every scene they read.
//
// Lives on the caller's stack for one run; the scene is not changed.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

class ZevGeometry;
class ZevLayerElement;
class ZevMesh;
class ZevNode;
class ZevScene;
class ZevStatus;

class ZevSceneCheckUtility {
public:
    enum ECheckFlags {
        eCheckCycles = 1,
        // Empty animation layers, then the global settings.
        eCheckEmptyAnimLayers = 2,
        // Interpolation and tangent flags of every key, then the global settings.
        eCheckAnimCurveKeys = 4,
        // Every geometry: mesh data, layer elements, NURBS modes.
        eCheckGeometry = 8,
    };

    // None of the three is owned; status and details may be null. Every
    // message goes to the details as a new ZevString from ZevMalloc, which
    // the caller destroys and frees.
    ZevSceneCheckUtility(ZevScene* scene, ZevStatus* status = nullptr, ZevArray<ZevString*>* details = nullptr);
    ~ZevSceneCheckUtility();
    ZevSceneCheckUtility(const ZevSceneCheckUtility&) = delete;
    ZevSceneCheckUtility& operator=(const ZevSceneCheckUtility&) = delete;

    // True when no selected check found a problem; every selected check
    // runs. A null scene passes.
    bool Validate(int flags);

    // The count that goes with a mapping mode: by control point, by polygon
    // vertex, by polygon, by edge; the default for any other mode.
    static int ExpectedCount(int mappingMode, int controlPoints, int polygonVertices, int polygons, int edges,
                             int defaultCount);

    // The last message composed.
    const ZevString& GetLastMessage() const { return mMessage; }

private:
    // Which reference modes an element kind must use.
    enum class ReferenceForm { Any, Direct, NotDirect };

    // Each step answers true when it found a problem.
    bool HasSceneGraphCycles();
    bool HasInvalidData(int flags);
    bool HasInvalidAnimationData(int flags);
    bool HasEmptyAnimLayers();
    bool HasInvalidAnimCurveKeys();
    bool HasInvalidMeshData(ZevGeometry* geometry, const ZevString& label);
    bool HasInvalidNurbsData(ZevGeometry* geometry, const ZevString& label);
    bool HasInvalidLayerElements(ZevMesh& mesh, const ZevString& prefix);
    bool HasInvalidLayerElementData(ZevLayerElement& element, int expectedCount, const char* name,
                                    const ZevString& prefix, ReferenceForm form, bool boundByDirectArray);
    bool HasInvalidPolygonVertices(ZevMesh& mesh, const ZevString& prefix);
    bool HasInvalidGlobalSettings();

    // Each answers true when the value is valid and reports it otherwise.
    bool ValidateMappingMode(int mode, const ZevString& prefix);
    bool ValidateReferenceMode(int mode, const ZevString& prefix);
    bool ValidateSurfaceMode(int mode, const ZevString& prefix);
    bool ValidateNurbsType(int type, const char* letter, const ZevString& prefix);

    static ZevString GeometryLabel(ZevGeometry& geometry);
    // The message buffer takes the text; code 8 goes to the status and a
    // copy to the details.
    void Report(const ZevString& message);
    void AppendDetail(const ZevString& message);

    ZevScene* mScene;
    ZevStatus* mStatus;
    ZevArray<ZevString*>* mDetails;
    ZevString mMessage;
};
