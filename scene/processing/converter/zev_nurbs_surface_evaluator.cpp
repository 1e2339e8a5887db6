#include "scene/processing/converter/zev_nurbs_surface_evaluator.h"

#include "scene/core/zev_alloc.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

const double kEmptyKnotInterval = 1e-8;

void FreeInts(int*& block)
{
    ZevFree(block);
    block = nullptr;
}

} // namespace

int CountKnotSpans(const double* knots, int knotCount, int order)
{
    if (!knots)
        return 0;
    int spans = 0;
    for (int i = order - 1; i <= knotCount - order - 1; ++i)
        if (knots[i + 1] - knots[i] > kEmptyKnotInterval)
            ++spans;
    return spans;
}

ZevNurbsSurfaceEvaluator* CreateNurbsEvaluator(int uOrder, int vOrder)
{
    void* block = ZevMalloc(sizeof(ZevNurbsSurfaceEvaluator));
    ZevNurbsSurfaceEvaluator* evaluator = new (block) ZevNurbsSurfaceEvaluator();
    evaluator->SetUOrder(uOrder);
    evaluator->SetVOrder(vOrder);
    return evaluator;
}

ZevNurbsSurfaceEvaluator::~ZevNurbsSurfaceEvaluator()
{
    FreeInts(mUSpans.windowStarts);
    FreeInts(mUSpans.positionSpan);
    FreeInts(mVSpans.windowStarts);
    FreeInts(mVSpans.positionSpan);
    FreeBlock(mRationalSums);
}

void ZevNurbsSurfaceEvaluator::SetUOrder(int order)
{
    mU.order = order;
    mU.patchStep = 1;
    mU.basisSet = true;
    mU.pointCount = 0;
    SetTablesDirty();
}

void ZevNurbsSurfaceEvaluator::SetVOrder(int order)
{
    mV.order = order;
    mV.patchStep = 1;
    mV.basisSet = true;
    mV.pointCount = 0;
    SetTablesDirty();
}

void ZevNurbsSurfaceEvaluator::SetArray(int kind, double* values)
{
    switch (kind) {
    case eWeights:
        mWeights = values;
        break;
    case eUKnots:
        mUSpans.knots = values;
        SetTablesDirty();
        break;
    case eVKnots:
        mVSpans.knots = values;
        SetTablesDirty();
        break;
    case eWeightedPoints:
        mWeightedPoints = values;
        break;
    default:
        break;
    }
    mU.pointCount = 0;
    mV.pointCount = 0;
}

int ZevNurbsSurfaceEvaluator::KnotCount(const Direction& direction)
{
    return direction.closed ? direction.controlCount + 2 * direction.order - 1
                            : direction.controlCount + direction.order;
}

int ZevNurbsSurfaceEvaluator::SpanPointCount(Direction& direction, const Spans& spans)
{
    if (direction.order < 2 || direction.order > 4 || direction.controlCount < direction.order || !spans.knots)
        return -1;
    const int64_t count = CountKnotSpans(spans.knots, KnotCount(direction), direction.order);
    if (count == 0 || direction.step <= 0)
        return -1;
    const int64_t points = count * direction.step + (direction.closed ? 0 : 1);
    return points > INT_MAX ? -1 : static_cast<int>(points);
}

int ZevNurbsSurfaceEvaluator::GetUPointCount()
{
    if (mU.pointCount == 0)
        mU.pointCount = SpanPointCount(mU, mUSpans);
    return mU.pointCount;
}

int ZevNurbsSurfaceEvaluator::GetVPointCount()
{
    if (mV.pointCount == 0)
        mV.pointCount = SpanPointCount(mV, mVSpans);
    return mV.pointCount;
}

double ZevNurbsSurfaceEvaluator::BasisValue(double t, int j, int k, const double* knots)
{
    if (k <= 1)
        return knots[j] <= t && t < knots[j + 1] ? 1.0 : 0.0;
    double value = 0.0;
    const double left = knots[j + k - 1] - knots[j];
    if (left > kEmptyKnotInterval)
        value += (t - knots[j]) / left * BasisValue(t, j, k - 1, knots);
    const double right = knots[j + k] - knots[j + 1];
    if (right > kEmptyKnotInterval)
        value += (knots[j + k] - t) / right * BasisValue(t, j + 1, k - 1, knots);
    return value;
}

