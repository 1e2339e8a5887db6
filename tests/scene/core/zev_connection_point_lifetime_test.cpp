// Connection points that die while others still name them, views that
// hold the same source twice, and notification handlers that change the
// views of the point being connected.

#include "scene/core/zev_connection_point.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<const ZevConnectionPoint*, int>;

// Copies the list into address and type pairs, so that whole lists compare with EXPECT_EQ and two
// entries of one source still differ by their types.
std::vector<Entry> SourceEntries(const ZevConnectionPoint& point)
{
    std::vector<Entry> entries;
    for (int i = 0; i < point.GetSrcCount(); ++i)
        entries.emplace_back(point.GetSrc(i), point.GetSrcType(i));
    return entries;
}

// Equality rests on the id alone. GetSubConnect looks views up by filter equality, so filters
// meant to have separate views need separate ids.
class ShowAll : public ZevConnectionPointFilter {
public:
    explicit ShowAll(int id) : mId(id) {}
    bool IsValid(ZevConnectionPoint*) const override { return true; }
    bool IsEqual(const ZevConnectionPointFilter* filter) const override
    {
        // The cast gives null for a null pointer and for a filter of another class, and both then
        // count as unequal.
        const auto* other = dynamic_cast<const ShowAll*>(filter);
        return other && other->mId == mId;
    }

private:
    int mId;
};

// Shows every point except one.
class ShowAllBut : public ZevConnectionPointFilter {
public:
    // The hidden point is compared by address and never read through this pointer.
    explicit ShowAllBut(const ZevConnectionPoint* hidden) : mHidden(hidden) {}
    bool IsValid(ZevConnectionPoint* point) const override { return point != mHidden; }

private:
    const ZevConnectionPoint* mHidden;
};

