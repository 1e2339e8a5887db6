/*
 * Checks how connection points keep their source and destination lists in step through connecting,
 * refusing, moving, replacing and destroying, and how filtered views follow their parent.
 * RecordingPoint writes what it hears into a log that several points can share, so a test sees the
 * order of notifications across points. The filters decide what a view shows and, through their
 * equality, which view a lookup finds. Points and views refer to logs and filters by pointer, so
 * each test keeps these alive for as long as they are used. Logs are cleared after the set-up,
 * just before the step under test.
 */
#include "scene/core/zev_connection_point.h"

#include "failing_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// The arguments of one notification plus the point that heard it. The pointers serve for comparing
// addresses.
struct Notice {
    // Tests compare these as plain numbers: 0 and 1 are questions, 2 to 5 surround an insertion, 6
    // to 9 a removal, 10 to 13 a replacement, and 14 and 15 a move.
    int kind;
    const ZevConnectionPoint* receiver;
    const ZevConnectionPoint* point;
    int index;
    const ZevConnectionPoint* other;
    int type;
    const ZevConnectionPoint* extra;
};

// Shared log of every notification, in the order the points heard them.
using NoticeLog = std::vector<Notice>;

// A point that records what it hears and can refuse the two questions.
class RecordingPoint : public ZevConnectionPoint {
public:
    // Without a log the point still answers and refuses but records nothing, which keeps
    // bystanders out of the log.
    explicit RecordingPoint(NoticeLog* log = nullptr) : mLog(log) {}

    bool Notify(int kind, ZevConnectionPoint* point, int index, ZevConnectionPoint* other, int type,
                ZevConnectionPoint* extra) override
    {
        // Recorded before the refusals below, so a question that gets a no still appears in the
        // log.
        if (mLog)
            mLog->push_back({kind, this, point, index, other, type, extra});
        if (kind == kAcceptSource && refuseSources)
            return false;
        if (kind == kAcceptDestination && refuseDestinations)
            return false;
        // Whatever is not refused here gets the base class's answer, so a recording point
        // otherwise behaves like a plain one.
        return ZevConnectionPoint::Notify(kind, point, index, other, type, extra);
    }

    bool refuseSources = false;
    bool refuseDestinations = false;

private:
    // Not owned. It must outlive the point, which can be notified up to its destruction.
    NoticeLog* mLog;
};

// Accepts the points it was given; equal to another filter with the same id.
class SetFilter : public ZevConnectionPointFilter {
public:
    // An empty set gives a filter that rejects every point.
    explicit SetFilter(std::set<const ZevConnectionPoint*> accepted, int id = 0)
        : mAccepted(std::move(accepted)), mId(id)
    {
    }
    bool IsValid(ZevConnectionPoint* point) const override { return mAccepted.count(point) != 0; }
    bool IsEqual(const ZevConnectionPointFilter* filter) const override
    {
        // Null for a filter of another class, so filters of different kinds are never equal here.
        const auto* other = dynamic_cast<const SetFilter*>(filter);
        return other && other->mId == mId;
    }

private:
    std::set<const ZevConnectionPoint*> mAccepted;
    int mId;
};

class AcceptAll : public ZevConnectionPointFilter {
public:
    // Different ids keep views apart although they show the same entries, which lets one point
    // carry many such views.
    explicit AcceptAll(int id) : mId(id) {}
    bool IsValid(ZevConnectionPoint*) const override { return true; }
    bool IsEqual(const ZevConnectionPointFilter* filter) const override
    {
        const auto* other = dynamic_cast<const AcceptAll*>(filter);
        return other && other->mId == mId;
    }

private:
    int mId;
};

std::vector<ZevConnectionPoint*> Sources(const ZevConnectionPoint& point)
{
    std::vector<ZevConnectionPoint*> result;
    for (int i = 0; i < point.GetSrcCount(); ++i)
        result.push_back(point.GetSrc(i));
    return result;
}

std::vector<ZevConnectionPoint*> Destinations(const ZevConnectionPoint& point)
{
    std::vector<ZevConnectionPoint*> result;
    for (int i = 0; i < point.GetDstCount(); ++i)
        result.push_back(point.GetDst(i));
    return result;
}

// Reduces the log to its kinds, so a test can compare a whole sequence at once and look at single
// fields afterwards.
std::vector<int> Kinds(const NoticeLog& log)
{
    std::vector<int> kinds;
    for (const Notice& notice : log)
        kinds.push_back(notice.kind);
    return kinds;
}

TEST(ZevConnectionPointTest, ConnectionsAreRecordedAtBothEndsInOrder)
{
    ZevConnectionPoint root, a, b, c, d, e;
    ASSERT_TRUE(root.ConnectSrc(&a, 0));
    ASSERT_TRUE(root.ConnectSrc(&b, 0));
    // Connecting from the source's side must give the same result as from the destination's: c
    // lands behind b in root's list.
    ASSERT_TRUE(c.ConnectDst(&root, 0));
    EXPECT_EQ(Sources(root), (std::vector<ZevConnectionPoint*>{&a, &b, &c}));
    EXPECT_EQ(Destinations(a), (std::vector<ZevConnectionPoint*>{&root}));
    EXPECT_EQ(Destinations(c), (std::vector<ZevConnectionPoint*>{&root}));

    // Position 1 pushes b and c back, so a, b, c becomes a, d, b, c.
    ASSERT_TRUE(root.ConnectSrcAt(1, &d, 0));
    ASSERT_TRUE(root.ConnectSrcAt(99, &e, 0)); // past the end appends
    EXPECT_EQ(Sources(root), (std::vector<ZevConnectionPoint*>{&a, &d, &b, &c, &e}));
    // Five entries occupy positions 0 to 4, so 5 is the first one past the end. Reading outside
    // the list gives null, or 0 for a type.
    EXPECT_EQ(root.GetSrc(5), nullptr);
    EXPECT_EQ(root.GetSrc(-1), nullptr);
    EXPECT_EQ(root.GetSrcType(7), 0);
}