double ZevNurbsSurfaceEvaluator::BasisDerivative(double t, int j, int k, const double* knots)
{
    if (k <= 1)
        return 0.0;
    double value = 0.0;
    const double left = knots[j + k - 1] - knots[j];
    if (left > kEmptyKnotInterval)
        value += (BasisDerivative(t, j, k - 1, knots) * (t - knots[j]) + BasisValue(t, j, k - 1, knots)) / left;
    const double right = knots[j + k] - knots[j + 1];
    if (right > kEmptyKnotInterval)
        value += (BasisDerivative(t, j + 1, k - 1, knots) * (knots[j + k] - t) -
                  BasisValue(t, j + 1, k - 1, knots)) /
                 right;
    return value;
}

void ZevNurbsSurfaceEvaluator::BuildSpans(Direction& direction, Spans& spans)
{
    const int k = direction.order;
    const int knotCount = KnotCount(direction);
    spans.count = CountKnotSpans(spans.knots, knotCount, k);
    FreeInts(spans.windowStarts);
    FreeInts(spans.positionSpan);
    spans.windowStarts = static_cast<int*>(ZevMalloc(sizeof(int) * static_cast<size_t>(spans.count)));
    int q = 0;
    for (int i = k - 1; i <= knotCount - k - 1; ++i)
        if (spans.knots[i + 1] - spans.knots[i] > kEmptyKnotInterval)
            spans.windowStarts[q++] = i - k + 1;
    const int points = direction.pointCount;
    spans.positionSpan = static_cast<int*>(ZevMalloc(sizeof(int) * static_cast<size_t>(points)));
    for (int position = 0; position < points; ++position) {
        const int span = position / direction.step;
        spans.positionSpan[position] = span < spans.count ? span : spans.count - 1;
    }
}

void ZevNurbsSurfaceEvaluator::ComputeNurbsBasis(Direction& direction, Spans& spans)
{
    BuildSpans(direction, spans);
    const int k = direction.order;
    const int s = direction.step;
    const int points = direction.pointCount;
    direction.sampleCount = points;
    FreeBlock(direction.values);
    FreeBlock(direction.derivatives);
    direction.values = AllocateDoubles(static_cast<size_t>(points) * 4);
    direction.derivatives = AllocateDoubles(static_cast<size_t>(points) * 4);
    const int knotCount = KnotCount(direction);
    int position = 0;
    int q = 0;
    for (int i = k - 1; i <= knotCount - k - 1 && position < points; ++i) {
        const double a = spans.knots[i];
        const double b = spans.knots[i + 1];
        if (!(b - a > kEmptyKnotInterval))
            continue;
        const bool last = q == spans.count - 1;
        const int samples = last && !direction.closed ? s + 1 : s;
        const double delta = (b - a) / (s + 1e-8);
        double t = a;
        const int window = i - k + 1;
        for (int l = 0; l < samples && position < points; ++l, t += delta, ++position)
            for (int m = 0; m < 4; ++m) {
                // Functions past the order have no support on this span.
                const bool supported = m < k;
                direction.values[position * 4 + m] = supported ? BasisValue(t, window + m, k, spans.knots) : 0.0;
                direction.derivatives[position * 4 + m] =
                    supported ? BasisDerivative(t, window + m, k, spans.knots) : 0.0;
            }
        ++q;
    }
}

void ZevNurbsSurfaceEvaluator::ComputeUBasis() { ComputeNurbsBasis(mU, mUSpans); }

void ZevNurbsSurfaceEvaluator::ComputeVBasis() { ComputeNurbsBasis(mV, mVSpans); }

// kind 0 takes basis values, 1 derivatives, per direction.
void ZevNurbsSurfaceEvaluator::FillProducts(double*& table, int uKind, int vKind)
{
    const int uPoints = mU.pointCount;
    const int vPoints = mV.pointCount;
    FreeBlock(table);
    table = AllocateDoubles(static_cast<size_t>(uPoints) * vPoints * 16);
    const double* uValues = uKind ? mU.derivatives : mU.values;
    const double* vValues = vKind ? mV.derivatives : mV.values;
    double* entry = table;
    for (int row = 0; row < vPoints; ++row)
        for (int column = 0; column < uPoints; ++column, entry += 16)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    entry[4 * j + i] = uValues[column * 4 + i] * vValues[row * 4 + j];
}

void ZevNurbsSurfaceEvaluator::ComputePointWeights() { FillProducts(mPointTable, 0, 0); }

void ZevNurbsSurfaceEvaluator::ComputeUTangentWeights() { FillProducts(mUTangentTable, 1, 0); }

void ZevNurbsSurfaceEvaluator::ComputeVTangentWeights() { FillProducts(mVTangentTable, 0, 1); }

