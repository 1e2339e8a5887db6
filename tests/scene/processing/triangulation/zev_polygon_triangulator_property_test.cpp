// Seeded random star-shaped polygons, some with a reversed star hole: the
// triangles must tile exactly the polygon, keep every contour edge, run
// counter-clockwise, be Delaunay across every free edge, and come out the
// same on a second run.

#include "tests/scene/processing/triangulation/polygon_triangulator_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

// `points` lists the outer corners first and the hole's corners after them, and `contours` indexes
// into that joint list. `outer` and `hole` repeat the same coordinates as separate rings for the
// point-in-polygon checks; `hole` stays empty when the case has none.
struct StarPolygonCase {
    std::vector<ZevGeomPoint2> points;
    std::vector<ZevGeomPoint2> outer;
    std::vector<ZevGeomPoint2> hole;
    std::vector<std::vector<int>> contours;
    double area = 0.0;
};

// The sign follows the turn: positive for counter-clockwise, negative for clockwise. For (0,0),
// (4,0), (4,4), (0,4) the terms are 0, 16, 16 and 0, so the result is 16. The modulo supplies the
// closing side, so the ring must not repeat its first corner.
double ShoelaceArea(const std::vector<ZevGeomPoint2>& polygon)
{
    double area = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const ZevGeomPoint2& a = polygon[i];
        const ZevGeomPoint2& b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return 0.5 * area;
}

// Angles spread round the centre with jitter, so every gap stays below half
// a turn and the centre sees every side; radii at random.
std::vector<ZevGeomPoint2> RandomStar(std::mt19937_64& random, int count, double minRadius, double maxRadius,
                                      const ZevGeomPoint2& centre, double scale)
{
    std::uniform_real_distribution<double> jitter(0.0, 0.8);
    std::uniform_real_distribution<double> radius(minRadius, maxRadius);
    std::vector<ZevGeomPoint2> star;
    for (int i = 0; i < count; ++i) {
        // Corner i lands in the first 0.8 of its own slot, so the angles strictly rise and
        // neighbours sit between 0.2 and 1.8 slots apart. With four corners that is at most 0.45
        // of a turn.
        const double angle = 2.0 * M_PI * (i + jitter(random)) / count;
        const double r = radius(random) * scale;
        star.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
    }
    return star;
}

StarPolygonCase MakeStarCase(std::mt19937_64& random, bool withHole)
{
    StarPolygonCase c;
    // With a hole the outer star needs five corners. Its widest gap is then 0.36 of a turn, so a
    // side between two corners at radius 0.5 still passes about 0.21 from the centre, clear of the
    // hole's largest radius 0.15. Four corners could bring a side as near as 0.08 and cut the
    // hole.
    std::uniform_int_distribution<int> outerCount(withHole ? 5 : 4, 40);
    std::uniform_real_distribution<double> offset(-100.0, 100.0);
    std::uniform_real_distribution<double> scale(0.5, 50.0);
    const ZevGeomPoint2 centre(offset(random), offset(random));
    const double size = scale(random);
    c.outer = RandomStar(random, outerCount(random), 0.5, 1.5, centre, size);
    c.points = c.outer;
    std::vector<int> outerContour;
    for (int i = 0; i < static_cast<int>(c.outer.size()); ++i)
        outerContour.push_back(i);
    // The repeated first index closes the contour, so walking neighbouring index pairs also yields
    // the side from the last corner back to the first.
    outerContour.push_back(0);
    c.contours.push_back(outerContour);
    c.area = ShoelaceArea(c.outer);
    if (withHole) {
        std::uniform_int_distribution<int> holeCount(3, 12);
        std::vector<ZevGeomPoint2> hole = RandomStar(random, holeCount(random), 0.05, 0.15, centre, size);
        // Read backwards, the star's angles fall where the outer contour's rise.
        c.hole.assign(hole.rbegin(), hole.rend());
        std::vector<int> holeContour;
        for (const ZevGeomPoint2& p : c.hole) {
            // The index is taken before the push, so it names the slot the corner is about to
            // fill.
            holeContour.push_back(static_cast<int>(c.points.size()));
            c.points.push_back(p);
        }
        holeContour.push_back(holeContour.front());
        c.contours.push_back(holeContour);
        // The signed area is added, so a clockwise hole takes its size off the outer area.
        c.area += ShoelaceArea(c.hole);
    }
    return c;
}