TEST(ZevConnectionPointTest, ConnectPairAtPlacesBothEnds)
{
    ZevConnectionPoint source, destination, x, y;
    ASSERT_TRUE(source.ConnectDst(&x, 0));
    ASSERT_TRUE(destination.ConnectSrc(&y, 0));
    // Both positions are 0, so the new entries go ahead of x and y, which were connected first.
    ASSERT_TRUE(ZevConnectionPoint::ConnectPairAt(&source, 0, &destination, 0, 5));
    EXPECT_EQ(Destinations(source), (std::vector<ZevConnectionPoint*>{&destination, &x}));
    EXPECT_EQ(Sources(destination), (std::vector<ZevConnectionPoint*>{&source, &y}));
    EXPECT_EQ(destination.GetSrcType(0), 5);
}

TEST(ZevConnectionPointTest, ConnectAndDisconnectAnnounceEachStepInOrder)
{
    NoticeLog log;
    RecordingPoint source(&log), destination(&log), other;
    // This earlier source puts the next one at position 1 in the destination, while the
    // destination sits at 0 in the source. The differing numbers show which end an index belongs
    // to.
    ASSERT_TRUE(destination.ConnectSrc(&other, 0));
    log.clear();

    ASSERT_TRUE(destination.ConnectSrc(&source, 6));
    ASSERT_EQ(log.size(), 6u);
    // The two ends take turns, destination first: both are asked, both hear that the insertion is
    // coming, and both hear that it is done.
    const int kinds[] = {0, 1, 2, 3, 4, 5};
    const ZevConnectionPoint* receivers[] = {&destination, &source, &destination, &source, &destination, &source};
    // The position is given only once the entry is in place; the questions and the advance notices
    // carry -1.
    const int indices[] = {-1, -1, -1, -1, 1, 0};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].kind, kinds[i]) << i;
        EXPECT_EQ(log[i].receiver, receivers[i]) << i;
        EXPECT_EQ(log[i].point, receivers[i]) << i;
        EXPECT_EQ(log[i].index, indices[i]) << i;
        EXPECT_EQ(log[i].other, receivers[i] == &destination ? static_cast<ZevConnectionPoint*>(&source)
                                                               : static_cast<ZevConnectionPoint*>(&destination))
            << i;
        EXPECT_EQ(log[i].type, 6) << i;
    }

    log.clear();
    ASSERT_TRUE(destination.DisconnectSrc(&source));
    // 6 and 7 come before the removal and 8 and 9 after it. Both pairs carry the position the
    // entry had.
    EXPECT_EQ(Kinds(log), (std::vector<int>{6, 7, 8, 9}));
    EXPECT_EQ(log[0].index, 1);
    EXPECT_EQ(log[1].index, 0);
    EXPECT_EQ(log[2].index, 1);
    EXPECT_EQ(log[3].index, 0);
    // The connection was made with type 6, but removals report type 0.
    for (const Notice& notice : log)
        EXPECT_EQ(notice.type, 0);
    EXPECT_EQ(Sources(destination), (std::vector<ZevConnectionPoint*>{&other}));
    EXPECT_EQ(source.GetDstCount(), 0);
}

TEST(ZevConnectionPointTest, RefusedConnectionsChangeAndAnnounceNothing)
{
    // Each case sets up one reason for refusal. The existing connection must survive it, and
    // neither end may hear more than a question.
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*prepare)(RecordingPoint& source, RecordingPoint& destination);
        bool nullSource;
        bool self;
    };
    // Static, so that a lambda without captures can use it and it outlives the points of every
    // case.
    static SetFilter rejectAll({});
    const Case cases[] = {
        {"null source", [](RecordingPoint&, RecordingPoint&) {}, true, false},
        {"point to itself", [](RecordingPoint&, RecordingPoint&) {}, false, true},
        {"destination takes no sources",
         [](RecordingPoint&, RecordingPoint& d) { d.ModifyFlags(ZevConnectionPoint::kAcceptsSources, false); }, false,
         false},
        {"source takes no destinations",
         [](RecordingPoint& s, RecordingPoint&) { s.ModifyFlags(ZevConnectionPoint::kAcceptsDestinations, false); },
         false, false},
        {"destination says no", [](RecordingPoint&, RecordingPoint& d) { d.refuseSources = true; }, false, false},
        {"source says no", [](RecordingPoint& s, RecordingPoint&) { s.refuseDestinations = true; }, false, false},
        {"destination filter rejects",
         [](RecordingPoint&, RecordingPoint& d) { d.SetFilter(&rejectAll, 0); }, false, false},
    };
    for (const Case& c : cases) {
        NoticeLog log;
        RecordingPoint source(&log), destination(&log), kept;
        // Made before the case is prepared, so the refusal cannot affect it and the list has
        // something to lose.
        ASSERT_TRUE(destination.ConnectSrc(&kept, 0));
        c.prepare(source, destination);
        log.clear();
        // A null source takes precedence over the self connection, and the remaining cases use the
        // ordinary source.
        ZevConnectionPoint* from = c.nullSource ? nullptr : (c.self ? &destination : &source);
        EXPECT_FALSE(destination.ConnectSrc(from, 0)) << c.name;
        EXPECT_EQ(Sources(destination), (std::vector<ZevConnectionPoint*>{&kept})) << c.name;
        EXPECT_EQ(source.GetDstCount(), 0) << c.name;
        for (const Notice& notice : log)
            EXPECT_LT(notice.kind, 2) << c.name << ": only questions may be asked";
        // Takes the rejecting filter off again before the points are destroyed; in the other cases
        // there is none to remove.
        destination.SetFilter(nullptr, 0);
    }
}

