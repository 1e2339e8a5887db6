// Random sequences of connections, disconnections, moves and replacements,
// with the same source connected several times and changes made through
// the views as well as the points. After every step each view must show
// exactly the entries of its parent that its filter accepts, in order, and
// both ends of every connection must agree.

#include "scene/core/zev_connection_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<const ZevConnectionPoint*, int>;

// Accepts a set of points, and of those only the connection types below a limit.
class PickyFilter : public ZevConnectionPointFilter {
public:
    // The id alone decides equality, so two filters with the same id would share one view even if
    // they accept different points.
    PickyFilter(std::set<const ZevConnectionPoint*> accepted, int typeLimit, int id)
        : mAccepted(std::move(accepted)), mTypeLimit(typeLimit), mId(id)
    {
    }
    bool IsValid(ZevConnectionPoint* point) const override { return mAccepted.count(point) != 0; }
    bool IsValidConnection(ZevConnectionPoint* point, int type) const override
    {
        // Step uses types 0 to 2, so a limit of 1 shows only type 0 and a limit of 3 leaves the
        // choice to the accepted points.
        return IsValid(point) && type < mTypeLimit;
    }
    bool IsEqual(const ZevConnectionPointFilter* filter) const override
    {
        const auto* other = dynamic_cast<const PickyFilter*>(filter);
        return other && other->mId == mId;
    }
    // Lets Check work out the expected view with the same rule the view itself applies. The cast
    // is needed because entries hold const pointers.
    bool Shows(const Entry& entry) const
    {
        return IsValidConnection(const_cast<ZevConnectionPoint*>(entry.first), entry.second);
    }

private:
    std::set<const ZevConnectionPoint*> mAccepted;
    int mTypeLimit;
    int mId;
};

std::vector<Entry> Sources(const ZevConnectionPoint& point)
{
    std::vector<Entry> entries;
    for (int i = 0; i < point.GetSrcCount(); ++i)
        entries.emplace_back(point.GetSrc(i), point.GetSrcType(i));
    return entries;
}

std::vector<Entry> Destinations(const ZevConnectionPoint& point)
{
    std::vector<Entry> entries;
    for (int i = 0; i < point.GetDstCount(); ++i)
        entries.emplace_back(point.GetDst(i), point.GetDstType(i));
    return entries;
}

// copy_if keeps the order of its input, so the result also fixes the order the view must show.
std::vector<Entry> Filtered(const std::vector<Entry>& entries, const PickyFilter& filter)
{
    std::vector<Entry> shown;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(shown),
                 [&](const Entry& entry) { return filter.Shows(entry); });
    return shown;
}

// Borrows everything: the filter belongs to RandomGraph's mFilters and the parent is one of its
// points.
struct View {
    ZevConnectionPoint* parent;
    ZevConnectionPoint* point;
    const PickyFilter* filter;
};

// Holds the points, their filters and a list of views to verify. Callers alternate Step, which
// makes one random change, with Check, which compares the lists. Views and filters keep addresses
// of the member points, so a graph must stay where it was built.
class RandomGraph {
public:
    static constexpr int kSources = 5;
    static constexpr int kDestinations = 2;

    explicit RandomGraph(unsigned seed) : mRandom(seed)
    {
        // Views of the destinations' source lists and of two sources'
        // destination lists, each accepting a different subset.
        for (int d = 0; d < kDestinations; ++d) {
            AddView(mDestinations[d], {&mSources[0], &mSources[1], &mSources[3]}, 3);
            AddView(mDestinations[d], {&mSources[0], &mSources[2], &mSources[4]}, 2);
            AddView(mDestinations[d], {&mSources[1], &mSources[2]}, 1);
        }
        // These two look at the other end of the connections, so changes made at a destination
        // must also reach views of a source's destination list.
        AddView(mSources[0], {&mDestinations[0]}, 3);
        AddView(mSources[1], {&mDestinations[0], &mDestinations[1]}, 2);
    }

    // The results of the calls are ignored on purpose. A view may refuse a source its filter
    // rejects, and Check must hold whether or not the step changed anything.
    void Step(std::string& description)
    {
        ZevConnectionPoint& destination = mDestinations[Pick(kDestinations)];
        ZevConnectionPoint* source = &mSources[Pick(kSources)];
        ZevConnectionPoint* actor = Pick(3) == 0 ? ViewOf(destination) : &destination;
        // Counts the actor's own entries, so through a view the positions drawn below are
        // positions in the view.
        const int count = actor->GetSrcCount();
        const int type = Pick(3);
        switch (Pick(6)) {
        case 0:
            description = "connect at " + std::to_string(count ? Pick(count + 1) : 0);
            actor->ConnectSrcAt(count ? Pick(count + 1) : 0, source, type);
            break;
        case 1:
            description = "connect";
            actor->ConnectSrc(source, type);
            break;
        case 2:
            description = "disconnect at";
            // Pick needs at least one choice, so an empty list is left alone.
            if (count)
                actor->DisconnectSrcAt(Pick(count));
            break;
        case 3:
            description = "disconnect";
            actor->DisconnectSrc(source);
            break;
        case 4:
            // Both positions are drawn freely and may be equal, which tries a move that changes
            // nothing.
            if (count >= 2) {
                const int from = Pick(count);
                const int to = Pick(count);
                description = "move " + std::to_string(from) + " to " + std::to_string(to);
                actor->MoveSrcAt(from, to);
            }
            break;
        default:
            description = "replace";
            // The replacement is made on the destination even when a view was picked, so the
            // position comes from the destination's count. A position equal to that count appends.
            if (count)
                destination.ReplaceSrcAt(Pick(destination.GetSrcCount() + 1), source);
            break;
        }
    }

