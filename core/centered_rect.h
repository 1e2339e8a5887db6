#pragma once

// An axis-aligned rectangle given by its centre and its full size. Edges are
// inclusive: a point on the border is inside, and rectangles that only touch
// overlap.
struct CenteredRect {
  float x = 0;  // centre
  float y = 0;  // centre
  float width = 0;
  float height = 0;

  bool Contains(float px, float py) const;
  bool Overlaps(const CenteredRect& other) const;
  // Name used by the spatial query code.
  bool Intersects(const CenteredRect& other) const { return Overlaps(other); }
};