// Each connection is an entry of its own at both ends, even between the same two points, and one
// disconnection takes away one entry.
TEST(ZevConnectionPointTest, DuplicateConnectionsAreKeptAndRemovedOneAtATime)
{
    ZevConnectionPoint a, b, c;
    ASSERT_TRUE(b.ConnectSrc(&a, 1));
    ASSERT_TRUE(b.ConnectSrc(&c, 2));
    ASSERT_TRUE(b.ConnectSrc(&a, 3));
    EXPECT_EQ(Sources(b), (std::vector<ZevConnectionPoint*>{&a, &c, &a}));
    EXPECT_EQ(Destinations(a), (std::vector<ZevConnectionPoint*>{&b, &b}));

    // From a(1) c(2) a(3) the first a goes, which leaves c(2) a(3) and therefore type 3 at
    // position 1.
    ASSERT_TRUE(ZevConnectionPoint::DisconnectPoints(&a, &b));
    EXPECT_EQ(Sources(b), (std::vector<ZevConnectionPoint*>{&c, &a}));
    EXPECT_EQ(b.GetSrcType(1), 3); // the first entry went
    EXPECT_EQ(Destinations(a), (std::vector<ZevConnectionPoint*>{&b}));
    ASSERT_TRUE(ZevConnectionPoint::DisconnectPoints(&a, &b));
    // Both connections are gone by now, so a third attempt has nothing to remove and reports that.
    EXPECT_FALSE(ZevConnectionPoint::DisconnectPoints(&a, &b));
    EXPECT_EQ(Sources(b), (std::vector<ZevConnectionPoint*>{&c}));
}

TEST(ZevConnectionPointTest, OneSidedDestinationRecordsOnlyItsOwnEnd)
{
    NoticeLog log;
    RecordingPoint source(&log), destination;
    destination.ModifyFlags(ZevConnectionPoint::kOneSidedDestination, true);
    ASSERT_TRUE(destination.ConnectSrc(&source, 0x4));
    EXPECT_EQ(Sources(destination), (std::vector<ZevConnectionPoint*>{&source}));
    // The mark for a one-sided entry is added to the caller's type, so the original bits stay
    // readable.
    EXPECT_EQ(destination.GetSrcType(0), 0x4 | ZevConnectionPoint::kOneSidedType);
    EXPECT_EQ(source.GetDstCount(), 0);
    // The source is not even asked whether it accepts the destination, and the disconnection below
    // passes it by as well.
    EXPECT_TRUE(log.empty());

    ASSERT_TRUE(destination.DisconnectSrc(&source));
    EXPECT_EQ(destination.GetSrcCount(), 0);
    EXPECT_TRUE(log.empty());
}

struct MoveCase {
    int from;
    // The position the point has after the move. Taking a from 0 to 2 gives b, c, a, d.
    int to;
    bool moved;
    std::vector<int> order; // indices into the points a, b, c, d
};

TEST(ZevConnectionPointTest, MovesAndSwapsReorderSources)
{
    // The refused moves are one to the same position, one to position 4 in a list of four, and one
    // from a negative position.
    const MoveCase cases[] = {
        {0, 2, true, {1, 2, 0, 3}},  {2, 0, true, {2, 0, 1, 3}}, {3, 1, true, {0, 3, 1, 2}},
        {0, 3, true, {1, 2, 3, 0}},  {1, 2, true, {0, 2, 1, 3}}, {2, 2, false, {0, 1, 2, 3}},
        {0, 4, false, {0, 1, 2, 3}}, {-1, 0, false, {0, 1, 2, 3}},
    };
    for (const MoveCase& c : cases) {
        NoticeLog log;
        RecordingPoint root(&log);
        ZevConnectionPoint points[4];
        for (ZevConnectionPoint& point : points)
            ASSERT_TRUE(root.ConnectSrc(&point, 0));
        log.clear();
        EXPECT_EQ(root.MoveSrcAt(c.from, c.to), c.moved) << c.from << "->" << c.to;
        std::vector<ZevConnectionPoint*> expected;
        for (int i : c.order)
            expected.push_back(&points[i]);
        EXPECT_EQ(Sources(root), expected) << c.from << "->" << c.to;
        if (c.moved) {
            // The first notice carries the old position and the second the new one. A refused move
            // sends neither.
            ASSERT_EQ(Kinds(log), (std::vector<int>{14, 15}));
            EXPECT_EQ(log[0].index, c.from);
            EXPECT_EQ(log[1].index, c.to);
            EXPECT_EQ(log[1].other, &points[c.from]);
        } else {
            EXPECT_TRUE(log.empty());
        }
    }

    ZevConnectionPoint root, a, b, c;
    for (ZevConnectionPoint* point : {&a, &b, &c})
        ASSERT_TRUE(root.ConnectSrc(point, 0));
    EXPECT_TRUE(root.SwapSrc(0, 2));
    EXPECT_EQ(Sources(root), (std::vector<ZevConnectionPoint*>{&c, &b, &a}));
    // The order of the two positions does not matter: swapping 1 and 0 turns c, b, a into b, c, a.
    EXPECT_TRUE(root.SwapSrc(1, 0));
    EXPECT_EQ(Sources(root), (std::vector<ZevConnectionPoint*>{&b, &c, &a}));
    // The first point takes the place of the second. Here a moves from position 2 to 0, where b
    // was.
    EXPECT_TRUE(root.MoveSrc(&a, &b));
    EXPECT_EQ(Sources(root), (std::vector<ZevConnectionPoint*>{&a, &b, &c}));
}

