// The kernel's value types: the unset state of boxes and intervals and how
// each operation treats it, lines and planes that coincide, the frame
// builder, clamped segment points, the normalising direction copy and the
// 3D point array descriptor.

#include "scene/processing/triangulation/zev_array_descriptors.h"
#include "scene/processing/triangulation/zev_geom_box.h"
#include "scene/processing/triangulation/zev_geom_frame3.h"
#include "scene/processing/triangulation/zev_geom_interval.h"
#include "scene/processing/triangulation/zev_geom_line_plane.h"
#include "scene/processing/triangulation/zev_geom_segment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectValuePointNear(const ZevGeomPoint3& expected, const ZevGeomPoint3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-12);
    EXPECT_NEAR(expected.y, actual.y, 1e-12);
    EXPECT_NEAR(expected.z, actual.z, 1e-12);
}

} // namespace

TEST(GeomValueTest, UnsetBoxCoversEverything)
{
    ZevGeomBox2 unset;
    unset.Extend(ZevGeomPoint2(7.0, -3.0));
    EXPECT_EQ(ZevGeomBox2(1, 1, 0, 0), unset);
    EXPECT_TRUE(unset.Contains(ZevGeomPoint2(10.0, 10.0)));
    EXPECT_TRUE(unset.Contains(ZevGeomBox2(0, 0, 50, 50)));
    EXPECT_TRUE(unset.Overlaps(ZevGeomBox2(100, 100, 101, 101)));
    EXPECT_EQ(-1.0, unset.Area());
    EXPECT_EQ(ZevGeomPoint2(-1.0, -1.0), unset.Size());
    EXPECT_EQ(0.0, unset.Distance(ZevGeomPoint2(50.0, 50.0)));

    ZevGeomBox2 grown = ZevGeomBox2::AtPoint(ZevGeomPoint2(2.0, 3.0));
    grown.Extend(ZevGeomPoint2(0.0, 5.0));
    EXPECT_EQ(ZevGeomBox2(0, 3, 2, 5), grown);
    EXPECT_EQ(ZevGeomBox2(0, 3, 2, 5), ZevGeomBox2::FromPoints({2.0, 3.0}, {0.0, 5.0}));
    EXPECT_EQ(ZevGeomPoint2(1.0, 4.0), grown.Centre());
    EXPECT_FALSE(grown.Contains(ZevGeomBox2()));

    ZevGeomBox2 unionWithUnset(0, 0, 1, 1);
    unionWithUnset.Union(ZevGeomBox2());
    EXPECT_EQ(ZevGeomBox2(1, 1, 0, 0), unionWithUnset);
    ZevGeomBox2 intersectWithUnset(0, 0, 1, 1);
    intersectWithUnset.Intersect(ZevGeomBox2());
    EXPECT_EQ(ZevGeomBox2(0, 0, 1, 1), intersectWithUnset);
    ZevGeomBox2 unsetIntersected;
    unsetIntersected.Intersect(ZevGeomBox2(0, 0, 1, 1));
    EXPECT_EQ(ZevGeomBox2(0, 0, 1, 1), unsetIntersected);

    // Apart in y only: the result is set (xmin <= xmax) but holds nothing.
    ZevGeomBox2 empty(0, 0, 2, 1);
    empty.Intersect(ZevGeomBox2(1, 2, 3, 3));
    EXPECT_FALSE(empty.IsUnset());
    EXPECT_FALSE(empty.Contains(ZevGeomPoint2(1.5, 1.5)));

    ZevGeomBox3 volume;
    volume.Extend(ZevGeomPoint3(1, 2, 3));
    EXPECT_EQ(-1.0, volume.Volume());
    volume = ZevGeomBox3::AtPoint(ZevGeomPoint3(1, 2, 3));
    volume.Extend(ZevGeomPoint3f(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(6.0, volume.Volume());
}

TEST(GeomValueTest, BoxesTouchMeasureAndCompare)
{
    const ZevGeomBox2 left(0, 0, 1, 1);
    const ZevGeomBox2 right(1, 0, 2, 1);
    EXPECT_FALSE(left.Overlaps(right, 0.0));
    EXPECT_TRUE(left.Overlaps(right, 0.5));
    EXPECT_TRUE(left.Contains(ZevGeomPoint2(1.0, 1.0)));      // border is inside
    EXPECT_FALSE(left.Contains(ZevGeomPoint2(1.1, 1.0)));
    EXPECT_TRUE(left.Contains(ZevGeomPoint2(1.1, 1.0), 0.2));
    EXPECT_TRUE(ZevGeomBox2(0, 0, 3, 3).Contains(left));
    EXPECT_NEAR(std::sqrt(13.0), left.Distance(ZevGeomPoint2(3.0, 4.0)), 1e-12);
    EXPECT_NEAR(5.0, left.Distance(ZevGeomBox2(4, 5, 6, 7)), 1e-12);
    EXPECT_EQ(0.0, left.Distance(right));
    EXPECT_TRUE(left.IsWithin(ZevGeomBox2(1e-13, 0, 1, 1), 1e-12));
    EXPECT_FALSE(left.IsWithin(ZevGeomBox2(1e-12, 0, 1, 1), 1e-12)); // strictly closer

    ZevGeomBox2 joined = left;
    joined.Union(ZevGeomBox2(-1, 0.5, 0.5, 3));
    EXPECT_EQ(ZevGeomBox2(-1, 0, 1, 3), joined);

    const ZevGeomBox3 cube(0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(cube.Contains(ZevGeomPoint3(1, 0, 0.5)));
    EXPECT_FALSE(cube.Overlaps(ZevGeomBox3(0, 0, 1, 1, 1, 2), 0.0));
    EXPECT_NEAR(2.0, cube.Distance(ZevGeomPoint3(0.5, 0.5, 3)), 1e-12);
}

TEST(GeomValueTest, IntervalsHaveGapsAndAnUnsetState)
{
    const ZevGeomInterval first(0, 1);
    const ZevGeomInterval second(3, 4);
    EXPECT_EQ(2.0, first.Gap(second));
    EXPECT_EQ(2.0, second.Gap(first));
    EXPECT_EQ(0.0, ZevGeomInterval(0, 2).Gap(ZevGeomInterval(1, 3)));
    EXPECT_EQ(0.0, first.Gap(ZevGeomInterval()));

    ZevGeomInterval unset;
    unset.Extend(5.0);
    EXPECT_TRUE(unset.IsUnset());
    EXPECT_EQ(-1.0, unset.Length());
    EXPECT_TRUE(unset.Contains(100.0));
    EXPECT_EQ(0.0, unset.Distance(100.0));

    ZevGeomInterval grown;
    grown.SetValue(2.0);
    grown.Extend(-1.0);
    EXPECT_EQ(ZevGeomInterval(-1, 2), grown);
    EXPECT_EQ(0.5, grown.Centre());
    EXPECT_EQ(3.0, grown.Length());
    EXPECT_EQ(1.5, grown.Distance(3.5));
    EXPECT_EQ(0.0, grown.Distance(0.0));
    EXPECT_FALSE(grown.Overlaps(ZevGeomInterval(2, 5)));
    EXPECT_TRUE(grown.Overlaps(ZevGeomInterval(2, 5), 0.1));
    EXPECT_FALSE(grown.Contains(ZevGeomInterval()));
    grown.Union(ZevGeomInterval());
    EXPECT_EQ(ZevGeomInterval(1, 0), grown);
}

TEST(GeomValueTest, LinesAndPlanesCoincide)
{
    const ZevGeomLine3 degenerate = ZevGeomLine3::Through({1, 2, 3}, {1, 2, 3});
    EXPECT_FALSE(degenerate.IsValid());
    EXPECT_EQ(ZevGeomPoint3(0, 0, 0), degenerate.direction.ToPoint());

    const ZevGeomLine3 forward = ZevGeomLine3::Through({0, 0, 0}, {2, 2, 0});
    const ZevGeomLine3 backward = ZevGeomLine3::Through({2, 2, 0}, {0, 0, 0});
    EXPECT_TRUE(forward.Coincides(backward));
    EXPECT_FALSE(forward.Coincides(forward + ZevGeomPoint3(0, 0, 1e-9)));
    EXPECT_FALSE(forward.Coincides(degenerate));
    EXPECT_EQ(forward.Reversed().direction, backward.direction);
    ExpectValuePointNear({1, 1, 0}, forward.PointAt(std::sqrt(2.0)));

    const ZevGeomPlane3 floor = ZevGeomPlane3::Through({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    ExpectValuePointNear({0, 0, 1}, floor.normal);
    EXPECT_NEAR(-1.0, floor.Offset(), 1e-12);
    EXPECT_NEAR(2.0, floor.SignedDistance({5, 5, 3}), 1e-12);
    EXPECT_TRUE(floor.Coincides(ZevGeomPlane3({7, -3, 1}, ZevGeomDirection3(0, 0, -4))));
    EXPECT_FALSE(floor.Coincides(ZevGeomPlane3({0, 0, 1}, ZevGeomDirection3(0, 0.01, 1))));
}

TEST(GeomValueTest, DirectionsCopyPlainlyOrRenormalise)
{
    ZevGeomDirection3 stretched;
    stretched.x = 3.0;
    stretched.y = 4.0;
    stretched.valid = true;
    const ZevGeomDirection3 plain = stretched;
    EXPECT_EQ(3.0, plain.x);
    ZevGeomDirection3 normalised;
    normalised.Make(stretched);
    ExpectValuePointNear({0.6, 0.8, 0.0}, normalised);
    // Equality looks at the components, not the flag.
    ZevGeomDirection3 flagged = normalised;
    flagged.valid = false;
    EXPECT_EQ(normalised, flagged);
    EXPECT_EQ(ZevGeomPoint3(1.5, 2.0, 2.5), ZevGeomPoint3::FromHomogeneous({3.0, 4.0, 5.0, 2.0}));
    EXPECT_EQ(ZevGeomPoint3(3.0, 4.0, 0.0), ZevGeomPoint3(ZevGeomPoint2(3.0, 4.0)));
    ZevGeomPoint2 tooShort(1e-13, 0.0);
    EXPECT_FALSE(tooShort.Normalize());
    EXPECT_EQ(1e-13, tooShort.x);
}

TEST(GeomValueTest, FramesAndClampedSegmentPoints)
{
    ZevGeomFrame3 frame;
    frame.Make({0, 0, 0}, {2, 0, 0}, {1, 1, 0}, false);
    ExpectValuePointNear({0, 0, 1}, frame.normal);
    ExpectValuePointNear({2, 0, 0}, frame.u);
    ExpectValuePointNear({0, 1, 0}, frame.v);
    frame.Make({0, 0, 0}, {2, 0, 0}, {1, 1, 0}, true);
    ExpectValuePointNear({0, 2, 0}, frame.v);
    ExpectValuePointNear({2, 4, 0}, frame.PointAt(1.0, 2.0));

    const ZevGeomFrame3 through = ZevGeomFrame3::Through({1, 1, 1}, {3, 1, 1}, {2, 5, 1});
    EXPECT_TRUE(through.IsWithin(frame + ZevGeomPoint3(1, 1, 1)));

    // u along v: no plane, and a rescaled v stays null instead of NaN.
    ZevGeomFrame3 flat;
    flat.Make({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, true);
    EXPECT_FALSE(flat.normal.valid);
    EXPECT_EQ(ZevGeomPoint3(0, 0, 0), flat.v);

    const ZevGeomFrame3 reversed = frame.Reversed();
    ExpectValuePointNear({0, 0, -1}, reversed.normal);
    ExpectValuePointNear({-2, 0, 0}, reversed.u);
    ExpectValuePointNear({0, 2, 0}, reversed.v);

    const ZevGeomSegment3 segment = ZevGeomSegment3::Between({0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(ZevGeomPoint3(10, 0, 0), segment.ClampedPoint({20, 1, 0}, 0.0, 1.0));
    EXPECT_EQ(ZevGeomPoint3(0, 0, 0), segment.ClampedPoint({-5, 0, 0}, 0.0, 1.0));
    EXPECT_EQ(ZevGeomPoint3(4, 0, 0), segment.ClampedPoint({4, 3, 0}, 0.0, 1.0));
    const ZevGeomSegment2 flatSegment = ZevGeomSegment2::Between({0, 0}, {10, 0});
    EXPECT_EQ(ZevGeomPoint2(5, 0), flatSegment.ClampedPoint({20, 1}, 0.0, 0.5));
    EXPECT_EQ(ZevGeomPoint2(0, 0), ZevGeomSegment2::Between({0, 0}, {1e-13, 0}).ClampedPoint({20, 1}, 0.0, 1.0));
    EXPECT_TRUE(segment.IsWithin(ZevGeomSegment3::Between({0, 0, 1e-13}, {10, 0, 0}), 1e-12));
}

TEST(GeomValueTest, PointArraysCopyTwentyFourBytesPerPoint)
{
    ZevGeomPoint3 corners[2] = {{1, 2, 3}, {4, 5, 6}};
    ZevGenericArray points;
    points.InitFill(1, &corners[0], &ZevPoint3ArrayDescriptor);
    points.PushBack(&corners[1]);
    ASSERT_EQ(2, points.GetCount());
    EXPECT_EQ(corners[1], points.Get<ZevGeomPoint3>(1));
    EXPECT_EQ(1, ZevPoint3ArrayDescriptor.mDistance(points.At(1), points.At(0)));
    ZevGenericArray copy;
    copy.InitCopy(points);
    EXPECT_EQ(corners[0], copy.Get<ZevGeomPoint3>(0));
    EXPECT_EQ(corners[1], copy.Get<ZevGeomPoint3>(1));
    ZevPoint3ArrayDescriptor.mCopyN(nullptr, corners, 2); // a null destination is skipped
    copy.Destroy();
    points.Destroy();
}