    // A failed ASSERT leaves only this method, so the caller has to look for the failure itself.
    void Check(const std::string& step) const
    {
        for (const View& view : mViews) {
            // Views of a destination show its sources and views of a source show its destinations;
            // the parent's place in mDestinations tells which list to compare.
            const bool sourceSide = view.parent >= &mDestinations[0] && view.parent < &mDestinations[kDestinations];
            if (sourceSide)
                ASSERT_EQ(Sources(*view.point), Filtered(Sources(*view.parent), *view.filter)) << step;
            else
                ASSERT_EQ(Destinations(*view.point), Filtered(Destinations(*view.parent), *view.filter)) << step;
        }
        // Every entry is recorded at both ends, as often at one as at the other.
        for (const ZevConnectionPoint& destination : mDestinations) {
            for (const ZevConnectionPoint& source : mSources) {
                const std::vector<Entry> in = Sources(destination);
                const std::vector<Entry> out = Destinations(source);
                // Compares numbers of entries and not positions, because the two ends order their
                // lists independently. A source connected three times must name that destination
                // three times.
                const auto atDestination = std::count_if(in.begin(), in.end(), [&](const Entry& e) { return e.first == &source; });
                const auto atSource = std::count_if(out.begin(), out.end(), [&](const Entry& e) { return e.first == &destination; });
                ASSERT_EQ(atDestination, atSource) << step;
            }
        }
    }

    // Adds up the destinations' lists only, so each connection counts once.
    int TotalConnections() const
    {
        int total = 0;
        for (const ZevConnectionPoint& destination : mDestinations)
            total += destination.GetSrcCount();
        return total;
    }

private:
    void AddView(ZevConnectionPoint& parent, std::set<const ZevConnectionPoint*> accepted, int typeLimit)
    {
        // The number of filters so far serves as the id, which gives 0, 1, 2 and so on and keeps
        // every view separate.
        mFilters.push_back(std::make_unique<PickyFilter>(std::move(accepted), typeLimit, static_cast<int>(mFilters.size())));
        ZevConnectionPoint* view = parent.GetSubConnect(mFilters.back().get());
        ASSERT_NE(view, nullptr);
        // The filter is held through a unique_ptr, so its address stays valid when mFilters grows.
        mViews.push_back({&parent, view, mFilters.back().get()});
    }

    // The parent must have at least one view, or Pick would be given an empty range. The
    // constructor makes three for each destination.
    ZevConnectionPoint* ViewOf(ZevConnectionPoint& parent)
    {
        std::vector<ZevConnectionPoint*> candidates;
        for (const View& view : mViews) {
            if (view.parent == &parent)
                candidates.push_back(view.point);
        }
        return candidates[Pick(static_cast<int>(candidates.size()))];
    }

    // The distribution includes both bounds, hence the minus one. The count must be at least 1.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(mRandom); }

    // Seeded from the constructor, so with the same standard library a failing seed repeats the
    // same steps.
    std::mt19937 mRandom;
    std::vector<std::unique_ptr<PickyFilter>> mFilters; // outlive the points below
    ZevConnectionPoint mSources[kSources];
    ZevConnectionPoint mDestinations[kDestinations];
    std::vector<View> mViews;
};

TEST(ZevConnectionPointRandomTest, EveryViewMatchesItsFilteredParentAfterEachStep)
{
    // Highest number of connections seen over all seeds. Lists that stay almost empty would pass
    // every check without testing much.
    int busiest = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomGraph graph(seed);
        for (int step = 0; step < 400; ++step) {
            std::string description;
            graph.Step(description);
            graph.Check("step " + std::to_string(step) + ": " + description);
            // Stops at the first failing step, since later ones would only repeat the damage under
            // other step numbers.
            if (::testing::Test::HasFatalFailure())
                return;
            busiest = std::max(busiest, graph.TotalConnections());
        }
    }
    EXPECT_GE(busiest, 6) << "the sequences never built up duplicated sources";
}

} // namespace