TEST(ZevConnectionPointTest, ReplacingKeepsThePositionAndAnnouncesBeginAndEnd)
{
    NoticeLog log;
    // Only root, b and x share the log; a and c stay silent because the replacement does not
    // concern them.
    RecordingPoint root(&log), a, b(&log), c, x(&log);
    for (ZevConnectionPoint* point : {static_cast<ZevConnectionPoint*>(&a), static_cast<ZevConnectionPoint*>(&b),
                                      static_cast<ZevConnectionPoint*>(&c)})
        ASSERT_TRUE(root.ConnectSrc(point, 0));

    log.clear();
    EXPECT_FALSE(root.ReplaceSrc(&x, &a, -1)); // x is not a source
    EXPECT_TRUE(log.empty());

    // The new source takes over position 1, and the old one must lose its entry for root.
    ASSERT_TRUE(root.ReplaceSrc(&b, &x, -1));
    EXPECT_EQ(Sources(root), (std::vector<ZevConnectionPoint*>{&a, &x, &c}));
    EXPECT_EQ(b.GetDstCount(), 0);
    EXPECT_EQ(Destinations(x), (std::vector<ZevConnectionPoint*>{&root}));
    const std::vector<int> kinds = Kinds(log);
    // The checks below read two notices from each end of the log, so fewer than four would make
    // those reads overlap or run out of range.
    ASSERT_GE(kinds.size(), 4u);
    // The replacement is announced to root first, with the new source in extra, and then to the
    // source that leaves. Kinds 13 and 11 close it in the same order. What comes between is left
    // open.
    EXPECT_EQ(kinds[0], 12);
    EXPECT_EQ(log[0].receiver, &root);
    EXPECT_EQ(log[0].extra, &x);
    EXPECT_EQ(kinds[1], 10);
    EXPECT_EQ(log[1].receiver, &b);
    EXPECT_EQ(kinds[kinds.size() - 2], 13);
    EXPECT_EQ(kinds.back(), 11);

    ZevConnectionPoint y;
    EXPECT_TRUE(root.ReplaceSrcAt(root.GetSrcCount(), &y)); // at the count: appended
    EXPECT_EQ(Sources(root), (std::vector<ZevConnectionPoint*>{&a, &x, &c, &y}));
    EXPECT_FALSE(root.ReplaceSrcAt(-1, &y));

    ZevConnectionPoint z;
    ASSERT_TRUE(root.ReplaceDstAt(0, &z)); // root has no destination yet
    ZevConnectionPoint w;
    // The destination side follows the same rules: w takes z's place, and both of them update
    // their source lists.
    ASSERT_TRUE(root.ReplaceDst(&z, &w, -1));
    EXPECT_EQ(Destinations(root), (std::vector<ZevConnectionPoint*>{&w}));
    EXPECT_EQ(z.GetSrcCount(), 0);
    EXPECT_EQ(Sources(w), (std::vector<ZevConnectionPoint*>{&root}));
}

