/*
 * Stores values by ground position in a tree of squares, so that rectangle and radius searches can
 * skip whole quarters. An insert walks down to one leaf, and a full leaf passes its items on to
 * four new children by inserting them again. The searches all run through Any, whose predicate may
 * end the walk early; Query's never does, so it collects each match. The y of a position is the
 * ground's z throughout.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/centered_rect.h"
#include "platform/math/vector.h"

// A square of the ground (x, z) holding copies of items at positions; a
// full leaf splits into four quarters until they would be smaller than
// minSize. A leaf that may not split keeps growing past its capacity.
// Child index = 2 x xHalf + zHalf.
template <class T>
class QuadTreeNode {
 public:
  using Item = std::pair<platform::math::float2, T>;

  QuadTreeNode(float size, float minSize, platform::math::float2 origin, uint64_t capacity)
      : size(size), minSize(minSize), origin(origin), capacity(capacity) {}

  void Insert(const T& value, platform::math::float2 position) { Insert(Item{position, value}); }

  void Insert(const Item& item) {
    if (leaf) {
      // A positive minSize also ends the splitting when many items share one position and fall
      // into the same quarter each time. With size 16 and minSize 4, squares of 8 and 4 come
      // about, and a square of 4 stays a leaf because 2 is below 4.
      if (items.size() != capacity || size * 0.5f < minSize) {
        items.push_back(item);
        return;
      }
      Split();
    }
    children[ChildIndex(item.first)]->Insert(item);
  }

  void Split() {
    // Cleared first, so that the inserts below go to the children and not back into this node.
    leaf = false;
    const float half = size * 0.5f;
    for (int xHalf = 0; xHalf < 2; ++xHalf) {
      for (int zHalf = 0; zHalf < 2; ++zHalf) {
        children[static_cast<std::size_t>(2 * xHalf + zHalf)] = std::make_shared<QuadTreeNode>(
            half, minSize, platform::math::float2{origin.x + xHalf * half, origin.y + zHalf * half}, capacity);
      }
    }
    std::vector<Item> moved;
    moved.swap(items);
    for (const Item& item : moved) Insert(item);
  }

  void Query(const CenteredRect& rect, std::vector<Item>& out) const {
    Any(rect, [&out](const Item& item) {
      out.push_back(item);
      return false;
    });
  }

  // Items within `radius` of the point, borders included.
  void QueryRadius(platform::math::float2 point, float radius, std::vector<Item>& out) const {
    // The box has the circle's diameter as its side, so its corners reach past the circle; the
    // squared distances below drop what lies there.
    std::vector<Item> found;
    Query(CenteredRect{point.x, point.y, 2 * radius, 2 * radius}, found);
    for (Item& item : found) {
      const float dx = item.first.x - point.x, dz = item.first.y - point.y;
      if (dx * dx + dz * dz <= radius * radius) out.push_back(std::move(item));
    }
  }

  bool Any(const CenteredRect& rect, const std::function<bool(const Item&)>& predicate) const {
    if (leaf) {
      for (const Item& item : items) {
        if (rect.Contains(item.first.x, item.first.y) && predicate(item)) return true;
      }
      return false;
    }
    for (const auto& child : children) {
      const float half = child->size * 0.5f;
      const CenteredRect square{child->origin.x + half, child->origin.y + half, child->size, child->size};
      if (rect.Intersects(square) && child->Any(rect, predicate)) return true;
    }
    return false;
  }

  float GetSize() const { return size; }
  platform::math::float2 GetOrigin() const { return origin; }
  bool IsLeaf() const { return leaf; }
  const std::vector<Item>& GetItems() const { return items; }
  const std::shared_ptr<QuadTreeNode>& GetChild(int index) const { return children[static_cast<std::size_t>(index)]; }

 private:
  std::size_t ChildIndex(platform::math::float2 p) const {
    // The dividing line belongs to the upper half: with low 0 and size 16, the value 8 gives 1 and
    // 7.5 gives floor(0.9375) = 0.
    const auto half = [this](float value, float low) {
      // Compared as floats: far or NaN positions never reach an int cast.
      return std::floor((value - low) * 2 / size) >= 1.0f ? 1 : 0;
    };
    return static_cast<std::size_t>(2 * half(p.x, origin.x) + half(p.y, origin.y));
  }

  float size;
  float minSize;
  platform::math::float2 origin;
  uint64_t capacity;
  bool leaf = true;
  std::vector<Item> items;
  std::array<std::shared_ptr<QuadTreeNode>, 4> children;
};
