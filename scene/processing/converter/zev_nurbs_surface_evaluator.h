#pragma once

// Samples a rational B-spline surface given by orders, knot vectors and
// control-point weights. Keeps the base class's configuration, buffers,
// collapsed edges and mapping protocol; the basis products differ from
// span to span, so the tables hold 16 products per output point.
//
// Knot layout per direction of c control points and order k: c + k knots
// when open, c + 2k - 1 when closed (wrapping). The caller guarantees that
// length and orders 2 to 4.

#include "scene/processing/converter/zev_surface_evaluator.h"

class ZevNurbsSurfaceEvaluator : public ZevSurfaceEvaluator {
public:
    // SetArray kinds.
    enum EArray { eWeights = 0, eUKnots = 1, eVKnots = 2, eWeightedPoints = 5 };

    ZevNurbsSurfaceEvaluator() = default;
    ~ZevNurbsSurfaceEvaluator() override;

    int GetUPointCount() override;
    int GetVPointCount() override;
    // Weights: one per control point; knots: see above; weighted points:
    // scratch of 3 doubles per control point. None is owned.
    void SetArray(int kind, double* values) override;
    void ComputeUBasis() override;
    void ComputeVBasis() override;
    void ComputePointWeights() override;
    void ComputeUTangentWeights() override;
    void ComputeVTangentWeights() override;
    void ComputeRationalSums() override;
    // A point whose rational sum is 0 (or not finite) makes Evaluate fail.
    void EvaluatePoints() override;
    // Each weight is the rational numerator (product times control-point
    // weight), not divided by the sum; zeros are left out.
    int FillMapping(ZevWeightedMapping* mapping) override;

    void SetUOrder(int order);
    void SetVOrder(int order);

    // Cox-de Boor basis value and derivative of function j of order k.
    static double BasisValue(double t, int j, int k, const double* knots);
    static double BasisDerivative(double t, int j, int k, const double* knots);

private:
    struct Spans {
        const double* knots = nullptr;
        int count = 0;             // non-empty spans
        int* windowStarts = nullptr; // first control point of each span's window
        int* positionSpan = nullptr; // span of each output position
    };

    static int KnotCount(const Direction& direction);
    int SpanPointCount(Direction& direction, const Spans& spans);
    void BuildSpans(Direction& direction, Spans& spans);
    void ComputeNurbsBasis(Direction& direction, Spans& spans);
    void FillProducts(double*& table, int uKind, int vKind);
    template <typename Visit>
    void VisitOutputWindows(Visit visit) const;
    bool Ready() const;

    Spans mUSpans;
    Spans mVSpans;
    const double* mWeights = nullptr;
    double* mWeightedPoints = nullptr;
    // W, dW/du, dW/dv per output point.
    double* mRationalSums = nullptr;
};

// Knot intervals from order - 1 to L - order - 1 longer than 1e-8.
int CountKnotSpans(const double* knots, int knotCount, int order);

// A NURBS evaluator with the two orders set, made through the toolkit's
// allocation hooks; give it back with Destroy.
ZevNurbsSurfaceEvaluator* CreateNurbsEvaluator(int uOrder, int vOrder);
