// The sorted maps against a plain sorted vector that follows the maps' rules
// step by step (insertion point, search probes, lazy stable sort), over long
// random runs of every operation, and the work an addition costs.

#include "scene/core/zev_sorted_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sorted_map_model {

// Test values are plain integers dressed as pointers and are compared, never dereferenced.
// Value(0) is the null value, which the maps treat specially on removal.
void* Value(intptr_t v) { return reinterpret_cast<void*>(v); }

// ---- the reference: one vector, every rule written out plainly

int Fold(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// A new item goes just before the equal item the search meets; a search
// returns the first equal item it meets.
template <typename Entry, typename Compare>
int InsertionIndex(const std::vector<Entry>& items, Compare compare)
{
    // With three equal items, low is 0, high is 2 and the first probe is 1. That sets high to 0
    // and low to 1, so the loop ends and the new item goes in at index 1, before the item it met.
    // An empty vector starts with high at -1 and returns 0.
    int low = 0;
    int high = static_cast<int>(items.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        // The stored item is the left operand, so a negative order means it sorts before the new
        // one and the search moves right.
        const int order = compare(items[middle]);
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            // Putting low back on middle, above the new high, is what stops the loop at the first
            // equal item met.
            if (order == 0)
                low = middle;
        }
    }
    return low;
}