// The 16 control-point indices (row j, column i of the windows) of every
// output point, in output order.
template <typename Visit>
void ZevNurbsSurfaceEvaluator::VisitOutputWindows(Visit visit) const
{
    int indices[16];
    size_t point = 0;
    for (int row = 0; row < mV.pointCount; ++row) {
        const int rowStart = mVSpans.windowStarts[mVSpans.positionSpan[row]];
        for (int column = 0; column < mU.pointCount; ++column, ++point) {
            const int columnStart = mUSpans.windowStarts[mUSpans.positionSpan[column]];
            for (int j = 0; j < 4; ++j) {
                const int rowOffset = Wrap(rowStart + j, mV.controlCount) * mU.controlCount;
                for (int i = 0; i < 4; ++i)
                    indices[4 * j + i] = rowOffset + Wrap(columnStart + i, mU.controlCount);
            }
            visit(point, indices);
        }
    }
}

void ZevNurbsSurfaceEvaluator::ComputeRationalSums()
{
    FreeBlock(mRationalSums);
    mRationalSums = AllocateDoubles(static_cast<size_t>(mU.pointCount) * mV.pointCount * 3);
    if (!mWeights)
        return;
    VisitOutputWindows([this](size_t point, const int* indices) {
        const double* t = mPointTable + point * 16;
        const double* tu = mUTangentTable + point * 16;
        const double* tv = mVTangentTable + point * 16;
        double* sums = mRationalSums + point * 3;
        for (int k = 0; k < 16; ++k) {
            const double w = mWeights[indices[k]];
            sums[0] += t[k] * w;
            sums[1] += tu[k] * w;
            sums[2] += tv[k] * w;
        }
    });
}

bool ZevNurbsSurfaceEvaluator::Ready() const { return mWeights && mWeightedPoints && mRationalSums; }

void ZevNurbsSurfaceEvaluator::EvaluatePoints()
{
    if (!Ready()) {
        mEvaluationFailed = true;
        return;
    }
    const int controlCount = mU.controlCount * mV.controlCount;
    for (int c = 0; c < controlCount; ++c)
        for (int axis = 0; axis < 3; ++axis)
            mWeightedPoints[c * 3 + axis] = mWeights[c] * mControlPoints[c][axis];
    VisitOutputWindows([this](size_t point, const int* indices) {
        const double* t = mPointTable + point * 16;
        const double* tu = mUTangentTable + point * 16;
        const double* tv = mVTangentTable + point * 16;
        double sum[3] = {0, 0, 0}, du[3] = {0, 0, 0}, dv[3] = {0, 0, 0};
        for (int k = 0; k < 16; ++k) {
            const double* q = mWeightedPoints + static_cast<size_t>(indices[k]) * 3;
            for (int axis = 0; axis < 3; ++axis) {
                sum[axis] += t[k] * q[axis];
                du[axis] += tu[k] * q[axis];
                dv[axis] += tv[k] * q[axis];
            }
        }
        const double* sums = mRationalSums + point * 3;
        const double w = sums[0];
        if (w == 0.0 || !std::isfinite(w)) {
            mEvaluationFailed = true;
            return;
        }
        ZevVector4& out = mPoints[point];
        ZevVector4& uTangent = mUTangents[point];
        ZevVector4& vTangent = mVTangents[point];
        for (int axis = 0; axis < 3; ++axis) {
            out[axis] = sum[axis] / w;
            uTangent[axis] = (du[axis] - out[axis] * sums[1]) / w;
            vTangent[axis] = (dv[axis] - out[axis] * sums[2]) / w;
        }
        ZevVector4& normal = mNormals[point];
        normal[0] = vTangent[1] * uTangent[2] - vTangent[2] * uTangent[1];
        normal[1] = vTangent[2] * uTangent[0] - vTangent[0] * uTangent[2];
        normal[2] = vTangent[0] * uTangent[1] - vTangent[1] * uTangent[0];
    });
    if (!mEvaluationFailed)
        FixCollapsedNormals();
}

int ZevNurbsSurfaceEvaluator::FillMapping(ZevWeightedMapping* mapping)
{
    const int uPoints = GetUPointCount();
    GetVPointCount();
    double weights[16];
    VisitOutputWindows([&](size_t point, const int* indices) {
        const double* t = mPointTable + point * 16;
        for (int k = 0; k < 16; ++k)
            weights[k] = t[k] * (mWeights ? mWeights[indices[k]] : 1.0);
        AddSampleWeights(mapping, static_cast<int>(point), indices, weights);
    });
    return uPoints;
}
