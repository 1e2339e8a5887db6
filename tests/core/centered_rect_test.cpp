/*
 * Pins the edge rules of a rectangle given by its centre and full size: the border counts as
 * inside, and rectangles that merely touch overlap.
 */
#include "core/centered_rect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CenteredRect, ContainsIncludesTheBorder) {
  const CenteredRect rect{10, 20, 4, 6};  // x 8..12, y 17..23
  struct Case {
    float x, y;
    bool inside;
  };
  const std::vector<Case> cases = {{10, 20, true},    {8, 17, true},      {12, 23, true},    {7.99f, 20, false},
                                   {12.01f, 20, false}, {10, 16.99f, false}, {10, 23.01f, false}};
  for (const auto& c : cases) EXPECT_EQ(rect.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(CenteredRect, TouchingRectanglesOverlap) {
  const CenteredRect rect{0, 0, 2, 2};  // -1..1 both ways
  struct Case {
    CenteredRect other;
    bool overlaps;
  };
  // The one at x 2 spans 1..3 and meets the edge at 1; at 3.01 it starts at 2.01 and misses. The
  // last covers all of y but spans x 4..6, so both axes must meet.
  const std::vector<Case> cases = {
      {{0, 0, 1, 1}, true},  {{2, 0, 2, 2}, true},   {{2, 2, 2, 2}, true},    {{3.01f, 0, 2, 2}, false},
      {{0, -3.01f, 2, 2}, false}, {{0, 0, 10, 10}, true}, {{5, 0, 2, 20}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rect.Overlaps(c.other), c.overlaps) << c.other.x << "," << c.other.y;
    EXPECT_EQ(c.other.Overlaps(rect), c.overlaps);
    EXPECT_EQ(rect.Intersects(c.other), c.overlaps);
  }
}

}  // namespace
