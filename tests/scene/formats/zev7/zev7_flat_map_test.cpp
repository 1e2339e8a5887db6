// The reader's map of ids and objects answers as the standard map does,
// through long random histories of adding, erasing and clearing that crowd
// a few keys into a small table.

#include "scene/formats/zev7/zev7_flat_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <unordered_map>

namespace {

// Drives one Zev7FlatMap and one std::unordered_map through the same pseudo-random calls and stops
// at the first answer that differs. RandomSteps is a seeded 64-bit generator whose state wraps by
// unsigned overflow, so a failing step number can be reached again with the same seed.
// CompareThroughHistory draws a key, then an action, and applies it to both maps; the tests supply
// the key types and how crowded they are.
class RandomSteps {
public:
    explicit RandomSteps(uint64_t seed) : mState(seed) {}
    unsigned Next(unsigned bound)
    {
        mState = mState * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>(mState >> 33) % bound;
    }

private:
    uint64_t mState;
};

// keyOf(n) gives the n-th of keyCount keys.
template <typename Key, typename KeyOf>
void CompareThroughHistory(uint64_t seed, unsigned keyCount, KeyOf keyOf)
{
    RandomSteps random(seed);
    Zev7FlatMap<Key, int64_t> flat;
    std::unordered_map<Key, int64_t> expected;
    for (int step = 0; step < 20000; ++step) {
        const Key key = keyOf(random.Next(keyCount));
        const unsigned what = random.Next(100);
        if (what < 45) {
            // The step serves as the value, so an emplace that overwrote an existing key would
            // show up in a later find.
            const int64_t value = step;
            const bool added = flat.emplace(key, value);
            ASSERT_EQ(added, expected.emplace(key, value).second) << "step " << step;
        } else if (what < 75) {
            ASSERT_EQ(flat.erase(key), expected.erase(key) == 1) << "step " << step;
        } else if (what < 98) {
            const int64_t* found = flat.find(key);
            const auto standard = expected.find(key);
            ASSERT_EQ(found != nullptr, standard != expected.end()) << "step " << step;
            if (found) {
                ASSERT_EQ(*found, standard->second) << "step " << step;
            }
            ASSERT_EQ(flat.count(key), expected.count(key)) << "step " << step;
        } else if (what < 99) {
            // Applied to the flat map alone: reserving, even for fewer entries than it holds, must
            // not change its answers.
            flat.reserve(random.Next(3 * keyCount));
        } else if (random.Next(4) == 0) {
            flat.clear();
            expected.clear();
        }
        ASSERT_EQ(flat.size(), expected.size()) << "step " << step;
        if (step % 500 == 0) {
            // Collecting into an ordered map makes the comparison independent of walking order,
            // while a failed emplace reveals an entry visited twice.
            std::map<Key, int64_t> walked;
            flat.ForEach([&walked](const Key& k, int64_t v) { EXPECT_TRUE(walked.emplace(k, v).second); });
            const std::map<Key, int64_t> held(expected.begin(), expected.end());
            ASSERT_EQ(walked, held) << "step " << step;
        }
    }
}

TEST(Zev7FlatMapTest, IdsAnswerAsTheStandardMapThroughARandomHistory)
{
    // Ids in a row, as a file numbers its objects, and ids far apart.
    CompareThroughHistory<int64_t>(1, 40, [](unsigned n) { return static_cast<int64_t>(n) + 2000; });
    // Small odd n come out negative: n = 1 gives 7919023757 - 2^40.
    CompareThroughHistory<int64_t>(2, 300, [](unsigned n) {
        return static_cast<int64_t>(n) * 7919 * 1000003 - (n % 2 ? int64_t{1} << 40 : 0);
    });
}

TEST(Zev7FlatMapTest, ObjectsAnswerAsTheStandardMapThroughARandomHistory)
{
    static double objects[200];
    CompareThroughHistory<const double*>(3, 200, [](unsigned n) { return &objects[n]; });
    // The null pointer must work as an ordinary key; the others lie 16 doubles apart, up to
    // objects[176].
    CompareThroughHistory<const double*>(4, 12, [](unsigned n) { return n == 0 ? nullptr : &objects[n * 16]; });
}

} // namespace
