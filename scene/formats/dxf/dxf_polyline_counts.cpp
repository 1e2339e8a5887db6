/*
 * Tallies the VERTEX records of one POLYLINE by kind and compares them with the counts its header
 * announced. Announce stores the header's numbers, Hold adds one record at a time, and the two
 * queries compare both without changing them. Nothing resets the tallies, so an object serves a
 * single sequence.
 */
#include "scene/formats/dxf/dxf_polyline_counts.h"

namespace {

// POLYLINE flags (group 70) and the VERTEX flags of a polyface.
constexpr int kCurveFit = 2;
constexpr int kSplineFit = 4;
constexpr int kPolygonMesh = 16;
constexpr int kPolyface = 64;
constexpr int kPolyfacePoint = 192;
constexpr int kPolyfaceFace = 128;

std::string DxfCountOf(long long count, const char* what)
{
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

} // namespace

void DxfPolylineCounts::Announce(int flags, int first, int second)
{
    mFlags = flags;
    mFirst = first;
    mSecond = second;
}

void DxfPolylineCounts::Hold(int vertexFlags, bool namesFace)
{
    ++mVertices;
    // Compared whole, not by bit: 192 contains 128, so a mask test for faces would match points
    // too. A record of neither kind still counts in mVertices.
    if (vertexFlags == kPolyfacePoint)
        ++mPoints;
    else if (vertexFlags == kPolyfaceFace && namesFace)
        ++mFaces;
}

bool DxfPolylineCounts::PointsLost() const
{
    return (mFlags & kPolyface) && mFirst > 0 && mPoints < mFirst && mFaces > 0;
}

std::vector<std::string> DxfPolylineCounts::Disagreements() const
{
    std::vector<std::string> said;
    if (mFlags & kPolyface) {
        if (mFirst > 0 && mPoints != mFirst)
            said.push_back("announces " + DxfCountOf(mFirst, "point") + " (group 71) and holds " +
                           std::to_string(mPoints));
        if (mSecond > 0 && mFaces != mSecond)
            said.push_back("announces " + DxfCountOf(mSecond, "face") + " (group 72) and holds " +
                           std::to_string(mFaces));
        // Leaves before the M by N check, even when the polygon mesh bit is also set.
        return said;
    }
    // A smoothed mesh holds the vertices its fitting added as well.
    if (!(mFlags & kPolygonMesh) || (mFlags & (kCurveFit | kSplineFit)) || mFirst <= 0 || mSecond <= 0)
        return said;
    // Widened before multiplying: 50000 by 50000 gives 2500000000, too large for a 32-bit int.
    const long long vertices = static_cast<long long>(mFirst) * mSecond;
    if (mVertices != vertices)
        said.push_back("announces " + std::to_string(mFirst) + " by " + std::to_string(mSecond) +
                       " vertices (groups 71 and 72) and holds " + std::to_string(mVertices));
    return said;
}
