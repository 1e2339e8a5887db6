#pragma once

// Walks through a file's bytes that start at neighbouring bytes and step
// forward by what they read there (value by value, record by record). What
// is read at a byte decides where a walk goes next, whichever walk came to
// it, so walks that come to one byte go on as one: together they step onto
// each byte once at most, where walking each by itself would cost up to
// their number times as much.

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <utility>

class ZevJoinedWalks {
public:
    static constexpr int kMostWalks = 256;

    // The walks at one byte (walk i started at first + i).
    struct Walks {
        std::bitset<kMostWalks> members;
        int latest = -1; // the highest member
        // Steps these walks took together, and what each took before they
        // met (Run's, by walk).
        int64_t steps = 0;
        const int64_t* before = nullptr;

        bool Has(int64_t walk) const { return walk >= 0 && walk <= latest && members.test(static_cast<size_t>(walk)); }
        template <typename Visit>
        void ForEach(Visit visit) const
        {
            for (int walk = 0; walk <= latest; ++walk)
                if (members.test(static_cast<size_t>(walk)))
                    visit(walk);
        }
        // The steps the walk took from its start to here.
        int64_t StepsOf(int walk) const { return steps + before[walk]; }
        // The walk goes no further.
        void Drop(int walk)
        {
            members.reset(static_cast<size_t>(walk));
            while (latest >= 0 && !members.test(static_cast<size_t>(latest)))
                --latest;
        }
    };

    // Walks i from first + i, for i in 0 .. count-1 where started(i) (at
    // most kMostWalks). step(at, walks) is called for each byte reached, in
    // increasing order, with the walks there (it may drop some); it gives
    // the byte after at where they go on, or anything else when they all
    // end at at.
    template <typename Started, typename Step>
    static void Run(int64_t first, int count, Started started, Step step)
    {
        Heads heads;
        count = std::min(count, kMostWalks);
        for (int walk = 0; walk < count; ++walk)
            if (started(walk))
                heads.Add(first + walk, walk);
        // The walks behind catch up before any goes past them, so two walks
        // that reach one byte are both there when it is stepped from.
        int current = heads.TakeFirst();
        while (current >= 0) {
            Head& head = heads.all[current];
            if (heads.waiting > 0 && heads.all[heads.order[0]].at == head.at)
                heads.JoinThoseAt(head);
            const int64_t next = step(head.at, head.walks);
            if (next <= head.at || head.walks.latest < 0) {
                current = heads.TakeFirst();
                continue;
            }
            head.at = next;
            ++head.walks.steps;
            // Still ahead of every other walk: on without the heap.
            if (heads.waiting > 0 && heads.all[heads.order[0]].at < next)
                current = heads.SwapFirst(current);
        }
    }

private:
    struct Head {
        int64_t at = 0;
        Walks walks;
    };
    // The walks not being stepped, in a heap of the smallest position first.
    struct Heads {
        Head all[kMostWalks];
        int order[kMostWalks];
        int64_t before[kMostWalks] = {};
        int made = 0;
        int waiting = 0;

        void Add(int64_t at, int walk)
        {
            Head& head = all[made];
            head.at = at;
            head.walks.members.set(static_cast<size_t>(walk));
            head.walks.latest = walk;
            head.walks.before = before;
            order[waiting++] = made++;
            SiftUp(waiting - 1);
        }
        // The first head, taken out of the heap; -1 when none waits.
        int TakeFirst()
        {
            if (waiting == 0)
                return -1;
            const int taken = order[0];
            order[0] = order[--waiting];
            SiftDown(0);
            return taken;
        }
        // Puts head back and takes the first in one sift.
        int SwapFirst(int head)
        {
            const int taken = order[0];
            order[0] = head;
            SiftDown(0);
            return taken;
        }
        // Walks waiting at head's byte join it, their steps kept.
        void JoinThoseAt(Head& head)
        {
            while (waiting > 0 && all[order[0]].at == head.at) {
                const Walks& met = all[TakeFirst()].walks;
                met.ForEach([&](int walk) { before[walk] += met.steps - head.walks.steps; });
                head.walks.members |= met.members;
                head.walks.latest = std::max(head.walks.latest, met.latest);
            }
        }
        void SiftUp(int i)
        {
            while (i > 0) {
                const int parent = (i - 1) / 2;
                if (all[order[parent]].at <= all[order[i]].at)
                    return;
                std::swap(order[parent], order[i]);
                i = parent;
            }
        }
        void SiftDown(int i)
        {
            while (true) {
                int least = i;
                for (const int child : {2 * i + 1, 2 * i + 2})
                    if (child < waiting && all[order[child]].at < all[order[least]].at)
                        least = child;
                if (least == i)
                    return;
                std::swap(order[i], order[least]);
                i = least;
            }
        }
    };
};
