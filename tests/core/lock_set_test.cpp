/*
 * Checks LockSet as a table from region id to a read mask and a write mask: which pairs of sets
 * conflict, which part of a request is not held yet, and what adding and removing leave behind.
 * Nested requests follow a fixed cycle: take the Missing part, Add that part, and later Remove the
 * same part, so that the outer locks survive.
 */
#include "core/lock_set.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using Contents = std::map<uint32_t, RegionLocks>;

// An ordered map makes whole sets comparable in one EXPECT_EQ, whatever order GetRegionIds gives.
// Masks of a set without regions do not show up here.
Contents ContentsOf(const LockSet& set) {
  Contents contents;
  for (uint32_t id : set.GetRegionIds()) contents[id] = set.On(id);
  return contents;
}

// Several requests merged, as a thread's held set is built.
LockSet Union(const std::vector<LockSet>& parts) {
  // Adding part by part keeps different masks in different regions, which one constructor call
  // cannot do, as it gives the same two masks to each region listed.
  LockSet all;
  for (const LockSet& part : parts) all.Add(part);
  return all;
}

struct ConflictCase {
  std::string label;
  LockSet a;
  LockSet b;
  bool conflict;
};

TEST(LockSetTest, ConflictsOnlyWhenAWriterSharesARegionBit) {
  // The constructor takes read mask, write mask, regions. In the second row a writes bit 1 in
  // region 5 and b reads bit 1 in regions 5 and 6: 1 & 1 is not zero in the shared region, so they
  // conflict. In the third row the bits still meet but no region does.
  const std::vector<ConflictCase> cases = {
      {"two readers", LockSet(1, 0, {5}), LockSet(1, 0, {5}), false},
      {"writer and reader share region 5", LockSet(0, 1, {5}), LockSet(1, 0, {5, 6}), true},
      {"writer and reader in different regions", LockSet(0, 1, {5}), LockSet(1, 0, {6}), false},
      {"writer without regions", LockSet(0, 2, {}), LockSet(2, 2, {1, 2, 3}), false},
      {"two writers", LockSet(0, 4, {9}), LockSet(0, 4, {9}), true},
      {"writers of different types", LockSet(0, 4, {9}), LockSet(8, 8, {9}), false},
      {"masks 0 on one side", LockSet(0, 0, {5}), LockSet(3, 3, {5}), false},
      {"bit in both masks", LockSet(1, 1, {2}), LockSet(1, 0, {2}), true},
      // Held sets keep bits per region: bit 2 is written only in region 6.
      {"held bit elsewhere", Union({LockSet(0, 1, {5}), LockSet(0, 2, {6})}), LockSet(2, 0, {5}), false},
      {"held bit in that region", Union({LockSet(0, 1, {5}), LockSet(0, 2, {6})}), LockSet(2, 0, {6}), true},
  };
  for (const ConflictCase& c : cases) {
    EXPECT_EQ(c.a.Conflicts(c.b), c.conflict) << c.label;
    // A conflict has no direction, so each row must give the same answer with the sides swapped.
    EXPECT_EQ(c.b.Conflicts(c.a), c.conflict) << c.label << " (reversed)";
  }
}

struct MissingCase {
  std::string label;
  LockSet held;
  LockSet wanted;
  Contents missing;
};

TEST(LockSetTest, MissingIsPerRegionWhatIsNotHeldYet) {
  // What is missing is the wanted mask without the held bits, region by region: wanting write 3
  // while holding write 1 leaves 3 & ~1 = 2. A held read bit does not cover a write of the same
  // bit. In the last row region 5 holds 1 and region 6 holds 2, so the same request leaves 2 and
  // 1.
  const std::vector<MissingCase> cases = {
      {"wholly covered", LockSet(1, 2, {5}), LockSet(1, 2, {5}), {}},
      {"one more region", LockSet(1, 0, {5}), LockSet(1, 0, {5, 6}), {{6, {1, 0}}}},
      {"write bit on a held region", LockSet(1, 0, {5}), LockSet(0, 1, {5}), {{5, {0, 1}}}},
      {"extra write bit on a held region", LockSet(0, 1, {5}), LockSet(0, 3, {5}), {{5, {0, 2}}}},
      {"nothing held", LockSet(), LockSet(1, 2, {5, 6}), {{5, {1, 2}}, {6, {1, 2}}}},
      {"request without bits", LockSet(), LockSet(0, 0, {4}), {}},
      {"request without regions", LockSet(), LockSet(1, 1, {}), {}},
      {"bit held only in another region",
       Union({LockSet(0, 1, {5}), LockSet(0, 2, {6})}),
       LockSet(0, 3, {5, 6}),
       {{5, {0, 2}}, {6, {0, 1}}}},
  };
  for (const MissingCase& c : cases) {
    const LockSet missing = c.held.Missing(c.wanted);
    EXPECT_EQ(ContentsOf(missing), c.missing) << c.label;
    EXPECT_EQ(missing.Empty(), c.missing.empty()) << c.label;
  }
}