TEST(ZevConnectionPointTest, SubPointShowsTheAcceptedSourcesInParentOrder)
{
    std::unique_ptr<SetFilter> filter; // outlives the view that refers to it
    ZevConnectionPoint root, p0, p1, p2, p3, p4, p5, rejected;
    // Made after the points, because the set needs their addresses. p0, p2 and rejected are left
    // out.
    filter = std::make_unique<SetFilter>(std::set<const ZevConnectionPoint*>{&p1, &p3, &p4, &p5}, 1);
    ASSERT_TRUE(root.ConnectSrc(&p0, 0));
    ASSERT_TRUE(root.ConnectSrc(&p1, 0));
    ZevConnectionPoint* view = root.GetSubConnect(filter.get());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsSubPoint());
    EXPECT_EQ(view->GetParent(), &root);
    EXPECT_EQ(Sources(*view), (std::vector<ZevConnectionPoint*>{&p1})); // filled on creation
    // Asking again with an equal filter finds the existing view instead of making another.
    EXPECT_EQ(root.GetSubConnect(filter.get()), view);
    // A null filter means no filtering, so the lookup gives the point itself.
    EXPECT_EQ(root.FindSubConnect(nullptr), &root);

    ASSERT_TRUE(root.ConnectSrc(&p2, 0));
    // Putting p3 first gives p3, p0, p1, p2. Then p5 at position 3 lands between p1 and p2, and
    // the view shows p3, p1, p5.
    ASSERT_TRUE(root.ConnectSrcAt(0, &p3, 0));
    ASSERT_TRUE(root.ConnectSrcAt(3, &p5, 0)); // before p2
    EXPECT_EQ(Sources(root), (std::vector<ZevConnectionPoint*>{&p3, &p0, &p1, &p5, &p2}));
    EXPECT_EQ(Sources(*view), (std::vector<ZevConnectionPoint*>{&p3, &p1, &p5}));

    // Connecting through the view connects its parent, for what it accepts.
    ASSERT_TRUE(view->ConnectSrc(&p4, 0));
    EXPECT_EQ(root.GetSrc(5), &p4);
    EXPECT_EQ(Sources(*view), (std::vector<ZevConnectionPoint*>{&p3, &p1, &p5, &p4}));
    // The source records the parent as its destination; the view never appears at the other end.
    EXPECT_EQ(Destinations(p4), (std::vector<ZevConnectionPoint*>{&root}));
    // The view's filter turns the source down before the parent is touched, although the parent
    // itself has no filter.
    EXPECT_FALSE(view->ConnectSrc(&rejected, 0));
    EXPECT_FALSE(root.IsConnectedSrc(&rejected));

    // Two of the four entries p3 passes are hidden from the view, so position 0 to 4 in the parent
    // is 0 to 2 in the view.
    ASSERT_TRUE(root.MoveSrcAt(0, 4)); // p3 after p2
    EXPECT_EQ(Sources(root), (std::vector<ZevConnectionPoint*>{&p0, &p1, &p5, &p2, &p3, &p4}));
    EXPECT_EQ(Sources(*view), (std::vector<ZevConnectionPoint*>{&p1, &p5, &p3, &p4}));
    // View position 0 is p1, which is at 1 in the parent behind the hidden p0. So p4 goes to
    // parent position 1, not to 0.
    ASSERT_TRUE(view->MoveSrcAt(3, 0)); // moves p4 before p1 in the parent
    EXPECT_EQ(Sources(root), (std::vector<ZevConnectionPoint*>{&p0, &p4, &p1, &p5, &p2, &p3}));
    EXPECT_EQ(Sources(*view), (std::vector<ZevConnectionPoint*>{&p4, &p1, &p5, &p3}));

    ASSERT_TRUE(root.DisconnectSrc(&p1));
    EXPECT_EQ(Sources(*view), (std::vector<ZevConnectionPoint*>{&p4, &p5, &p3}));
    ASSERT_TRUE(view->DisconnectSrc(&p5)); // through the view as well
    EXPECT_FALSE(root.IsConnectedSrc(&p5));
    EXPECT_EQ(Sources(*view), (std::vector<ZevConnectionPoint*>{&p4, &p3}));
}

TEST(ZevConnectionPointTest, ViewHearsOnlyWhatItsFilterAccepts)
{
    NoticeLog log;
    ZevConnectionPoint root, accepted, rejected;
    SetFilter filter({&accepted}, 2);
    RecordingPoint view(&log);
    // The view is a recording point made by the test, because a view made by GetSubConnect would
    // be a plain point without a log.
    ASSERT_TRUE(root.AttachTo(&view));
    ASSERT_TRUE(view.SetFilter(&filter, ZevConnectionPoint::kSubPoint));
    ASSERT_EQ(root.GetSubConnectCount(), 1);

    ASSERT_TRUE(root.ConnectSrc(&rejected, 0));
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(root.ConnectSrc(&accepted, 3));
    // A view hears only the destination's half of the six notices, since it stands on the
    // destination's side.
    EXPECT_EQ(Kinds(log), (std::vector<int>{0, 2, 4}));
    // The position is the view's own: accepted is at 1 in root, behind rejected, but at 0 in the
    // view.
    EXPECT_EQ(log[2].index, 0);
    EXPECT_EQ(Sources(view), (std::vector<ZevConnectionPoint*>{&accepted}));

    log.clear();
    ASSERT_TRUE(root.DisconnectSrc(&rejected));
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(root.DisconnectSrc(&accepted));
    EXPECT_EQ(Kinds(log), (std::vector<int>{6, 8}));
    // Before a removal the view gets no position; it follows with the notice after the removal.
    EXPECT_EQ(log[0].index, -1);
    EXPECT_EQ(log[1].index, 0);

    ASSERT_TRUE(view.SetParent(nullptr));
    EXPECT_EQ(root.GetSubConnectCount(), 0);
}

TEST(ZevConnectionPointTest, ViewQuestionCanKeepAnEntryOutOfTheViewOnly)
{
    ZevConnectionPoint root, source;
    SetFilter filter({&source}, 3);
    RecordingPoint view;
    // A refusal by root itself would stop the whole connection. A refusal by the view leaves out
    // only the view's own entry.
    view.refuseSources = true;
    ASSERT_TRUE(root.AttachTo(&view));
    ASSERT_TRUE(view.SetFilter(&filter, ZevConnectionPoint::kSubPoint));
    ASSERT_TRUE(root.ConnectSrc(&source, 0));
    EXPECT_TRUE(root.IsConnectedSrc(&source));
    EXPECT_EQ(view.GetSrcCount(), 0);
    view.SetParent(nullptr);
}