// Empty when the run's triangles satisfy every property, else the first
// one broken.
std::string StarCaseFault(const StarPolygonCase& c, const TriangulatorRunArrays& run)
{
    const int vertexCount = static_cast<int>(c.points.size());
    // A simple polygon with n corners splits into n - 2 triangles, and one hole adds two more for
    // the bridge that joins it to the outline. So 40 corners give 38, while 40 outer and 12 hole
    // corners give 52.
    const int expected = c.hole.empty() ? vertexCount - 2 : vertexCount;
    if (run.TriangleCount() != expected)
        return "triangle count " + std::to_string(run.TriangleCount()) + " for " + std::to_string(expected);
    double total = 0.0;
    for (int t = 0; t < run.TriangleCount(); ++t) {
        // Zero is refused along with negative areas, which also keeps the circumcircle divisor
        // further down away from zero.
        if (run.SignedArea(t) <= 0.0)
            return "clockwise triangle";
        total += run.SignedArea(t);
        const ZevGeomPoint2 centre = run.Centroid(t);
        if (!TriangulatorTestPointInPolygon(centre, c.outer))
            return "triangle outside";
        if (!c.hole.empty() && TriangulatorTestPointInPolygon(centre, c.hole))
            return "triangle in the hole";
    }
    // The tolerance is relative because the size factor runs from 0.5 to 50, which alone spreads
    // the areas over a factor of 10000.
    if (std::fabs(total - c.area) > 1e-9 * c.area)
        return "area";
    std::map<std::pair<int, int>, bool> contourEdges;
    for (const std::vector<int>& contour : c.contours) {
        for (size_t i = 0; i + 1 < contour.size(); ++i) {
            if (!run.HasEdge(contour[i], contour[i + 1]))
                return "contour edge missing";
            // Both directions are stored because the lookup below meets an edge in whichever
            // direction its triangle runs. Only the presence of the key counts, not the value.
            contourEdges[{contour[i], contour[i + 1]}] = true;
            contourEdges[{contour[i + 1], contour[i]}] = true;
        }
    }
    // Across every free edge, the far corner lies on or outside the
    // circumcircle of the near triangle.
    std::map<std::pair<int, int>, int> oppositeOf;
    for (int t = 0; t < run.TriangleCount(); ++t) {
        const std::array<int, 3> k = run.Triangle(t);
        // Each directed edge maps to the triangle's third corner: triangle 4, 7, 9 stores (4,7) to
        // 9, (7,9) to 4 and (9,4) to 7. With all triangles turning the same way, the neighbour
        // across an edge is found under the reversed pair.
        for (int i = 0; i < 3; ++i)
            oppositeOf[{k[i], k[(i + 1) % 3]}] = k[(i + 2) % 3];
    }
    for (const auto& [edge, corner] : oppositeOf) {
        // An edge without a reversed partner lies on the border. Contour edges are skipped because
        // they are forced into the result and need not be Delaunay.
        auto across = oppositeOf.find({edge.second, edge.first});
        if (across == oppositeOf.end() || contourEdges.count(edge))
            continue;
        const ZevGeomPoint2 a = run.Point(edge.first), b = run.Point(edge.second), p = run.Point(corner);
        const ZevGeomPoint2 q = run.Point(across->second);
        // `d` is four times the signed area. For (0,0), (4,0), (0,4) it is 32, and the formula
        // below puts the centre at (2,2).
        const double d = 2.0 * (a.x * (b.y - p.y) + b.x * (p.y - a.y) + p.x * (a.y - b.y));
        const ZevGeomPoint2 centre((a.SquaredLength() * (b.y - p.y) + b.SquaredLength() * (p.y - a.y) +
                                    p.SquaredLength() * (a.y - b.y)) /
                                       d,
                                   (a.SquaredLength() * (p.x - b.x) + b.SquaredLength() * (a.x - p.x) +
                                    p.SquaredLength() * (b.x - a.x)) /
                                       d);
        const double radius = (a - centre).Length();
        // The slack lets four corners on one circle pass despite rounding, since either diagonal
        // is then valid.
        if ((q - centre).Length() < radius * (1.0 - 1e-7))
            return "vertex inside a circumcircle across a free edge";
    }
    return {};
}

void CheckStarCases(uint64_t seed, int count, bool withHole)
{
    std::mt19937_64 random(seed);
    // This one triangulator serves every case while a fresh one is built for each, so anything
    // left over from the previous polygon shows up as a difference.
    ZevPolygonTriangulator reused;
    for (int i = 0; i < count; ++i) {
        const StarPolygonCase c = MakeStarCase(random, withHole);
        const int start = static_cast<int>(c.points.size());
        TriangulatorRunArrays run(c.points, c.contours);
        ZevPolygonTriangulator triangulator;
        ASSERT_TRUE(run.Run(triangulator, start, true)) << "case " << i;
        ASSERT_EQ(StarCaseFault(c, run), "") << "case " << i;
        TriangulatorRunArrays again(c.points, c.contours);
        ASSERT_TRUE(again.Run(reused, start, true)) << "case " << i;
        // Equal counts are asserted first so that the index loop stays inside both arrays.
        ASSERT_EQ(again.triangles.GetCount(), run.triangles.GetCount()) << "case " << i;
        for (int k = 0; k < run.triangles.GetCount(); ++k)
            ASSERT_EQ(again.triangles.Get<int32_t>(k), run.triangles.Get<int32_t>(k)) << "case " << i;
    }
}

} // namespace

TEST(PolygonTriangulatorProperty, RandomStarPolygons)
{
    CheckStarCases(0x5eed0001, 2000, false);
}

TEST(PolygonTriangulatorProperty, RandomStarPolygonsWithReversedStarHoles)
{
    CheckStarCases(0x5eed0002, 500, true);
}
