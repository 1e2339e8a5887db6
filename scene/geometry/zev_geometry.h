#pragma once

// Geometry that can be deformed: deformers (skins, blend shapes, vertex
// caches) are its sources, an optional pivot is kept with it, and its copy
// and clone bring both along. The shapes blend shapes use and geometry made
// by a procedure derive from it or its base.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/geometry/zev_geometry_base.h"
#include "scene/geometry/zev_legacy_shape_channels.h"
#include "scene/geometry/zev_shape.h"

class KFCurveNode;
class ZevAnimCurve;
class ZevAnimLayer;
class ZevBlendShapeChannel;
class ZevDeformer;
class ZevGeometryWeightedMap;

class ZevGeometry : public ZevRegisteredClass<ZevGeometry, ZevGeometryBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevGeometry() override;

    ZevObject& Copy(const ZevObject& other) override;
    // Clone type 0 clones the deformers too, recording each pair in the
    // clone set when one is given.
    ZevObject* Clone(int cloneType, ZevObject* container = nullptr, void* cloneSet = nullptr) const override;
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;
    void SetDocument(ZevObject* document) override;

    // ---- deformers (sources of the root property)
    // The count before the call, or -1.
    int AddDeformer(ZevDeformer* deformer);
    ZevDeformer* RemoveDeformer(int index, ZevStatus* status = nullptr);
    int GetDeformerCount() const;
    // Type 0 counts every deformer.
    int GetDeformerCount(int type) const;
    ZevDeformer* GetDeformer(int index, ZevStatus* status = nullptr) const;
    // The index-th deformer of the type (0: any type).
    ZevDeformer* GetDeformer(int index, int type, ZevStatus* status = nullptr) const;

    ZevGeometryWeightedMap* GetSourceGeometryWeightedMap() const;
    int GetDestinationGeometryWeightedMapCount() const;
    ZevGeometryWeightedMap* GetDestinationGeometryWeightedMap(int index) const;

    // ---- pivot: the identity until one is set
    ZevAffineMatrix& GetPivot(ZevAffineMatrix& pivot) const;
    ZevAffineMatrix GetPivot() const
    {
        ZevAffineMatrix pivot;
        return GetPivot(pivot);
    }
    void SetPivot(const ZevAffineMatrix& pivot);
    bool HasPivot() const { return mPivot != nullptr; }
    // Takes the other's pivot; a geometry without one gets one only when
    // the other's differs from the identity.
    void CopyPivot(const ZevGeometry& other);
    // Replaces the deformers by clones of the other's. A replaced deformer
    // that another geometry still holds is only disconnected.
    void CopyDeformers(const ZevGeometry& other);

    // ---- target shapes of the blend-shape deformers. Blend-shape indices
    // count blend-shape deformers only; a global shape index runs over
    // blend shapes, their channels and the channels' targets in order.
    bool AddShape(int blendShapeIndex, int channelIndex, ZevShape* shape, double fullWeightPercent = 100.0,
                  ZevStatus* status = nullptr);
    // Disconnects the blend shapes; they stay alive.
    void ClearShape();
    int GetShapeCount() const;
    // -1 for a bad index.
    int GetShapeCount(int blendShapeIndex, int channelIndex, ZevStatus* status = nullptr) const;
    ZevShape* GetShape(int blendShapeIndex, int channelIndex, int shapeIndex, ZevStatus* status = nullptr);
    const ZevShape* GetShape(int blendShapeIndex, int channelIndex, int shapeIndex,
                             ZevStatus* status = nullptr) const;
    void SetBlendShapeChannelPercent(int blendShapeIndex, int channelIndex, double percent);
    double GetBlendShapeChannelPercent(int blendShapeIndex, int channelIndex) const;
    static void SetChannelPercent(ZevBlendShapeChannel* channel, double percent);
    static double GetChannelPercent(const ZevBlendShapeChannel* channel);
    // The curve of the channel's "DeformPercent" in the layer (created when
    // asked); null with code 1 without a layer, code 4 for a bad index.
    ZevAnimCurve* GetShapeChannel(int blendShapeIndex, int channelIndex, ZevAnimLayer* layer, bool create = false,
                                  ZevStatus* status = nullptr);
    // Moves the points, the full-size shapes' points and (by the rotation
    // only) the normals of layer 0 by the pivot, which stays set.
    void ApplyPivot();

    // ---- shape names for older files, which name shapes "Shape %02d" and
    // animate them through " (Shape)" properties
    static ZevString FormatShapeCurveName(int index);
    static ZevString AppendShapeSuffix(const char* name);
    void ConvertShapeNamesForFile(const char* takeName);
    void ConvertShapeNameForFile(const char* takeName, int index);
    void RevertShapeNames(const char* takeName);
    void RevertShapeName(const char* takeName, int index);
    void ClearShapeNameLists() { FreeShapeNames(); }
    // True when the property exists or was created as an animatable number.
    bool CreateShapeProperty(const char* name);
    // After an older file: the curves of a non-mesh's " (Shape)" (or
    // "Shape %02d (Shape)") property move onto the shape-named property's
    // curve node in the layer, and the older curve node goes.
    void MoveLegacyShapeCurves(ZevAnimLayer* layer);
    void MoveLegacyShapeCurve(ZevAnimLayer* layer, int index);

    // ---- legacy shape channels: around a write in the older form, per
    // take, each animated target shape's curve as a channel named after the
    // shape (copies; the scene is left as it is)
    void ClearLegacyShapeChannels();
    // Replaces the take's channels; nothing without a stack of that name.
    void BuildLegacyShapeChannels(const char* takeName);
    void ReleaseLegacyShapeChannels(const char* takeName);
    int GetLegacyShapeChannelCount(const char* takeName) const;
    KFCurveNode* GetLegacyShapeChannel(const char* takeName, int index) const;
    // After a take of an older file is read into the layer: the curves on
    // each target's shape-named property move onto its blend-shape
    // channel's "DeformPercent", which takes the value too.
    void ConnectShapeCurves(ZevAnimLayer* layer);

    // ---- the three shape-name lists (own name, file name, curve-node name)
    ZevArray<ZevString*>& GetShapeNames(int list) { return mShapeNames[list]; }

protected:
    // The target shape at a global index, or null.
    ZevShape* FindShapeAt(int index) const;
    // The global index's shape and the property animating it; false when
    // either is missing.
    bool FindShapeAndProperty(int index, ZevShape*& shape, ZevProperty& property) const;
    // The first layer of the take on the scene of the geometry's first node.
    ZevAnimLayer* FindTakeLayer(const char* takeName) const;
    const ZevBlendShapeChannel* FindChannel(int blendShapeIndex, int channelIndex, ZevStatus* status) const;

    void FreePivot();
    void FreeShapeNames();

    ZevArray<ZevString*> mShapeNames[3];
    ZevLegacyShapeChannels mLegacyShapeChannels;
    ZevAffineMatrix* mPivot = nullptr;
};

class ZevProceduralGeometry : public ZevRegisteredClass<ZevProceduralGeometry, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
