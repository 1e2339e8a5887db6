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

class ZevDeformer;
class ZevGeometryWeightedMap;

class ZevShape : public ZevRegisteredClass<ZevShape, ZevGeometryBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return eShape; }
};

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

    // ---- the three shape-name lists (own name, file name, curve-node name)
    ZevArray<ZevString*>& GetShapeNames(int list) { return mShapeNames[list]; }

protected:
    void FreePivot();
    void FreeShapeNames();

    ZevArray<ZevString*> mShapeNames[3];
    ZevAffineMatrix* mPivot = nullptr;
};

class ZevProceduralGeometry : public ZevRegisteredClass<ZevProceduralGeometry, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