template <typename Entry, typename Compare>
int SearchIndex(const std::vector<Entry>& items, Compare compare)
{
    int low = 0;
    int high = static_cast<int>(items.size()) - 1;
    while (low <= high) {
        // Which of several equal items is returned depends on the exact probes, so this midpoint
        // is part of the rule. Among five equal items the first probe is index 2, and that is the
        // result, not index 0.
        const int middle = low + (high - low) / 2;
        const int order = compare(items[middle]);
        if (order == 0)
            return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

// Both maps and models: RemoveAt on a random index, one past either end
// included, and Remove of the item a model search found.
template <typename Map, typename Model>
void RemoveAtRandomIndex(Map& map, Model& model, std::mt19937& random)
{
    // An index means a place in sorted order, so any pending sort has to happen before the count
    // and the index are used.
    model.Sort();
    const int count = static_cast<int>(model.items.size());
    // With three items the remainder runs from 0 to 4 and the index from -1 to 3, which takes in
    // one invalid index at each end. An empty model always tries index 0, which must be refused.
    const int index = count == 0 ? 0 : static_cast<int>(random() % (count + 2)) - 1;
    const bool valid = index >= 0 && index < count;
    ASSERT_EQ(map.RemoveAt(index), valid);
    if (valid)
        model.items.erase(model.items.begin() + index);
}

// The caller looks up expected in the sorted model before the item is erased here. The function
// returns void because the ASSERT macros need to return from it.
template <typename Model>
void ExpectRemoved(bool removed, Model& model, int expected)
{
    // An item with a null value is found but not removed, and Remove reports false for it. The
    // test for -1 comes first, so a miss never indexes the vector.
    const bool removable = expected >= 0 && model.items[expected].value != 0;
    ASSERT_EQ(removed, removable) << "index " << expected;
    if (removable)
        model.items.erase(model.items.begin() + expected);
}

struct NameEntry {
    std::string name;
    intptr_t value;
};

class NameModel {
public:
    // Returns -1, 0 or 1. Past its end a name reads as 0, so "a" sorts before "ab": at the second
    // position 0 is compared with 'b'. Bytes are taken as unsigned, which puts those above 127
    // after the ASCII letters.
    int Compare(const std::string& a, const std::string& b) const
    {
        for (size_t i = 0;; ++i) {
            const int x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
            const int y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
            const int left = caseSensitive ? x : Fold(x);
            const int right = caseSensitive ? y : Fold(y);
            if (left != right)
                return left < right ? -1 : 1;
            // Both sides are equal here, so a zero on the left means that both names have ended.
            // This is the only way out of the loop for equal names.
            if (left == 0)
                return 0;
        }
    }
    void Sort()
    {
        if (!needsSort)
            return;
        // Stability matters when the mode changes: names that become equal, such as "Ab" and "aB",
        // keep the order they were stored in, and later searches depend on that order.
        std::stable_sort(items.begin(), items.end(),
                         [this](const NameEntry& a, const NameEntry& b) { return Compare(a.name, b.name) < 0; });
        needsSort = false;
    }
    void Add(const std::string& name, intptr_t value)
    {
        // The binary search for the insertion point only works on sorted items, so a sort left
        // over from Append or a mode change is done now.
        Sort();
        const int at = InsertionIndex(items, [&](const NameEntry& e) { return Compare(e.name, name); });
        items.insert(items.begin() + at, {name, value});
    }
    void Append(const std::string& name, intptr_t value)
    {
        // An equal or greater name keeps the items in order and leaves the flag alone. Appending
        // "a" after "b" sets it, and it stays set until Sort runs, even if later names fit.
        if (!items.empty() && Compare(items.back().name, name) > 0)
            needsSort = true;
        items.push_back({name, value});
    }
    // Does not sort. On items with a pending sort it probes them as they lie and may miss a name
    // that is there; the comparison with FindItem relies on exactly this.
    int Search(const std::string& name) const
    {
        return SearchIndex(items, [&](const NameEntry& e) { return Compare(e.name, name); });
    }
    int Find(const std::string& name)
    {
        Sort();
        return Search(name);
    }
    void SetCaseSensitive(bool sensitive)
    {
        // Setting the mode that is already in force must not ask for a sort, because that would
        // show in the stored order.
        if (sensitive != caseSensitive) {
            caseSensitive = sensitive;
            needsSort = true;
        }
    }

    std::vector<NameEntry> items;
    bool needsSort = false;
    bool caseSensitive = false;
};

// Short names over a small alphabet: many exact duplicates and many names
// that differ only in case.
std::string RandomName(std::mt19937& random)
{
    static const char letters[] = "aAbBc";
    std::string name;
    // Lengths run from 0 to 4, so the empty name turns up too.
    for (int n = static_cast<int>(random() % 5); n > 0; --n)
        name += letters[random() % 5];
    return name;
}

void ExpectSameNames(ZevSortedNameMap& map, NameModel& model, int step)
{
    // Sorting the model here changes its stored order, so this check is itself one of the
    // operations that both sides go through.
    model.Sort();
    ASSERT_EQ(map.GetCount(), static_cast<int>(model.items.size())) << "step " << step;
    for (int i = 0; i < map.GetCount(); ++i) {
        const char* name = nullptr;
        void* value = map.GetAt(i, &name);
        ASSERT_EQ(value, Value(model.items[i].value)) << "step " << step << " index " << i;
        ASSERT_STREQ(name, model.items[i].name.c_str()) << "step " << step << " index " << i;
    }
}

TEST(ZevSortedNameMapModelTest, RandomOperationsMatchOneSortedArray)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        // Seeds 1 to 4 pick the sizes 3, 20, 1 and 3, so each size is used at least once.
        const int perBlock[] = {1, 3, 20};
        ZevSortedNameMap map(perBlock[seed % 3]);
        NameModel model;
        // Non-null values are never reused in this run, so a value tells which of several items
        // with the same name was returned.
        intptr_t nextValue = 1;
        for (int step = 0; step < 6000; ++step) {
            // The name and the operation are drawn on every step, even when the branch ignores the
            // name. The seed and step printed on failure are enough to find the same state again.
            const std::string name = RandomName(random);
            const unsigned op = random() % 100;
            if (op < 45) {
                // Mostly additions, so the map grows past a few hundred items.
                const intptr_t value = random() % 16 == 0 ? 0 : nextValue++;
                ASSERT_TRUE(map.Add(name.c_str(), Value(value)));
                model.Add(name, value);
            } else if (op < 60) {
                // Neither a valid index nor the -1 of a miss, so a Find that fails to write the
                // index is noticed.
                int index = -2;
                void* value = map.Find(name.c_str(), &index);
                const int expected = model.Find(name);
                ASSERT_EQ(index, expected) << "seed " << seed << " step " << step << " " << name;
                // A null result can mean a miss or a stored null value; the index checked above
                // tells them apart.
                ASSERT_EQ(value, expected >= 0 ? Value(model.items[expected].value) : nullptr);
            } else if (op < 66) {
                const ZevSortedNameMap::Item* item = map.FindItem(name.c_str());
                // Search and not Find: the model must not sort here, because FindItem is expected
                // to look at the items in their present order, even after an Append or a mode
                // change.
                const int expected = model.Search(name);
                ASSERT_EQ(item != nullptr, expected >= 0) << "seed " << seed << " step " << step;
                if (item) {
                    ASSERT_STREQ(item->name, model.items[expected].name.c_str());
                    ASSERT_EQ(item->value, Value(model.items[expected].value));
                }
            } else if (op < 71) {
                const int expected = model.Find(name);
                ExpectRemoved(map.Remove(name.c_str()), model, expected);
            } else if (op < 76) {
                RemoveAtRandomIndex(map, model, random);
            } else if (op < 82) {
                model.Sort();
                const int count = static_cast<int>(model.items.size());
                if (count > 0) {
                    const int index = static_cast<int>(random() % count);
                    const char* got = nullptr;
                    ASSERT_EQ(map.GetAt(index, &got), Value(model.items[index].value));
                    ASSERT_STREQ(got, model.items[index].name.c_str());
                    const intptr_t value = random() % 4 == 0 ? 0 : nextValue++;
                    // Writes through the reference into the stored item. One value in four becomes
                    // null, which feeds both the refused removals and RemoveNullValues.
                    map.GetValueRef(index) = Value(value);
                    model.items[index].value = value;
                }
            } else if (op < 86) {
                ASSERT_TRUE(map.Append(name.c_str(), Value(nextValue)));
                model.Append(name, nextValue++);
                // Read before anything can sort the map, while the appended name is still the last
                // one stored.
                const char* last = map.GetLastStoredName();
                ASSERT_NE(last, nullptr);
                ASSERT_STREQ(last, name.c_str());
            } else if (op < 92) {
                // Neither side sorts for this. After "b" and then "a" have been appended, the
                // answer is "a", the last one stored and not the greatest.
                const char* last = map.GetLastStoredName();
                if (model.items.empty()) {
                    ASSERT_EQ(last, nullptr);
                } else {
                    ASSERT_STREQ(last, model.items.back().name.c_str()) << "seed " << seed << " step " << step;
                }
            } else if (op < 95) {
                const bool sensitive = random() % 2 == 0;
                map.SetCaseSensitive(sensitive);
                model.SetCaseSensitive(sensitive);
            } else if (op < 97) {
                map.Sort();
                model.Sort();
            } else if (op < 98) {
                map.RemoveNullValues();
                // No sort comes first: remove_if keeps the remaining items in their order, so a
                // pending sort stays pending.
                model.items.erase(std::remove_if(model.items.begin(), model.items.end(),
                                                 [](const NameEntry& e) { return e.value == 0; }),
                                  model.items.end());
            } else if (op < 99) {
                ExpectSameNames(map, model, step);
            } else if (random() % 40 == 0) {
                // One step in a hundred gets here and one in forty of those clears, about 1.5
                // times in 6000 steps, so the map has time to grow. Clearing drops the pending
                // sort but keeps the case mode.
                map.Clear();
                model.items.clear();
                model.needsSort = false;
            }
        }
        ExpectSameNames(map, model, -1);
    }
}