TEST(ZevConnectionPointTest, MoreThanTwoHundredFiftySixViewsAllStayCurrent)
{
    constexpr int kViews = 300;
    std::vector<std::unique_ptr<AcceptAll>> filters;
    ZevConnectionPoint root, a, b;
    std::vector<ZevConnectionPoint*> views;
    for (int i = 0; i < kViews; ++i) {
        // Each filter has its own id, so every call to GetSubConnect has to make a new view.
        filters.push_back(std::make_unique<AcceptAll>(i));
        views.push_back(root.GetSubConnect(filters.back().get()));
        ASSERT_NE(views.back(), nullptr);
    }
    ASSERT_EQ(root.GetSubConnectCount(), kViews);
    ASSERT_TRUE(root.ConnectSrc(&a, 0));
    // Inserting at the front makes each view place an entry ahead of the existing one instead of
    // merely appending.
    ASSERT_TRUE(root.ConnectSrcAt(0, &b, 0));
    for (ZevConnectionPoint* view : views)
        ASSERT_EQ(Sources(*view), (std::vector<ZevConnectionPoint*>{&b, &a}));
    ASSERT_TRUE(root.DisconnectSrc(&b));
    for (ZevConnectionPoint* view : views)
        ASSERT_EQ(Sources(*view), (std::vector<ZevConnectionPoint*>{&a}));
    root.ReleaseSubConnects();
    EXPECT_EQ(root.GetSubConnectCount(), 0);
}

// Equal to another with the same key; counts the comparisons asked of it.
class CountedFilter : public ZevConnectionPointFilter {
public:
    // The counter belongs to the test and is shared by its filters, so it gives the total over a
    // whole lookup.
    CountedFilter(int key, unsigned generation, int* comparisons) : mKey(key), mComparisons(comparisons)
    {
        // An inherited member cannot be named in the initializer list, so it is assigned here.
        mUniqueGeneration = generation;
    }
    bool IsValid(ZevConnectionPoint*) const override { return true; }
    bool IsEqual(const ZevConnectionPointFilter* filter) const override
    {
        // Counted before anything is compared, so unequal results count as well.
        ++*mComparisons;
        const auto* other = dynamic_cast<const CountedFilter*>(filter);
        return other && other->mKey == mKey;
    }

private:
    int mKey;
    int* mComparisons;
};

// Views of one generation's filters are told apart without comparisons;
// anything else is still compared, so equal filters of other generations
// and filters with none find the same view.
TEST(ZevConnectionPointTest, ViewsOfOneFilterGenerationAreFoundWithoutComparisons)
{
    constexpr int kViews = 8;
    constexpr unsigned kGeneration = 7;
    int comparisons = 0;
    std::vector<std::unique_ptr<CountedFilter>> filters;
    ZevConnectionPoint root, a;
    ASSERT_TRUE(root.ConnectSrc(&a, 0));
    std::vector<ZevConnectionPoint*> views;
    for (int key = 0; key < kViews; ++key) {
        filters.push_back(std::make_unique<CountedFilter>(key, kGeneration, &comparisons));
        views.push_back(root.GetSubConnect(filters.back().get()));
        ASSERT_NE(views.back(), nullptr);
    }
    ASSERT_EQ(root.GetSubConnectCount(), kViews);
    // Drops whatever comparisons the creation of the views asked for; only the lookups below are
    // measured.
    comparisons = 0;
    for (int key = 0; key < kViews; ++key)
        EXPECT_EQ(root.FindSubConnect(filters[static_cast<size_t>(key)].get()), views[static_cast<size_t>(key)]);
    // All filters carry generation 7, so the lookup can tell the views apart without calling
    // IsEqual.
    EXPECT_EQ(comparisons, 0);

    struct Case {
        const char* what;
        unsigned generation;
        int key;
        int view; // -1: none
    };
    // The views have generation 7 and keys 0 to 7. Key 5 in generation 8 must still find view 5,
    // while key 8 belongs to no view.
    const Case cases[] = {
        {"equal, other generation", kGeneration + 1, 5, 5},
        {"equal, no generation", 0, 2, 2},
        {"unequal, no generation", 0, kViews, -1},
    };
    for (const Case& c : cases) {
        CountedFilter probe(c.key, c.generation, &comparisons);
        comparisons = 0;
        // Finding nothing gives null, and the unchanged count below shows that a lookup does not
        // make a view.
        EXPECT_EQ(root.FindSubConnect(&probe), c.view < 0 ? nullptr : views[static_cast<size_t>(c.view)]) << c.what;
        EXPECT_GT(comparisons, 0) << c.what;
        EXPECT_EQ(root.GetSubConnectCount(), kViews) << c.what;
    }
    root.ReleaseSubConnects();
}

// Removal orders over a list long enough to be indexed: every step leaves
// the view showing exactly the accepted sources in parent order, and the
// view hears the position the source had in it.
struct RemovalOrder {
    // Also becomes the last part of the test's name, so it must consist of letters, digits and
    // underscores.
    const char* name;
    // Which of the remaining sources goes next, given how many remain.
    int (*next)(int remaining);
};

// GoogleTest finds this function by its parameter type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const RemovalOrder& order, std::ostream* out) { *out << order.name; }

class ViewRemovalTest : public ::testing::TestWithParam<RemovalOrder> {};

