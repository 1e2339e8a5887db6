#pragma once

// The per-direction parameters both NURBS surface generations share: counts,
// orders, steps, forms and knot vectors, with the knot and span rules.

#include "scene/core/zev_array.h"

class ZevGeometryBase;

// True as soon as one control point's weight is off 1 by more than 1e-6.
bool ZevHasRationalWeights(const ZevGeometryBase& geometry);

struct ZevNurbsDirection {
    int count = 0;
    int order = 0;
    int step = 0;
    int form = 2; // 0 periodic, 1 closed, 2 open
    ZevArray<double> knots;

    // Periodic n + 2k - 1, closed n + k + 1, open n + k.
    int GetKnotCount() const;
    // Periodic n, closed n - k + 2, open (and any other form) n - k + 1.
    int GetSpanCount() const;
    // Knots never decrease and no value repeats more than the order.
    bool CheckKnots() const;
    void Reset();
};

struct ZevNurbsGrid {
    ZevNurbsDirection u;
    ZevNurbsDirection v;
    int surfaceMode = 4;
    bool flipUV = false;
    bool flipLinks = false;

    // False for a negative count or a grid larger than an int can index.
    static bool CountsFit(int uCount, int vCount);
    // Counts and forms stored, knot vectors reallocated for the current orders.
    void Init(int uCount, int uForm, int vCount, int vForm);
    void Reset();
    // Everything but the control points.
    void CopyFrom(const ZevNurbsGrid& other);
};

// The grid's plain accessors, shared by both surface classes; Owner gives
// the form enumeration.
template <typename Owner>
class ZevNurbsGridAccess {
public:
    void SetOrder(int uOrder, int vOrder) { mGrid.u.order = uOrder, mGrid.v.order = vOrder; }
    int GetUOrder() const { return mGrid.u.order; }
    int GetVOrder() const { return mGrid.v.order; }
    void SetStep(int uStep, int vStep) { mGrid.u.step = uStep, mGrid.v.step = vStep; }
    int GetUStep() const { return mGrid.u.step; }
    int GetVStep() const { return mGrid.v.step; }
    void SetSurfaceMode(int mode) { mGrid.surfaceMode = mode; }
    int GetSurfaceMode() const { return mGrid.surfaceMode; }
    int GetUCount() const { return mGrid.u.count; }
    int GetVCount() const { return mGrid.v.count; }
    auto GetNurbsUType() const { return static_cast<typename Owner::EType>(mGrid.u.form); }
    auto GetNurbsVType() const { return static_cast<typename Owner::EType>(mGrid.v.form); }

    int GetUKnotCount() const { return mGrid.u.GetKnotCount(); }
    int GetVKnotCount() const { return mGrid.v.GetKnotCount(); }
    double* GetUKnotVector() { return mGrid.u.knots.GetArray(); }
    double* GetVKnotVector() { return mGrid.v.knots.GetArray(); }
    // Knots actually held: fewer than the counts above when the orders or
    // forms changed after the control points were set.
    int GetUKnotStoredCount() const { return mGrid.u.knots.GetCount(); }
    int GetVKnotStoredCount() const { return mGrid.v.knots.GetCount(); }

    void SetApplyFlipUV(bool flip) { mGrid.flipUV = flip; }
    bool GetApplyFlipUV() const { return mGrid.flipUV; }
    void SetApplyFlipLinks(bool flip) { mGrid.flipLinks = flip; }
    bool GetApplyFlipLinks() const { return mGrid.flipLinks; }

protected:
    ZevNurbsGrid mGrid;
};