TEST(LockSetTest, MissingPartOfANestedRequestConflictsWithTheOtherHolder) {
  // The outer task writes type 1 in region 5; another thread reads type 2
  // there. A nested request to also write type 2 must see that reader.
  const LockSet held(0, 1, {5});
  const LockSet otherThread(2, 0, {5});
  // Write 3 without the held 1 leaves write bit 2 in region 5, which is the bit otherThread reads
  // there.
  const LockSet missing = held.Missing(LockSet(0, 3, {5}));
  EXPECT_TRUE(otherThread.Conflicts(missing));
}

TEST(LockSetTest, AddAndRemoveArePerRegionSetsNotCounts) {
  LockSet held(3, 0, {1});
  // Region 1 already reads bits 1 and 2, so this changes nothing there and only brings in region
  // 2.
  held.Add(LockSet(1, 0, {1, 2}));
  EXPECT_EQ(ContentsOf(held), (Contents{{1, {3, 0}}, {2, {1, 0}}}));
  EXPECT_EQ(held.GetReadMask(), 3u);

  // Region 2 held nothing but this bit, so the region itself disappears from the set.
  held.Remove(LockSet(1, 0, {2}));
  EXPECT_EQ(ContentsOf(held), (Contents{{1, {3, 0}}}));

  // Bit 1 on region 1 goes although it was held before the Add as well.
  held.Remove(LockSet(1, 0, {1}));
  EXPECT_EQ(ContentsOf(held), (Contents{{1, {2, 0}}}));
  // The overall mask follows what is left: no region reads bit 1 any more, so 3 becomes 2.
  EXPECT_EQ(held.GetReadMask(), 2u);
  EXPECT_EQ(held.GetWriteMask(), 0u);

  held.Remove(LockSet(2, 0, {1}));
  EXPECT_TRUE(held.Empty());
  EXPECT_EQ(held.GetReadMask(), 0u);
}

TEST(LockSetTest, ReleasingANestedPartKeepsTheOuterLocks) {
  LockSet held(0, 1, {5});
  // Only region 6 is missing. Since removal does not count holders, removing the full request
  // instead of this part would drop region 5 from the outer lock as well.
  const LockSet missing = held.Missing(LockSet(0, 1, {5, 6}));
  held.Add(missing);
  EXPECT_EQ(ContentsOf(held), (Contents{{5, {0, 1}}, {6, {0, 1}}}));
  held.Remove(missing);
  EXPECT_EQ(ContentsOf(held), (Contents{{5, {0, 1}}}));
}

TEST(LockSetTest, CopiesAndMovesCarryTheContents) {
  LockSet source(0, 1, {5});
  source.Add(LockSet(2, 0, {6}));
  const Contents expected{{5, {0, 1}}, {6, {2, 0}}};

  LockSet lockedCopy(source);  // the copy that locks a modifiable source
  // The const reference picks the other copy constructor; passing source itself would test the
  // locking one twice.
  const LockSet& constSource = source;
  LockSet plainCopy(constSource);
  EXPECT_EQ(ContentsOf(lockedCopy), expected);
  EXPECT_EQ(ContentsOf(plainCopy), expected);
  EXPECT_EQ(plainCopy.GetReadMask(), 2u);
  EXPECT_EQ(plainCopy.GetWriteMask(), 1u);

  LockSet assigned;
  assigned = constSource;
  EXPECT_EQ(ContentsOf(assigned), expected);

  LockSet moved(std::move(lockedCopy));
  EXPECT_EQ(ContentsOf(moved), expected);
  // The copies are independent of the source.
  source.Remove(source);
  // The set was passed to its own Remove, which therefore has to cope with an argument that
  // shrinks while it is being read.
  EXPECT_TRUE(source.Empty());
  EXPECT_EQ(ContentsOf(plainCopy), expected);
}

TEST(LockSetTest, ConstructorKeepsMasksOfASetWithoutRegions) {
  // Here the masks come straight from the arguments, although no region carries them.
  const LockSet set(6, 9, {});
  EXPECT_EQ(set.GetReadMask(), 6u);
  EXPECT_EQ(set.GetWriteMask(), 9u);
  EXPECT_TRUE(set.GetRegionIds().empty());
}

}  // namespace
