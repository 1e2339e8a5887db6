#include "world/environment/quad_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Tree = QuadTreeNode<int>;
using Items = std::vector<Tree::Item>;

std::vector<int> Values(const Items& items) {
  std::vector<int> values;
  for (const auto& item : items) values.push_back(item.second);
  return values;
}

TEST(QuadTree, HundredAndFirstItemSplitsTheRootByHalves) {
  Tree root(64, 16, {0, 0}, 100);
  // 25 items in each quarter's centre.
  const platform::math::float2 centres[4] = {{16, 16}, {16, 48}, {48, 16}, {48, 48}};
  for (int k = 0; k < 100; ++k) root.Insert(k, centres[k % 4]);
  EXPECT_TRUE(root.IsLeaf());
  root.Insert(100, {1, 1});
  ASSERT_FALSE(root.IsLeaf());
  EXPECT_TRUE(root.GetItems().empty());
  EXPECT_EQ(root.GetChild(0)->GetItems().size(), 26u);  // lower x, lower z
  EXPECT_EQ(root.GetChild(1)->GetItems().size(), 25u);  // lower x, upper z
  EXPECT_EQ(root.GetChild(2)->GetItems().size(), 25u);
  EXPECT_EQ(root.GetChild(3)->GetItems().size(), 25u);
  EXPECT_EQ(root.GetChild(3)->GetOrigin().x, 32.0f);
  EXPECT_EQ(root.GetChild(3)->GetSize(), 32.0f);
}

TEST(QuadTree, NodeBelowTwiceTheMinimumSizeNeverSplits) {
  Tree root(30, 16, {0, 0}, 2);
  for (int k = 0; k < 50; ++k) root.Insert(k, {static_cast<float>(k % 30), 3});
  EXPECT_TRUE(root.IsLeaf());
  EXPECT_EQ(root.GetItems().size(), 50u);
}

TEST(QuadTree, MidlineAndOutsidePositionsGoToTheNearestHalf) {
  Tree root(64, 16, {0, 0}, 1);
  root.Insert(0, {10, 10});
  root.Insert(1, {32, 10});    // on the midline: upper x half
  root.Insert(2, {-5, 50});    // below origin.x: lower x half, upper z
  root.Insert(3, {100, -20});  // beyond the square: upper x, lower z
  ASSERT_FALSE(root.IsLeaf());
  const auto holds = [&root](int child, int value) {
    Items found;
    root.GetChild(child)->Query(CenteredRect{0, 0, 1000, 1000}, found);
    for (const auto& item : found) {
      if (item.second == value) return true;
    }
    return false;
  };
  EXPECT_TRUE(holds(2, 1));
  EXPECT_TRUE(holds(1, 2));
  EXPECT_TRUE(holds(2, 3));
  EXPECT_TRUE(holds(0, 0));
}

TEST(QuadTree, QueryRadiusIncludesTheExactDistanceOnly) {
  Tree root(64, 16, {0, 0}, 100);
  root.Insert(1, {13, 10});       // distance exactly 3
  root.Insert(2, {12.2f, 12.2f});  // 3.11: inside the query square, outside the circle
  root.Insert(3, {10, 10});
  Items found;
  root.QueryRadius({10, 10}, 3, found);
  EXPECT_EQ(Values(found), (std::vector<int>{1, 3}));
}

TEST(QuadTree, RectangleTouchingAChildSquareSearchesIt) {
  Tree root(64, 16, {0, 0}, 1);
  root.Insert(1, {32, 5});   // upper x child, on its border
  root.Insert(2, {5, 5});
  ASSERT_FALSE(root.IsLeaf());
  Items found;
  // Spans x 28 .. 32: touches the upper child's square at x = 32.
  root.Query(CenteredRect{30, 5, 4, 4}, found);
  EXPECT_EQ(Values(found), (std::vector<int>{1}));
}

TEST(QuadTree, AnyStopsAtTheFirstMatch) {
  Tree root(64, 16, {0, 0}, 100);
  for (int k = 0; k < 10; ++k) root.Insert(k, {static_cast<float>(k), 0});
  int asked = 0;
  EXPECT_TRUE(root.Any(CenteredRect{5, 0, 20, 2}, [&asked](const Tree::Item& item) {
    ++asked;
    return item.second == 2;
  }));
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(root.Any(CenteredRect{5, 0, 20, 2}, [](const Tree::Item& item) { return item.second > 20; }));
}

}  // namespace
