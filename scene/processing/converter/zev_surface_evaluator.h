#pragma once

// Samples a grid of control points into a regular grid of surface points
// and normals, and can record which control points weigh on each surface
// point. This class evaluates tensor products of uniform cubic-polynomial
// bases (the patch types); the NURBS evaluator derives from it and
// replaces how spans, basis values and points are computed.
//
// Points and normals are written straight into caller buffers (only x, y
// and z), so a converter can point them at a mesh's own storage.

#include "scene/core/zev_vector.h"

#include <cstddef>

class ZevWeightedMapping;

class ZevSurfaceEvaluator {
public:
    // Patch type codes: "Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear".
    enum EType { eBezier, eBezierQuadric, eCardinal, eBSpline, eLinear };

    ZevSurfaceEvaluator();
    virtual ~ZevSurfaceEvaluator();
    ZevSurfaceEvaluator(const ZevSurfaceEvaluator&) = delete;
    ZevSurfaceEvaluator& operator=(const ZevSurfaceEvaluator&) = delete;

    // Builds the tables when dirty, writes points and normals, and with a
    // mapping records the weights; answers FillMapping's result (0 without
    // a mapping), or -1 when a point could not be evaluated (no buffers, or
    // a rational sum of 0 in a derived class).
    virtual int Evaluate(ZevWeightedMapping* mapping);
    virtual void SetUClosed(bool closed);
    virtual void SetVClosed(bool closed);
    // 0 is taken as 1; answers the value stored.
    virtual int SetUStep(int step);
    virtual int SetVStep(int step);
    virtual bool IsUStartCollapsed();
    virtual bool IsUEndCollapsed();
    virtual bool IsVStartCollapsed();
    virtual bool IsVEndCollapsed();
    virtual void SetPointBuffer(ZevVector4* points);
    // Output points along a direction; -1 when beyond the int range.
    virtual int GetUPointCount();
    virtual int GetVPointCount();
    virtual void SetNormalBuffer(ZevVector4* normals);
    virtual void SetUCardinal(double tension);
    virtual void SetVCardinal(double tension);
    // Row j, column i is element j * uCount + i; not owned.
    virtual void SetControlPoints(ZevVector4* points, int uCount, int vCount);
    // Extra arrays of derived classes; nothing here.
    virtual void SetArray(int kind, double* values);
    virtual void ComputeUBasis();
    virtual void ComputeVBasis();
    virtual void ComputePointWeights();
    virtual void ComputeUTangentWeights();
    virtual void ComputeVTangentWeights();
    virtual void ComputeRationalSums();
    virtual void EvaluatePoints();
    // Adds every nonzero weight as (control point, output point); answers
    // the U point count.
    virtual int FillMapping(ZevWeightedMapping* mapping);
    // The 16 control-point indices and weights of an output point (row j
    // then column i of its windows).
    virtual void GetSampleWeights(int row, int column, int indices[16], double weights[16]);
    virtual void AddSampleWeights(ZevWeightedMapping* mapping, int outputPoint, const int indices[16],
                                  const double weights[16]);

    // Basis, order and patch step of a type, then step 4. Other values
    // change nothing.
    void SetUType(int type);
    void SetVType(int type);
    int GetUStep() const { return mU.step; }
    int GetVStep() const { return mV.step; }
    bool GetUClosed() const { return mU.closed != 0; }
    bool GetVClosed() const { return mV.closed != 0; }

    // Runs the destructor and gives the memory back (made by the Create
    // functions below).
    void Destroy();

protected:
    struct Direction {
        int closed = 0;
        int order = 4;
        int patchStep = 1;
        int step = 4;
        int pointCount = 0; // 0: to be computed
        int controlCount = 0;
        bool basisSet = false;
        double tension = 0.0;
        double basis[4][4] = {};
        double derivative[4][3] = {};
        // Values and derivatives of the four basis functions at the
        // samples of one span (uniform bases: every span alike).
        double* values = nullptr;
        double* derivatives = nullptr;
        int sampleCount = 0;
    };

    // Samples per span of a uniform basis.
    static int SamplesPerSpan(const Direction& direction) { return direction.patchStep * direction.step; }
    // Control-point index with wrapping (modulo the count, so small grids
    // stay inside).
    static int Wrap(int index, int count);
    static void LoadType(Direction& direction, int type);
    static void LoadCardinal(Direction& direction, double tension);
    static int UniformPointCount(const Direction& direction);
    void ComputeUniformBasis(Direction& direction);
    // Span and sample index of an output position along a uniform direction.
    static void LocateUniformSample(const Direction& direction, int position, int& span, int& sample);

    void DetectCollapsedEdges();
    void FixCollapsedNormals();
    void AllocateTangents();
    // Point counts beyond the int range, or of zero, mean nothing to do.
    bool HasOutput();
    void SetTablesDirty() { mTablesDirty = true; }

    static void FreeBlock(double*& block);
    static double* AllocateDoubles(size_t count);

    Direction mU;
    Direction mV;
    ZevVector4* mControlPoints = nullptr;
    ZevVector4* mPoints = nullptr;
    ZevVector4* mNormals = nullptr;
    ZevVector4* mUTangents = nullptr;
    ZevVector4* mVTangents = nullptr;
    size_t mTangentCount = 0;
    // 16 products per (U sample, V sample) pair of a span.
    double* mPointTable = nullptr;
    double* mUTangentTable = nullptr;
    double* mVTangentTable = nullptr;
    bool mTablesDirty = true;
    bool mControlPointsChanged = true;
    bool mUStartCollapsed = false;
    bool mUEndCollapsed = false;
    bool mVStartCollapsed = false;
    bool mVEndCollapsed = false;
    bool mEvaluationFailed = false;
};

// An evaluator of the two patch types (see SetUType), made through the
// toolkit's allocation hooks; give it back with Destroy.
ZevSurfaceEvaluator* CreatePatchEvaluator(int uType, int vType);