// ---- the pointer map

struct KeyEntry {
    uint64_t key;
    intptr_t value;
};

struct PointerModel {
    // Written as comparisons because a difference of unsigned keys would wrap around instead of
    // going negative.
    static int Compare(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
    void Sort()
    {
        if (!needsSort)
            return;
        // Same library sort on the same input: the same order of equal keys.
        std::sort(items.begin(), items.end(), [](const KeyEntry& a, const KeyEntry& b) { return a.key < b.key; });
        needsSort = false;
    }
    int Search(uint64_t key) const
    {
        return SearchIndex(items, [&](const KeyEntry& e) { return Compare(e.key, key); });
    }
    int Find(uint64_t key)
    {
        Sort();
        return Search(key);
    }
    void Add(uint64_t key, intptr_t value)
    {
        Sort();
        items.insert(items.begin() + InsertionIndex(items, [&](const KeyEntry& e) { return Compare(e.key, key); }),
                     {key, value});
    }

    std::vector<KeyEntry> items;
    bool needsSort = false;
};

void ExpectSameKeys(ZevSortedPointerMap& map, PointerModel& model, int step)
{
    model.Sort();
    ASSERT_EQ(map.GetCount(), static_cast<int>(model.items.size())) << "step " << step;
    for (int i = 0; i < map.GetCount(); ++i) {
        uint64_t key = 0;
        ASSERT_EQ(map.GetAt(i, &key), Value(model.items[i].value)) << "step " << step << " index " << i;
        ASSERT_EQ(key, model.items[i].key) << "step " << step << " index " << i;
    }
}

TEST(ZevSortedPointerMapModelTest, RandomOperationsMatchOneSortedArray)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        // Odd seeds use size 1 and even seeds size 20.
        ZevSortedPointerMap map(seed % 2 == 0 ? 20 : 1);
        PointerModel model;
        // Starts above the keys, which stay below 300, and the values 1 to 400, so a value written
        // by SetValue cannot be mistaken for one of those.
        intptr_t nextValue = 1000;
        // Few distinct keys and values: duplicates of both are common.
        for (int step = 0; step < 6000; ++step) {
            const uint64_t key = random() % 300;
            const unsigned op = random() % 100;
            if (op < 50) {
                const intptr_t value = random() % 16 == 0 ? 0 : 1 + static_cast<intptr_t>(random() % 400);
                ASSERT_TRUE(map.Add(key, Value(value)));
                model.Add(key, value);
            } else if (op < 65) {
                int index = -2;
                void* value = map.Find(key, &index);
                const int expected = model.Find(key);
                ASSERT_EQ(index, expected) << "seed " << seed << " step " << step;
                ASSERT_EQ(value, expected >= 0 ? Value(model.items[expected].value) : nullptr);
            } else if (op < 70) {
                const ZevSortedPointerMap::Item* item = map.FindItem(key);
                // Safe without a sort in this run: only the swap below sets needsSort, and it
                // sorts at once.
                const int expected = model.Search(key);
                ASSERT_EQ(item != nullptr, expected >= 0);
                if (item) {
                    ASSERT_EQ(item->value, Value(model.items[expected].value));
                }
            } else if (op < 75) {
                const int expected = model.Find(key);
                ExpectRemoved(map.Remove(key), model, expected);
            } else if (op < 79) {
                RemoveAtRandomIndex(map, model, random);
            } else if (op < 82) {
                const intptr_t value = 1 + static_cast<intptr_t>(random() % 400);
                model.Sort();
                const size_t before = model.items.size();
                // Every item with the value goes, whatever its key. The size before and after then
                // tells whether RemoveValue should report true.
                model.items.erase(std::remove_if(model.items.begin(), model.items.end(),
                                                 [&](const KeyEntry& e) { return e.value == value; }),
                                  model.items.end());
                ASSERT_EQ(map.RemoveValue(Value(value)), model.items.size() != before);
            } else if (op < 86) {
                const intptr_t value = nextValue++;
                // When a key occurs more than once, only the item that the search meets is
                // changed; its equals keep their values.
                const int expected = model.Find(key);
                ASSERT_EQ(map.SetValue(key, Value(value)), expected >= 0);
                if (expected >= 0)
                    model.items[expected].value = value;
            } else if (op < 90) {
                model.Sort();
                const int count = static_cast<int>(model.items.size());
                if (count > 0) {
                    const int index = static_cast<int>(random() % count);
                    uint64_t got = 0;
                    ASSERT_EQ(map.GetAt(index, &got), Value(model.items[index].value));
                    ASSERT_EQ(got, model.items[index].key);
                }
            } else if (op < 91) {
                map.SwapKeysAndValues();
                // An item with a null value gets key 0, and one with key 0 gets a null value, so
                // later removals by key meet that case as well.
                for (KeyEntry& e : model.items) {
                    const uint64_t was = e.key;
                    e.key = static_cast<uint64_t>(e.value);
                    e.value = static_cast<intptr_t>(was);
                }
                model.needsSort = true;
                // Sorting at once matters twice: FindItem is compared with a search that does not
                // sort, and the order of equal keys depends on the order the sort is given.
                model.Sort();
            } else if (op < 94) {
                // A copy holds the same items in the same order and lives on
                // its own.
                ZevSortedPointerMap copy(map);
                ExpectSameKeys(copy, model, step);
                ZevSortedPointerMap assigned(3);
                // Gives the target an item of its own, so the assignment runs on a map that is
                // already in use.
                ASSERT_TRUE(assigned.Add(uint64_t{7}, Value(7)));
                assigned = map;
                // An addition to the assigned map must not show up in the source, whose count is
                // checked next.
                ASSERT_TRUE(assigned.Add(key, Value(1)));
                ASSERT_EQ(map.GetCount(), static_cast<int>(model.items.size()));
            } else if (op < 99) {
                ExpectSameKeys(map, model, step);
            } else if (random() % 40 == 0) {
                map.Clear();
                model.items.clear();
                model.needsSort = false;
            }
        }
        ExpectSameKeys(map, model, -1);
    }
}