TEST_P(ViewRemovalTest, ViewStaysInStepWithItsParent)
{
    constexpr int kSources = 80;
    // Sized once and never grown, because the connections and the filter's set hold the addresses
    // of the elements.
    std::vector<ZevConnectionPoint> sources(kSources);
    std::set<const ZevConnectionPoint*> even;
    for (int i = 0; i < kSources; i += 2)
        even.insert(&sources[static_cast<size_t>(i)]);
    SetFilter filter(even, 4);
    NoticeLog log;
    ZevConnectionPoint root;
    RecordingPoint view(&log);
    ASSERT_TRUE(root.AttachTo(&view));
    ASSERT_TRUE(view.SetFilter(&filter, ZevConnectionPoint::kSubPoint));
    for (ZevConnectionPoint& source : sources)
        ASSERT_TRUE(root.ConnectSrc(&source, 0));

    while (root.GetSrcCount() > 0) {
        // The chosen position must lie from 0 to one less than the number remaining. With 80 left,
        // the middle order takes position 40.
        ZevConnectionPoint* gone = root.GetSrc(GetParam().next(root.GetSrcCount()));
        // Looked up before the removal, since afterwards the view no longer has the source. It is
        // -1 for the odd ones, which the view never showed.
        const int shownAt = view.FindSrc(gone);
        log.clear();
        ASSERT_TRUE(root.DisconnectSrc(gone));
        // Worked out afresh from the parent after each removal, so a mistake shows at the step
        // that caused it.
        std::vector<ZevConnectionPoint*> expected;
        for (ZevConnectionPoint* source : Sources(root)) {
            if (even.count(source))
                expected.push_back(source);
        }
        ASSERT_EQ(Sources(view), expected);
        if (shownAt == -1) {
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_EQ(Kinds(log), (std::vector<int>{6, 8}));
            // The notice after the removal must still name the position from before it, although
            // the entry has already gone.
            EXPECT_EQ(log[1].index, shownAt);
        }
    }
    ASSERT_TRUE(view.SetParent(nullptr));
}

// The last argument names each run after its order, as in FromTheEnd, instead of by a bare number.
INSTANTIATE_TEST_SUITE_P(
    ZevConnectionPoint, ViewRemovalTest,
    ::testing::Values(RemovalOrder{"FromTheEnd", [](int remaining) { return remaining - 1; }},
                      RemovalOrder{"FromTheFront", [](int) { return 0; }},
                      RemovalOrder{"FromTheMiddle", [](int remaining) { return remaining / 2; }}),
    [](const ::testing::TestParamInfo<RemovalOrder>& info) { return std::string(info.param.name); });

// A source held twice loses its first entry in the parent and in the view,
// also in a list long enough to be indexed.
TEST(ZevConnectionPointTest, ViewOfALongListDropsTheFirstOfARepeatedSource)
{
    AcceptAll filter(5);
    ZevConnectionPoint root;
    std::vector<ZevConnectionPoint> sources(40);
    for (ZevConnectionPoint& source : sources)
        ASSERT_TRUE(root.ConnectSrc(&source, 1));
    ZevConnectionPoint* view = root.GetSubConnect(&filter);
    ASSERT_NE(view, nullptr);
    // The repeated source now stands at position 5 with type 1 and at position 40 with type 2.
    ASSERT_TRUE(root.ConnectSrc(&sources[5], 2));
    ASSERT_TRUE(root.DisconnectSrc(&sources[5]));
    ASSERT_EQ(Sources(*view), Sources(root));
    // Dropping the entry at 5 moves the later ones up by one, so the second copy ends at 39 and
    // still has type 2.
    EXPECT_EQ(view->FindSrc(&sources[5]), 39);
    EXPECT_EQ(view->GetSrcType(39), 2);
    EXPECT_EQ(root.GetSrcType(39), 2);
}

TEST(ZevConnectionPointTest, DisconnectAllEmptiesBothEnds)
{
    ZevConnectionPoint root, sink;
    std::vector<ZevConnectionPoint> sources(50);
    for (ZevConnectionPoint& source : sources)
        ASSERT_TRUE(root.ConnectSrc(&source, 0));
    // The repeated source must lose both of its entries for root, which the loop at the end
    // confirms.
    ASSERT_TRUE(root.ConnectSrc(&sources[3], 0)); // a duplicate
    ASSERT_TRUE(root.ConnectDst(&sink, 0));
    root.DisconnectAll();
    EXPECT_EQ(root.GetSrcCount(), 0);
    EXPECT_EQ(root.GetDstCount(), 0);
    EXPECT_EQ(sink.GetSrcCount(), 0);
    for (const ZevConnectionPoint& source : sources)
        EXPECT_EQ(source.GetDstCount(), 0);
}

