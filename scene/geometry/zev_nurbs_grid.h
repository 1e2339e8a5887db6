#pragma once

// The per-direction parameters both NURBS surface generations share: counts,
// orders, steps, forms and knot vectors, with the knot and span rules.

#include "scene/core/zev_array.h"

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
