/*
 * Samples a surface given by a grid of control points into a grid of points and unnormalised
 * normals. Setting a type, tension or step marks the weight tables dirty; Evaluate rebuilds them
 * when needed, refreshes the collapsed-edge flags after new control points, and writes into the
 * caller's buffers. Each output point blends 4 x 4 control points with weights looked up by its
 * sample within the U and V spans. Bases, control points and both buffers must be set before
 * Evaluate, with each buffer holding the U point count times the V point count.
 */
#include "scene/processing/converter/zev_surface_evaluator.h"

#include "scene/core/zev_alloc.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The order is the number of control points a span uses, and patchStep is how many points the next
// span moves on. rows[i] belongs to the span's i-th control point; rows beyond the order are zero,
// so the 4 x 4 loops need no special case for lower orders.
struct PatchBasisRow {
    int order;
    int patchStep;
    double rows[4][4];
};

// Rows (a, b, c, d) of B(t) = a t^3 + b t^2 + c t + d, per patch type.
const PatchBasisRow kPatchBases[5] = {
    {4, 3, {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}}},
    {3, 2, {{0, 1, -2, 1}, {0, -2, 2, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}},
    {4, 1, {{-0.5, 1, -0.5, 0}, {1.5, -2.5, 0, 1}, {-1.5, 2, 0.5, 0}, {0.5, -0.5, 0, 0}}},
    {4,
     1,
     {{-1.0 / 6, 0.5, -0.5, 1.0 / 6}, {0.5, -1, 0, 2.0 / 3}, {-0.5, 0.5, 0.5, 1.0 / 6}, {1.0 / 6, 0, 0, 0}}},
    {2, 1, {{0, 0, -1, 1}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
};

void StoreDerivatives(double (&derivative)[4][3], const double (&basis)[4][4])
{
    for (int i = 0; i < 4; ++i) {
        derivative[i][0] = 3.0 * basis[i][0];
        derivative[i][1] = 2.0 * basis[i][1];
        derivative[i][2] = basis[i][2];
    }
}

// Each of |dx|, |dy|, |dz| summed between neighbours below 1e-8.
bool IsCollapsedRun(const ZevVector4* points, int first, int stride, int count)
{
    double sums[3] = {0.0, 0.0, 0.0};
    for (int k = 1; k < count; ++k) {
        const ZevVector4& a = points[first + (k - 1) * stride];
        const ZevVector4& b = points[first + k * stride];
        for (int axis = 0; axis < 3; ++axis)
            sums[axis] += std::fabs(b[axis] - a[axis]);
    }
    return sums[0] < 1e-8 && sums[1] < 1e-8 && sums[2] < 1e-8;
}

// Leaves the fourth component of the result alone. The result must not share storage with an
// operand, as its first components are written before the operands are fully read.
void CrossInto(ZevVector4& out, const ZevVector4& a, const ZevVector4& b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

ZevSurfaceEvaluator::ZevSurfaceEvaluator() = default;

ZevSurfaceEvaluator::~ZevSurfaceEvaluator()
{
    FreeBlock(mU.values);
    FreeBlock(mU.derivatives);
    FreeBlock(mV.values);
    FreeBlock(mV.derivatives);
    FreeBlock(mPointTable);
    FreeBlock(mUTangentTable);
    FreeBlock(mVTangentTable);
    ZevFree(mUTangents);
    ZevFree(mVTangents);
}

// Fits only objects placed in a ZevMalloc block, as CreatePatchEvaluator does: the destructor is
// run by hand, then the block is released.
void ZevSurfaceEvaluator::Destroy()
{
    this->~ZevSurfaceEvaluator();
    ZevFree(this);
}

ZevSurfaceEvaluator* CreatePatchEvaluator(int uType, int vType)
{
    void* block = ZevMalloc(sizeof(ZevSurfaceEvaluator));
    ZevSurfaceEvaluator* evaluator = new (block) ZevSurfaceEvaluator();
    evaluator->SetUType(uType);
    evaluator->SetVType(vType);
    return evaluator;
}

void ZevSurfaceEvaluator::FreeBlock(double*& block)
{
    ZevFree(block);
    block = nullptr;
}

double* ZevSurfaceEvaluator::AllocateDoubles(size_t count)
{
    return static_cast<double*>(ZevCalloc(count ? count : 1, sizeof(double)));
}

// The remainder takes the sign of the index in C++, so negative ones are shifted up: with a count
// of 4, index 5 gives 1 and -1 gives 3.
int ZevSurfaceEvaluator::Wrap(int index, int count)
{
    if (count <= 0)
        return 0;
    const int wrapped = index % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

void ZevSurfaceEvaluator::LoadType(Direction& direction, int type)
{
    const PatchBasisRow& row = kPatchBases[type];
    std::memcpy(direction.basis, row.rows, sizeof(direction.basis));
    StoreDerivatives(direction.derivative, direction.basis);
    direction.order = row.order;
    direction.patchStep = row.patchStep;
    direction.basisSet = true;
}

// The tension enters as s / 2. With s = 1 the rows come to (-0.5, 1, -0.5, 0), (1.5, -2.5, 0, 1),
// (-1.5, 2, 0.5, 0) and (0.5, -0.5, 0, 0), the same as the third entry of kPatchBases.
void ZevSurfaceEvaluator::LoadCardinal(Direction& direction, double s)
{
    const double rows[4][4] = {{-s / 2, s, -s / 2, 0},
                               {2 - s / 2, s / 2 - 3, 0, 1},
                               {s / 2 - 2, 3 - s, s / 2, 0},
                               {s / 2, -s / 2, 0, 0}};
    std::memcpy(direction.basis, rows, sizeof(direction.basis));
    StoreDerivatives(direction.derivative, direction.basis);
    direction.order = 4;
    direction.patchStep = 1;
    direction.tension = s;
    direction.basisSet = true;
}

// A type out of range is ignored and the earlier basis stays. An accepted one also resets the step
// to 4, so a custom step has to be set after the type; SetUStep marks the tables dirty.
void ZevSurfaceEvaluator::SetUType(int type)
{
    if (type < eBezier || type > eLinear)
        return;
    LoadType(mU, type);
    SetUStep(4);
}

void ZevSurfaceEvaluator::SetVType(int type)
{
    if (type < eBezier || type > eLinear)
        return;
    LoadType(mV, type);
    SetVStep(4);
}

void ZevSurfaceEvaluator::SetUCardinal(double tension)
{
    LoadCardinal(mU, tension);
    mU.pointCount = 0;
    SetTablesDirty();
}

void ZevSurfaceEvaluator::SetVCardinal(double tension)
{
    LoadCardinal(mV, tension);
    mV.pointCount = 0;
    SetTablesDirty();
}

// Zero becomes 1, since a zero step would give spans without samples. A negative step is stored,
// but UniformPointCount then yields -1 and Evaluate refuses to run.
int ZevSurfaceEvaluator::SetUStep(int step)
{
    mU.step = step == 0 ? 1 : step;
    mU.pointCount = 0;
    SetTablesDirty();
    return mU.step;
}

int ZevSurfaceEvaluator::SetVStep(int step)
{
    mV.step = step == 0 ? 1 : step;
    mV.pointCount = 0;
    SetTablesDirty();
    return mV.step;
}

// Closing changes how many spans there are, not the weights inside one, so the tables are not
// marked dirty; Evaluate notices a changed output size by itself.
void ZevSurfaceEvaluator::SetUClosed(bool closed)
{
    mU.closed = closed ? 1 : 0;
    mU.pointCount = 0;
}

void ZevSurfaceEvaluator::SetVClosed(bool closed)
{
    mV.closed = closed ? 1 : 0;
    mV.pointCount = 0;
}

// The points are borrowed, not copied, so they must stay valid while the evaluator uses them.
// Point (u, v) lies at v * uCount + u. The changed flag makes the collapsed edges be looked for
// again.
void ZevSurfaceEvaluator::SetControlPoints(ZevVector4* points, int uCount, int vCount)
{
    mControlPoints = points;
    mU.controlCount = uCount;
    mV.controlCount = vCount;
    mU.pointCount = 0;
    mV.pointCount = 0;
    mControlPointsChanged = true;
}

void ZevSurfaceEvaluator::SetPointBuffer(ZevVector4* points) { mPoints = points; }

void ZevSurfaceEvaluator::SetNormalBuffer(ZevVector4* normals) { mNormals = normals; }

void ZevSurfaceEvaluator::SetArray(int, double*) {}

// Yields -1 when the count does not fit or there are no samples. An open direction adds one point
// for t = 1: order 4, patch step 3, step 4 and 7 control points give 12 samples per span, 3 / 3 +
// 1 = 2 spans and 25 points. Closed, with order 4, patch step 1, step 4 and 6 control points,
// there are 4 + 2 = 6 spans and 24 points.
int ZevSurfaceEvaluator::UniformPointCount(const Direction& direction)
{
    const int64_t samples = static_cast<int64_t>(direction.patchStep) * direction.step;
    if (samples <= 0 || samples > INT_MAX / 2)
        return -1;
    const int64_t reach = direction.controlCount - direction.order;
    int64_t spans = direction.closed ? direction.order + reach / direction.patchStep
                                     : reach / direction.patchStep + 1;
    if (spans < 0)
        spans = 0;
    const int64_t points = samples * spans + (direction.closed ? 0 : 1);
    return points > INT_MAX ? -1 : static_cast<int>(points);
}

int ZevSurfaceEvaluator::GetUPointCount()
{
    if (mU.pointCount == 0)
        mU.pointCount = UniformPointCount(mU);
    return mU.pointCount;
}

int ZevSurfaceEvaluator::GetVPointCount()
{
    if (mV.pointCount == 0)
        mV.pointCount = UniformPointCount(mV);
    return mV.pointCount;
}

bool ZevSurfaceEvaluator::HasOutput()
{
    const int64_t u = GetUPointCount();
    const int64_t v = GetVPointCount();
    return u > 0 && v > 0 && u * v <= INT_MAX && mControlPoints && mU.controlCount > 0 && mV.controlCount > 0;
}

// Splits an output position into span and sample; pointCount must already be filled in. With 12
// samples per span and 25 points, position 12 is sample 0 of span 1, while position 24 becomes
// sample 12 of span 1, as no span 2 exists.
void ZevSurfaceEvaluator::LocateUniformSample(const Direction& direction, int position, int& span, int& sample)
{
    const int n = SamplesPerSpan(direction);
    span = position / n;
    sample = position % n;
    if (!direction.closed && span > 0 && sample == 0 && position == direction.pointCount - 1) {
        // The closing t = 1 of the last span of an open direction.
        span -= 1;
        sample = n;
    }
}

// Tabulates n + 1 samples from t = 0 to 1, the extra one serving the end of an open direction. The
// first entry of kPatchBases gives 0.125, 0.375, 0.375 and 0.125 at t = 0.5.
void ZevSurfaceEvaluator::ComputeUniformBasis(Direction& direction)
{
    const int n = SamplesPerSpan(direction);
    direction.sampleCount = n + 1;
    FreeBlock(direction.values);
    FreeBlock(direction.derivatives);
    direction.values = AllocateDoubles(static_cast<size_t>(n + 1) * 4);
    direction.derivatives = AllocateDoubles(static_cast<size_t>(n + 1) * 4);
    const double delta = 1.0 / n;
    double t = 0.0;
    for (int s = 0; s <= n; ++s, t += delta) {
        for (int i = 0; i < 4; ++i) {
            const double* b = direction.basis[i];
            const double* d = direction.derivative[i];
            direction.values[s * 4 + i] = ((b[0] * t + b[1]) * t + b[2]) * t + b[3];
            direction.derivatives[s * 4 + i] = (d[0] * t + d[1]) * t + d[2];
        }
    }
}

void ZevSurfaceEvaluator::ComputeUBasis() { ComputeUniformBasis(mU); }

void ZevSurfaceEvaluator::ComputeVBasis() { ComputeUniformBasis(mV); }

// Stores 16 weights per pair of samples, with the U sample running fastest; within them, entry 4 *
// j + i belongs to row j and column i of the control points. The tangent tables share this layout,
// so one offset serves all three. Both bases have to be computed first.
void ZevSurfaceEvaluator::ComputePointWeights()
{
    const size_t pairs = static_cast<size_t>(mU.sampleCount) * mV.sampleCount;
    FreeBlock(mPointTable);
    mPointTable = AllocateDoubles(pairs * 16);
    for (int sv = 0; sv < mV.sampleCount; ++sv)
        for (int su = 0; su < mU.sampleCount; ++su) {
            double* entry = mPointTable + (static_cast<size_t>(sv) * mU.sampleCount + su) * 16;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    entry[4 * j + i] = mU.values[su * 4 + i] * mV.values[sv * 4 + j];
        }
}

void ZevSurfaceEvaluator::ComputeUTangentWeights()
{
    const size_t pairs = static_cast<size_t>(mU.sampleCount) * mV.sampleCount;
    FreeBlock(mUTangentTable);
    mUTangentTable = AllocateDoubles(pairs * 16);
    // Scales the derivative by half a sample step, 0.5 / 12 for 12 samples per span. This changes
    // the length of the tangents and normals but not their direction.
    const double scale = 0.5 / SamplesPerSpan(mU);
    for (int sv = 0; sv < mV.sampleCount; ++sv)
        for (int su = 0; su < mU.sampleCount; ++su) {
            double* entry = mUTangentTable + (static_cast<size_t>(sv) * mU.sampleCount + su) * 16;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    entry[4 * j + i] = mU.derivatives[su * 4 + i] * mV.values[sv * 4 + j] * scale;
        }
}

void ZevSurfaceEvaluator::ComputeVTangentWeights()
{
    const size_t pairs = static_cast<size_t>(mU.sampleCount) * mV.sampleCount;
    FreeBlock(mVTangentTable);
    mVTangentTable = AllocateDoubles(pairs * 16);
    const double scale = 0.5 / SamplesPerSpan(mV);
    for (int sv = 0; sv < mV.sampleCount; ++sv)
        for (int su = 0; su < mU.sampleCount; ++su) {
            double* entry = mVTangentTable + (static_cast<size_t>(sv) * mU.sampleCount + su) * 16;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    entry[4 * j + i] = mU.values[su * 4 + i] * mV.derivatives[sv * 4 + j] * scale;
        }
}

void ZevSurfaceEvaluator::ComputeRationalSums() {}

void ZevSurfaceEvaluator::AllocateTangents()
{
    const size_t count = static_cast<size_t>(GetUPointCount()) * static_cast<size_t>(GetVPointCount());
    ZevFree(mUTangents);
    ZevFree(mVTangents);
    mUTangents = static_cast<ZevVector4*>(ZevCalloc(count ? count : 1, sizeof(ZevVector4)));
    mVTangents = static_cast<ZevVector4*>(ZevCalloc(count ? count : 1, sizeof(ZevVector4)));
    mTangentCount = count;
}

void ZevSurfaceEvaluator::GetSampleWeights(int row, int column, int indices[16], double weights[16])
{
    int uSpan = 0, uSample = 0, vSpan = 0, vSample = 0;
    LocateUniformSample(mU, column, uSpan, uSample);
    LocateUniformSample(mV, row, vSpan, vSample);
    const double* entry = mPointTable + (static_cast<size_t>(vSample) * mU.sampleCount + uSample) * 16;
    for (int j = 0; j < 4; ++j) {
        const int r = Wrap(vSpan * mV.patchStep + j, mV.controlCount);
        for (int i = 0; i < 4; ++i) {
            // Wrapping joins a closed direction: with 6 control points and patch step 1, span 4
            // uses 4, 5, 0 and 1. It also keeps the surplus indices of lower orders in range;
            // their weights are zero.
            const int c = Wrap(uSpan * mU.patchStep + i, mU.controlCount);
            indices[4 * j + i] = r * mU.controlCount + c;
            weights[4 * j + i] = entry[4 * j + i];
        }
    }
}

// Zero weights are skipped, so an order of 2 in both directions adds at most 4 entries instead of
// 16.
void ZevSurfaceEvaluator::AddSampleWeights(ZevWeightedMapping* mapping, int outputPoint, const int indices[16],
                                           const double weights[16])
{
    for (int k = 0; k < 16; ++k)
        if (weights[k] != 0.0)
            mapping->Add(indices[k], outputPoint, weights[k]);
}

int ZevSurfaceEvaluator::FillMapping(ZevWeightedMapping* mapping)
{
    const int uPoints = GetUPointCount();
    const int vPoints = GetVPointCount();
    int indices[16];
    double weights[16];
    int outputPoint = 0;
    for (int row = 0; row < vPoints; ++row)
        for (int column = 0; column < uPoints; ++column, ++outputPoint) {
            GetSampleWeights(row, column, indices, weights);
            AddSampleWeights(mapping, outputPoint, indices, weights);
        }
    return uPoints;
}

void ZevSurfaceEvaluator::EvaluatePoints()
{
    const int uPoints = GetUPointCount();
    const int vPoints = GetVPointCount();
    for (int row = 0; row < vPoints; ++row) {
        int vSpan = 0, vSample = 0;
        LocateUniformSample(mV, row, vSpan, vSample);
        int rows[4];
        for (int j = 0; j < 4; ++j)
            rows[j] = Wrap(vSpan * mV.patchStep + j, mV.controlCount) * mU.controlCount;
        for (int column = 0; column < uPoints; ++column) {
            int uSpan = 0, uSample = 0;
            LocateUniformSample(mU, column, uSpan, uSample);
            int columns[4];
            for (int i = 0; i < 4; ++i)
                columns[i] = Wrap(uSpan * mU.patchStep + i, mU.controlCount);
            const size_t offset = (static_cast<size_t>(vSample) * mU.sampleCount + uSample) * 16;
            const double* t = mPointTable + offset;
            const double* tu = mUTangentTable + offset;
            const double* tv = mVTangentTable + offset;
            double point[3] = {0, 0, 0}, du[3] = {0, 0, 0}, dv[3] = {0, 0, 0};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const ZevVector4& p = mControlPoints[rows[j] + columns[i]];
                    const int k = 4 * j + i;
                    for (int axis = 0; axis < 3; ++axis) {
                        point[axis] += t[k] * p[axis];
                        du[axis] += tu[k] * p[axis];
                        dv[axis] += tv[k] * p[axis];
                    }
                }
            const size_t index = static_cast<size_t>(row) * uPoints + column;
            for (int axis = 0; axis < 3; ++axis) {
                mPoints[index][axis] = point[axis];
                mUTangents[index][axis] = du[axis];
                mVTangents[index][axis] = dv[axis];
            }
            // V cross U, not normalised: with U along x and V along y the normal points to -z.
            CrossInto(mNormals[index], mVTangents[index], mUTangents[index]);
        }
    }
    FixCollapsedNormals();
}

// An edge counts as collapsed when its outermost or second line of points is. The range checks
// cover grids with a single row or column, where the second line would have index -1.
void ZevSurfaceEvaluator::DetectCollapsedEdges()
{
    const int uc = mU.controlCount;
    const int vc = mV.controlCount;
    auto rowCollapsed = [&](int r) { return r >= 0 && r < vc && IsCollapsedRun(mControlPoints, r * uc, 1, uc); };
    auto columnCollapsed = [&](int c) { return c >= 0 && c < uc && IsCollapsedRun(mControlPoints, c, uc, vc); };
    mVStartCollapsed = rowCollapsed(0) || rowCollapsed(1);
    mVEndCollapsed = rowCollapsed(vc - 1) || rowCollapsed(vc - 2);
    mUStartCollapsed = columnCollapsed(0) || columnCollapsed(1);
    mUEndCollapsed = columnCollapsed(uc - 1) || columnCollapsed(uc - 2);
    mControlPointsChanged = false;
}

// On a collapsed edge the tangent along it can vanish, and the cross product with it. The whole
// edge gets one normal instead, crossed from the edge's own tangent leading away from it and the
// other tangent one sample further in. The V edges come last and so decide the shared corners.
void ZevSurfaceEvaluator::FixCollapsedNormals()
{
    const int nu = GetUPointCount();
    const int nv = GetVPointCount();
    if (nu < 2 || nv < 2)
        return;
    auto at = [nu](int x, int y) { return static_cast<size_t>(y) * nu + x; };
    if (mUStartCollapsed)
        for (int y = 0; y < nv; ++y)
            CrossInto(mNormals[at(0, y)], mVTangents[at(1, 0)], mUTangents[at(0, 0)]);
    if (mUEndCollapsed)
        for (int y = 0; y < nv; ++y)
            CrossInto(mNormals[at(nu - 1, y)], mVTangents[at(nu - 2, 0)], mUTangents[at(nu - 1, 0)]);
    if (mVStartCollapsed)
        for (int x = 0; x < nu; ++x)
            CrossInto(mNormals[at(x, 0)], mVTangents[at(0, 0)], mUTangents[at(0, 1)]);
    if (mVEndCollapsed)
        for (int x = 0; x < nu; ++x)
            CrossInto(mNormals[at(x, nv - 1)], mVTangents[at(0, nv - 1)], mUTangents[at(0, nv - 2)]);
}

// Refreshes all four flags if the control points have changed, so it can be asked before Evaluate.
bool ZevSurfaceEvaluator::IsUStartCollapsed()
{
    if (mControlPointsChanged && mControlPoints)
        DetectCollapsedEdges();
    return mUStartCollapsed;
}

bool ZevSurfaceEvaluator::IsUEndCollapsed()
{
    if (mControlPointsChanged && mControlPoints)
        DetectCollapsedEdges();
    return mUEndCollapsed;
}

bool ZevSurfaceEvaluator::IsVStartCollapsed()
{
    if (mControlPointsChanged && mControlPoints)
        DetectCollapsedEdges();
    return mVStartCollapsed;
}

bool ZevSurfaceEvaluator::IsVEndCollapsed()
{
    if (mControlPointsChanged && mControlPoints)
        DetectCollapsedEdges();
    return mVEndCollapsed;
}

// Returns -1 when something needed is missing or there is no output, 0 without a mapping, and
// otherwise the U point count.
int ZevSurfaceEvaluator::Evaluate(ZevWeightedMapping* mapping)
{
    if (!mU.basisSet || !mV.basisSet || !mPoints || !mNormals || !HasOutput())
        return -1;
    const size_t outputCount = static_cast<size_t>(GetUPointCount()) * static_cast<size_t>(GetVPointCount());
    // The size check catches changes that leave the tables clean, such as closing a direction or a
    // new control grid. The order inside matters: the weight tables read the values and sample
    // counts of both bases.
    if (mTablesDirty || mTangentCount != outputCount) {
        ComputeUBasis();
        ComputeVBasis();
        ComputePointWeights();
        ComputeUTangentWeights();
        ComputeVTangentWeights();
        ComputeRationalSums();
        AllocateTangents();
        mTablesDirty = false;
    }
    if (mControlPointsChanged)
        DetectCollapsedEdges();
    mEvaluationFailed = false;
    EvaluatePoints();
    if (mEvaluationFailed)
        return -1;
    return mapping ? FillMapping(mapping) : 0;
}
