/*
 * Turns the centre and full size into low and high edges on each axis and compares those.
 */
#include "core/centered_rect.h"

bool CenteredRect::Contains(float px, float py) const {
  float halfW = width / 2;
  float halfH = height / 2;
  return x - halfW <= px && px <= x + halfW && y - halfH <= py && py <= y + halfH;
}

bool CenteredRect::Overlaps(const CenteredRect& other) const {
  float lowX = x - width / 2, highX = x + width / 2;
  float lowY = y - height / 2, highY = y + height / 2;
  float otherLowX = other.x - other.width / 2, otherHighX = other.x + other.width / 2;
  float otherLowY = other.y - other.height / 2, otherHighY = other.y + other.height / 2;
  // Strict comparison keeps touching edges from counting as apart: centres 0 and 2 with width 2
  // meet at 1 and overlap.
  bool apartX = lowX > otherHighX || otherLowX > highX;
  bool apartY = lowY > otherHighY || otherLowY > highY;
  return !apartX && !apartY;
}
