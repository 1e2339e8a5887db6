/*
 * Copies patches and moves their fields to and from a content stream. Reader and writer must keep
 * the same order of fields: types, counts and steps, six flag bytes, the surface mode, then the
 * base class's content. The grid size is checked both when it is set directly and when it is read,
 * so the product of the counts stays within an int.
 */
#include "scene/geometry/zev_patch.h"

#include "scene/geometry/zev_content_stream.h"
#include "scene/geometry/zev_nurbs_grid.h"

#include <cstdint>
#include <initializer_list>

ZevObject& ZevPatch::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const ZevPatch& source = static_cast<const ZevPatch&>(other);
    Reset();
    mSurfaceMode = source.mSurfaceMode;
    mUStep = source.mUStep;
    mVStep = source.mVStep;
    mUClosed = source.mUClosed;
    mVClosed = source.mVClosed;
    mUCappedBottom = source.mUCappedBottom;
    mUCappedTop = source.mUCappedTop;
    mVCappedBottom = source.mVCappedBottom;
    mVCappedTop = source.mVCappedTop;
    // Comes after Reset, which zeroes the counts and types that this call stores again along with
    // sizing the points.
    InitControlPoints(source.mUCount, source.GetPatchUType(), source.mVCount, source.GetPatchVType());
    return ZevGeometry::Copy(other);
}

void ZevPatch::Construct(const ZevObject* cloneSource)
{
    ZevGeometry::Construct(cloneSource);
    Reset();
}

void ZevPatch::Destruct(bool recursive)
{
    Reset();
    ZevGeometry::Destruct(recursive);
}

void ZevPatch::InitControlPoints(int uCount, EType uType, int vCount, EType vType)
{
    // Returns before any field changes, so a refused grid keeps the old counts and points in step.
    if (!ZevNurbsGrid::CountsFit(uCount, vCount))
        return;
    mUCount = uCount;
    mVCount = vCount;
    mUType = uType;
    mVType = vType;
    ZevGeometryBase::InitControlPoints(uCount * vCount);
}

void ZevPatch::Reset()
{
    mUType = mVType = eLinear;
    mUCount = mVCount = mUStep = mVStep = 0;
    mUClosed = mVClosed = mUCappedBottom = mUCappedTop = mVCappedBottom = mVCappedTop = false;
    mSurfaceMode = 4;
}

bool ZevPatch::ContentWriteTo(ZevStream& stream) const
{
    // Six 32-bit numbers make 24 bytes; the six flags and the mode below bring the patch's own
    // part to 34.
    for (int value : {mUType, mVType, mUCount, mVCount, mUStep, mVStep})
        if (!ZevContentWriteInt32(stream, value))
            return false;
    for (bool flag : {mUClosed, mVClosed, mUCappedBottom, mUCappedTop, mVCappedBottom, mVCappedTop}) {
        const unsigned char byte = flag ? 1 : 0;
        if (!ZevContentWriteBytes(stream, &byte, 1))
            return false;
    }
    return ZevContentWriteInt32(stream, mSurfaceMode) && ZevGeometryBase::ContentWriteTo(stream);
}

// Reads into locals first, so a short stream or an impossible grid leaves the patch as it was.
// Once the fields are stored, a failure in the base content returns false with the new fields in
// place.
bool ZevPatch::ContentReadFrom(ZevStream& stream)
{
    int32_t ints[6] = {};
    for (int32_t& value : ints)
        if (!ZevContentReadInt32(stream, value))
            return false;
    unsigned char flags[6] = {};
    int32_t mode = 0;
    if (!ZevContentReadBytes(stream, flags, sizeof(flags)) || !ZevContentReadInt32(stream, mode))
        return false;
    // Must precede the comparison at the end, which multiplies the two counts.
    if (!ZevNurbsGrid::CountsFit(ints[2], ints[3]))
        return false;
    mUType = ints[0];
    mVType = ints[1];
    mUCount = ints[2];
    mVCount = ints[3];
    mUStep = ints[4];
    mVStep = ints[5];
    // The order here has to match the flag loop in ContentWriteTo, since the bytes carry no names.
    bool* const targets[] = {&mUClosed, &mVClosed, &mUCappedBottom, &mUCappedTop, &mVCappedBottom, &mVCappedTop};
    for (int i = 0; i < 6; ++i)
        *targets[i] = flags[i] != 0;
    mSurfaceMode = mode;
    // The points come with their own count, paid for by the bytes present;
    // the grid is only accepted when that count matches it.
    return ZevGeometryBase::ContentReadFrom(stream) && GetControlPointsCount() == mUCount * mVCount;
}