// The source of a one-sided connection holds no entry for it, yet its destruction must clear the
// destination's list and the view on it. The refusing case shows that the source's own flag does
// not hold this up.
TEST(ZevConnectionPointLifetimeTest, SourceOfAOneSidedDestinationLeavesItWhenDestroyed)
{
    struct Case {
        const char* name;
        bool sourceRefusesDisconnection;
        int connections;
    };
    const Case cases[] = {
        {"plain", false, 1},
        {"connected twice", false, 2},
        {"source refusing the disconnection", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowAll showAll(1);
        auto destination = std::make_unique<ZevConnectionPoint>();
        // The flag has to be set before connecting, because it decides whether the source records
        // the connection as well.
        destination->ModifyFlags(ZevConnectionPoint::kOneSidedDestination, true);
        ZevConnectionPoint* view = destination->GetSubConnect(&showAll);
        ASSERT_NE(view, nullptr);
        ZevConnectionPoint keeper;
        auto source = std::make_unique<ZevConnectionPoint>();
        // With two connections both entries must go, not just the first one found for that source.
        for (int i = 0; i < c.connections; ++i)
            ASSERT_TRUE(destination->ConnectSrc(source.get(), 0));
        ASSERT_TRUE(destination->ConnectSrc(&keeper, 0));
        ASSERT_EQ(source->GetDstCount(), 0);
        // The flag is cleared after connecting, so the case tests the removal and not whether the
        // connection is allowed.
        if (c.sourceRefusesDisconnection)
            source->ModifyFlags(ZevConnectionPoint::kAcceptsDestinations, false);

        source.reset();
        // The keeper was connected with type 0, and the one-sided mark is added to the type in the
        // destination's entry, which leaves the mark alone.
        EXPECT_EQ(SourceEntries(*destination), (std::vector<Entry>{{&keeper, ZevConnectionPoint::kOneSidedType}}));
        EXPECT_EQ(SourceEntries(*view), SourceEntries(*destination));
        destination.reset(); // would follow the gone source's entry
        EXPECT_EQ(keeper.GetDstCount(), 0);
    }
}

// Nothing is expected after the last reset. The test fails by a crash or a memory checker's report
// if the source still touches the destroyed destination.
TEST(ZevConnectionPointLifetimeTest, OneSidedDestinationDestroyedFirstIsForgottenByItsSource)
{
    for (bool destinationRefuses : {false, true}) {
        SCOPED_TRACE(destinationRefuses ? "refusing" : "plain");
        auto source = std::make_unique<ZevConnectionPoint>();
        {
            ZevConnectionPoint destination;
            destination.ModifyFlags(ZevConnectionPoint::kOneSidedDestination, true);
            ASSERT_TRUE(destination.ConnectSrc(source.get(), 0));
            // Refusing sources from here on must not stop the destination from cleaning up when
            // the block ends.
            if (destinationRefuses)
                destination.ModifyFlags(ZevConnectionPoint::kAcceptsSources, false);
        }
        // The source must not reach back for the gone destination.
        source.reset();
    }
}

TEST(ZevConnectionPointLifetimeTest, PointForgetsAForwardingParentThatIsDestroyed)
{
    ZevConnectionPoint child, peer;
    {
        ZevConnectionPoint parent;
        // The receiver becomes the parent and the argument the child, as the next assertion
        // confirms.
        ASSERT_TRUE(parent.AttachTo(&child));
        ASSERT_EQ(child.GetParent(), &parent);
        ASSERT_TRUE(child.ConnectSrc(&peer, 0)); // asks the parent
    }
    // A stale pointer here would be followed by the next connection, since a child asks its parent
    // before it connects.
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_TRUE(child.ConnectSrc(&peer, 1));
    EXPECT_TRUE(child.DisconnectSrc(&peer));

    // A child that goes first leaves nothing behind in its parent.
    ZevConnectionPoint parent;
    {
        ZevConnectionPoint shortLived;
        ASSERT_TRUE(parent.AttachTo(&shortLived));
    }
    ZevConnectionPoint later;
    // Attaching another child makes the parent use its list of children again, where an entry for
    // the destroyed one would do harm.
    ASSERT_TRUE(parent.AttachTo(&later));
    ASSERT_TRUE(later.SetParent(nullptr));
}

// parent A(1) B A(2) C with a view that hides B: moves name entries by
// position, never by the point they hold.
TEST(ZevConnectionPointLifetimeTest, MovesOfADuplicatedSourceMoveTheEntryAtThatPosition)
{
    struct Case {
        const char* name;
        // When set, from and to count positions in the view, which shows A(1) A(2) C, and not in
        // the parent's four entries.
        bool throughView;
        int from;
        int to;
        std::vector<int> parentOrder; // indices into the four entries
    };
    // For the view's move from 1 to 2, A(2) goes behind C. In the parent that gives A(1) B C A(2),
    // which is the order 0, 1, 3, 2.
    const Case cases[] = {
        {"parent, later copy to the front", false, 2, 0, {2, 0, 1, 3}},
        {"parent, later copy to the end", false, 2, 3, {0, 1, 3, 2}},
        {"parent, first copy past the second", false, 0, 2, {1, 2, 0, 3}},
        {"view, later copy after C", true, 1, 2, {0, 1, 3, 2}},
        {"view, later copy to the front", true, 1, 0, {2, 0, 1, 3}},
        {"view, C before the later copy", true, 2, 1, {0, 1, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain filter is only borrowed by the view, so it must outlive
        // root, whose destruction releases the view.
        ZevConnectionPoint a, b, cc;
        ShowAllBut hideB(&b);
        ZevConnectionPoint root;
        ZevConnectionPoint* view = root.GetSubConnect(&hideB);
        ASSERT_NE(view, nullptr);
        // The two entries for a differ only in type, so a move that picked the wrong copy shows up
        // in the comparison.
        const std::vector<Entry> entries{{&a, 1}, {&b, 0}, {&a, 2}, {&cc, 0}};
        for (const Entry& entry : entries)
            ASSERT_TRUE(root.ConnectSrc(const_cast<ZevConnectionPoint*>(entry.first), entry.second));

        ZevConnectionPoint* mover = c.throughView ? view : &root;
        ASSERT_TRUE(mover->MoveSrcAt(c.from, c.to));
        std::vector<Entry> expected;
        for (int i : c.parentOrder)
            expected.push_back(entries[i]);
        EXPECT_EQ(SourceEntries(root), expected);
        // The view must equal the parent's new order without b. For the order 2, 0, 1, 3 that is
        // A(2) A(1) C.
        std::vector<Entry> shown;
        for (const Entry& entry : expected) {
            if (entry.first != &b)
                shown.push_back(entry);
        }
        EXPECT_EQ(SourceEntries(*view), shown);
    }
}

// A view that, on hearing of an insertion, releases every view of its parent.
class ReleasingView : public ZevConnectionPoint {
public:
    // Changes the parent's list of views from inside a notification, while the parent is still
    // busy connecting, and then hands the call to the base class for the normal answer.
    bool Notify(int kind, ZevConnectionPoint* point, int index, ZevConnectionPoint* other, int type,
                ZevConnectionPoint* extra) override
    {
        if (kind == releaseOn && GetParent()) {
            ++releases;
            GetParent()->ReleaseSubConnects();
        }
        return ZevConnectionPoint::Notify(kind, point, index, other, type, extra);
    }
    // The kinds heard in these tests start at 0, so -1 keeps the view passive until a test picks a
    // kind.
    int releaseOn = -1;
    int releases = 0;
};

// The release happens once before and once after the entry is inserted. In both cases the
// connection must finish at both ends without using the views that are gone.
TEST(ZevConnectionPointLifetimeTest, ViewsReleasedByANotificationDuringAConnectionAreLeftAlone)
{
    for (int kind : {ZevConnectionPoint::kBeforeInsertSource, ZevConnectionPoint::kAfterInsertSource}) {
        SCOPED_TRACE(kind);
        ShowAll first(1), second(2), third(3);
        ZevConnectionPoint root, source;
        // Declared after the filters and root, so it is destroyed before them.
        ReleasingView meddler;
        meddler.releaseOn = kind;
        ASSERT_TRUE(root.AttachTo(&meddler));
        // Attaching alone gives the point a parent; the filter and kSubPoint make it a view that
        // hears of insertions.
        ASSERT_TRUE(meddler.SetFilter(&first, ZevConnectionPoint::kSubPoint));
        ASSERT_NE(root.GetSubConnect(&second), nullptr);
        ASSERT_NE(root.GetSubConnect(&third), nullptr);
        ASSERT_EQ(root.GetSubConnectCount(), 3);

        ASSERT_TRUE(root.ConnectSrc(&source, 0));
        // One connection sends each of the two kinds once, so a higher count would mean that a
        // released view was notified again.
        EXPECT_EQ(meddler.releases, 1);
        EXPECT_EQ(root.GetSubConnectCount(), 0);
        EXPECT_EQ(SourceEntries(root), (std::vector<Entry>{{&source, 0}}));
        EXPECT_EQ(source.GetDst(0), &root);
    }
}

} // namespace
