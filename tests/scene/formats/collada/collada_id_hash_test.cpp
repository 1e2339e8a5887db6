#include "scene/formats/collada/collada_id_hash.h"

#include "scene/core/zev_map.h"
#include "scene/core/zev_string.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

// The reader finds library elements by id in a hash map where it used an
// ordered map: over any history of ids added, looked up and cleared, both
// answer alike.
TEST(ColladaIdHash, AnswersAsTheOrderedMapOverRandomHistories)
{
    std::mt19937_64 random(171);
    // Ids that share long prefixes, differ in case or length, and the empty id.
    const char* stems[] = {"", "part", "part1", "part10", "Part1", "part1-lib", "part1Mat", "part1Mat-fx", "#part1", "x"};
    for (int history = 0; history < 200; ++history) {
        std::unordered_map<ZevString, int, ColladaIdHash> hashed;
        ZevRedBlackTree<ZevString, int> ordered;
        for (int step = 0; step < 400; ++step) {
            ZevString id(stems[random() % 10]);
            if (random() % 2)
                id += static_cast<int>(random() % 40);
            const int action = static_cast<int>(random() % 10);
            if (action < 4) {
                // Added once: a later element of the same id keeps the first value.
                const int value = static_cast<int>(random() % 1000);
                hashed.try_emplace(id, value);
                ordered.Insert(id, value);
            } else if (action < 9) {
                const auto found = hashed.find(id);
                const auto* node = ordered.Find(id);
                ASSERT_EQ(found != hashed.end(), node != nullptr) << id.Buffer();
                if (node) {
                    ASSERT_EQ(found->second, node->value) << id.Buffer();
                }
            } else if (random() % 8 == 0) {
                hashed.clear();
                ordered.Clear();
            }
            ASSERT_EQ(static_cast<int>(hashed.size()), ordered.GetCount());
        }
    }
}