TEST(ZevConnectionPointTest, DestroyedPointLeavesNoTraceInItsPeers)
{
    SetFilter rejectAll({});
    AcceptAll showAll(1);
    ZevConnectionPoint root, sink, other;
    ZevConnectionPoint* rootView = root.GetSubConnect(&showAll);
    ASSERT_NE(rootView, nullptr);
    {
        // Stands between root and sink, so its destruction has to remove it from a source list at
        // both neighbours and from root's view.
        ZevConnectionPoint middle;
        ASSERT_TRUE(root.ConnectSrc(&middle, 0));
        ASSERT_TRUE(middle.ConnectDst(&sink, 0));
    }
    EXPECT_EQ(root.GetSrcCount(), 0);
    EXPECT_EQ(rootView->GetSrcCount(), 0);
    EXPECT_EQ(sink.GetSrcCount(), 0);

    // Even when its own filter refuses the disconnections.
    {
        ZevConnectionPoint refusing;
        ASSERT_TRUE(root.ConnectSrc(&refusing, 0));
        ASSERT_TRUE(refusing.ConnectSrc(&other, 0));
        // Set only after both connections exist, because the filter would have refused them.
        refusing.SetFilter(&rejectAll, 0);
        // Shows that an ordinary disconnection is refused here. The destruction at the end of the
        // block must go through all the same.
        EXPECT_FALSE(root.DisconnectSrc(&refusing));
    }
    EXPECT_EQ(root.GetSrcCount(), 0);
    EXPECT_EQ(rootView->GetSrcCount(), 0);
    EXPECT_EQ(other.GetDstCount(), 0);
}

// Every list of a connection needs to grow at once: with the hooks refusing
// after each possible number of allocations, a connection is either made at
// every end or at none, and a refused one is not announced.
TEST(ZevConnectionPointTest, FailingAllocationNeverLeavesAHalfMadeConnection)
{
    // Together these two prove that the range of budgets covers both outcomes, so neither branch
    // below goes unused.
    bool sawRefusal = false;
    bool sawSuccess = false;
    for (long budget = 0; budget < 12; ++budget) {
        AcceptAll sourceFilter(2);
        std::unique_ptr<SetFilter> rootFilter;
        NoticeLog log;
        RecordingPoint root(&log), source(&log), other;
        // Accepts the source alone, so the four filling connections to other stay out of the view
        // and its list is still empty.
        rootFilter = std::make_unique<SetFilter>(std::set<const ZevConnectionPoint*>{&source}, 1);
        ZevConnectionPoint* rootView = root.GetSubConnect(rootFilter.get());
        ZevConnectionPoint* sourceView = source.GetSubConnect(&sourceFilter);
        ASSERT_NE(rootView, nullptr);
        ASSERT_NE(sourceView, nullptr);
        // Fill the root's list to its capacity so the next entry must grow it.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(root.ConnectSrc(&other, 0));
        log.clear();

        bool connected;
        long refused;
        {
            // The hooks act only within this block, so the checks afterwards can allocate freely.
            // The number of refusals is read while the hooks still exist.
            FailingHooks hooks(budget);
            connected = root.ConnectSrc(&source, 0);
            refused = hooks.Refused();
        }
        if (connected) {
            sawSuccess = true;
            // A finished connection has to show in four lists: root's, its view's, the source's
            // and its view's.
            EXPECT_EQ(root.GetSrcCount(), 5) << budget;
            EXPECT_EQ(root.GetSrc(4), &source) << budget;
            EXPECT_EQ(Sources(*rootView), (std::vector<ZevConnectionPoint*>{&source})) << budget;
            EXPECT_EQ(Destinations(source), (std::vector<ZevConnectionPoint*>{&root})) << budget;
            EXPECT_EQ(Destinations(*sourceView), (std::vector<ZevConnectionPoint*>{&root})) << budget;
        } else {
            sawRefusal = true;
            // Running out of memory must be the reason for the failure; a connection refused for
            // any other cause would fail here.
            EXPECT_GT(refused, 0) << budget;
            EXPECT_EQ(root.GetSrcCount(), 4) << budget;
            EXPECT_FALSE(root.IsConnectedSrc(&source)) << budget;
            EXPECT_EQ(rootView->GetSrcCount(), 0) << budget;
            EXPECT_EQ(source.GetDstCount(), 0) << budget;
            EXPECT_EQ(sourceView->GetDstCount(), 0) << budget;
            // The two questions may already have been asked when memory runs out, but no insertion
            // may have been announced.
            for (const Notice& notice : log)
                EXPECT_LT(notice.kind, 2) << budget;
        }
        // Whatever happened, the graph still works once memory is back.
        EXPECT_TRUE(root.ConnectSrc(&source, 0));
        EXPECT_TRUE(root.DisconnectSrc(&source));
    }
    EXPECT_TRUE(sawRefusal);
    EXPECT_TRUE(sawSuccess);
}

TEST(ZevConnectionPointTest, ViewThatCannotBeMadeIsNotListed)
{
    AcceptAll filter(7);
    ZevConnectionPoint root, source;
    // Gives the new view an entry to take over, so making it can fail while filling its list as
    // well as while creating it.
    ASSERT_TRUE(root.ConnectSrc(&source, 0));
    for (long budget = 0; budget < 8; ++budget) {
        ZevConnectionPoint* view;
        {
            FailingHooks hooks(budget);
            view = root.GetSubConnect(&filter);
        }
        if (view) {
            // A view that gets made must be complete, with the existing source already in it.
            EXPECT_EQ(Sources(*view), (std::vector<ZevConnectionPoint*>{&source}));
            EXPECT_EQ(root.GetSubConnectCount(), 1);
            // The first budget that suffices ends the test, since the smaller ones have each shown
            // a clean failure by then.
            return;
        }
        EXPECT_EQ(root.GetSubConnectCount(), 0) << budget;
    }
    // Reached only if none of the budgets was enough, in which case the successful outcome was
    // never tested.
    FAIL() << "the view was never made";
}

}  // namespace