// ---- the work of additions

// Numbered names, shuffled: each addition lands somewhere in the middle.
std::vector<std::string> ShuffledNames(int count)
{
    // The numbers are not padded, so the sorted order is that of text: "mesh10" comes before
    // "mesh2".
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("mesh" + std::to_string(i + 1));
    std::shuffle(names.begin(), names.end(), std::mt19937(11));
    return names;
}

TEST(ZevSortedMapWorkTest, AnAdditionMovesAboutTheSquareRootOfTheCountOfItems)
{
    // Moving the whole tail for every addition costs a quarter of the count
    // per addition on average: 5,000 items each at 20,000 names.
    for (const int count : {2000, 20000}) {
        const std::vector<std::string> names = ShuffledNames(count);
        ZevSortedNameMap map(20);
        ZevSortedPointerMap pointers(20);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(map.Find(names[i].c_str()), nullptr);
            ASSERT_TRUE(map.Add(names[i].c_str(), Value(i + 1)));
            // The modulus is prime and larger than count, and it does not divide the multiplier,
            // so all keys are distinct and the Find below must miss. The first two keys are 0 and
            // 427799. The product is far below the 64-bit limit.
            const uint64_t key = (static_cast<uint64_t>(i) * 2654435761u) % 1000003u;
            ASSERT_EQ(pointers.Find(key), nullptr);
            ASSERT_TRUE(pointers.Add(key, Value(i + 1)));
        }
        // At 20,000 items this allows about 566 moves per addition, against the 5,000 of a single
        // array; at 2,000 it allows about 179 against 500.
        const double bound = 4.0 * std::sqrt(static_cast<double>(count)) * count;
        EXPECT_LE(static_cast<double>(map.GetMovedItemCount()), bound) << count << " names";
        EXPECT_LE(static_cast<double>(pointers.GetMovedItemCount()), bound) << count << " keys";
        // The results are those of one sorted array.
        std::vector<std::string> sorted = names;
        // This sort is case-sensitive and the map is not, but the names are all in lower case, so
        // both give the same order.
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < count; i += 97) {
            const char* name = nullptr;
            map.GetAt(i, &name);
            ASSERT_STREQ(name, sorted[i].c_str());
        }
    }
}

TEST(ZevSortedMapWorkTest, ManyEqualNamesCostNoMoreThanDistinctOnes)
{
    // Readers that do not rename add the same name for every object.
    constexpr int kCount = 20000;
    ZevSortedNameMap map(20);
    // Both spellings are equal in the default mode, so each addition lands inside one long run of
    // equals. By the insertion rule that is near the middle, where a single array would move about
    // half of its items each time.
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(map.Add(i % 2 ? "Mesh" : "mesh", Value(i + 1)));
    EXPECT_LE(static_cast<double>(map.GetMovedItemCount()), 4.0 * std::sqrt(double{kCount}) * kCount);
    int index = -1;
    // Any of the equal items is a correct answer, so only a hit and a valid index are asked for,
    // not a particular one.
    EXPECT_NE(map.Find("MESH", &index), nullptr);
    EXPECT_GE(index, 0);
}

}  // namespace sorted_map_model
