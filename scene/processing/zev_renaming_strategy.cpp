#include "scene/processing/zev_renaming_strategy.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_object.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The names met used to live in one sorted array with duplicates allowed,
// found by binary search; which of several equal names a lookup met, and
// where an equal name went in, decided the counts written. A sorted insert
// moved every later name (quadratic in the names), so the index below keeps
// each name's entries in the order that array held them and reproduces the
// binary searches from the name's rank alone.

// The equal item a binary search over count items meets first, for a key
// whose equal items sit at first..first+run-1; -1 when none.
int SearchEqualAt(int count, int first, int run)
{
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        if (middle < first)
            low = middle + 1;
        else if (middle >= first + run)
            high = middle - 1;
        else
            return middle;
    }
    return -1;
}

// Where the sorted array put a new item: just before the equal item the
// search met, else after every smaller one.
int InsertionAt(int count, int first, int run)
{
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (middle < first) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (middle < first + run)
                low = middle;
        }
    }
    return low;
}

std::string KeyOf(const char* name, bool caseSensitive)
{
    std::string key(name ? name : "");
    if (!caseSensitive) {
        for (char& c : key) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return key;
}

} // namespace

class ZevRenamingStrategy::NameIndex {
public:
    // Case-insensitive until told otherwise, as the array was.
    void SetCaseSensitive(bool caseSensitive) { mCaseSensitive = caseSensitive; }

    NameEntry* Find(const char* name)
    {
        Resort();
        const auto found = mRuns.find(KeyOf(name, mCaseSensitive));
        if (found == mRuns.end() || found->second.empty())
            return nullptr;
        const std::vector<NameEntry*>& run = found->second;
        if (run.size() == 1)
            return run.front();
        const int first = RankOf(found->first);
        return run[static_cast<size_t>(SearchEqualAt(mCount, first, static_cast<int>(run.size())) - first)];
    }

    // Throws when memory runs out, the index then as it was.
    void Add(NameEntry* entry)
    {
        Resort();
        std::string key = KeyOf(entry->name.Buffer(), mCaseSensitive);
        std::vector<NameEntry*>& run = mRuns[key];
        size_t at = 0;
        if (!run.empty()) {
            const int first = RankOf(key);
            at = static_cast<size_t>(InsertionAt(mCount, first, static_cast<int>(run.size())) - first);
        }
        run.insert(run.begin() + static_cast<std::ptrdiff_t>(at), entry);
        try {
            mUnordered.push_back(std::move(key));
        } catch (...) {
            run.erase(run.begin() + static_cast<std::ptrdiff_t>(at));
            throw;
        }
        ++mCount;
    }

    template <typename Visit>
    void ForEach(Visit visit)
    {
        for (auto& run : mRuns) {
            for (NameEntry* entry : run.second)
                visit(entry);
        }
    }

    void Clear()
    {
        mRuns.clear();
        mOrder.clear();
        mUnordered.clear();
        mCount = 0;
        mSortedCaseSensitive = mCaseSensitive;
    }

private:
    using OrderTree = __gnu_pbds::tree<std::pair<std::string, uint64_t>, __gnu_pbds::null_type,
                                   std::less<std::pair<std::string, uint64_t>>, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

    // How many names sort before the key.
    int RankOf(const std::string& key)
    {
        Order();
        return static_cast<int>(mOrder.order_of_key({key, 0}));
    }

    // Most names never meet an equal one, so they join the order only when
    // a rank is first needed.
    void Order()
    {
        size_t done = 0;
        try {
            for (; done < mUnordered.size(); ++done)
                mOrder.insert({mUnordered[done], mSerial + done + 1});
        } catch (...) {
            mSerial += done;
            mUnordered.erase(mUnordered.begin(), mUnordered.begin() + static_cast<std::ptrdiff_t>(done));
            throw;
        }
        mSerial += done;
        mUnordered.clear();
    }

    // A change of case mode re-sorted the array, stably, before its next
    // lookup.
    void Resort()
    {
        if (mSortedCaseSensitive == mCaseSensitive)
            return;
        mSortedCaseSensitive = mCaseSensitive;
        if (mCount == 0)
            return;
        Order();
        std::vector<NameEntry*> array;
        array.reserve(static_cast<size_t>(mCount));
        const std::string* previous = nullptr;
        for (const auto& item : mOrder) {
            if (previous && *previous == item.first)
                continue;
            previous = &item.first;
            const std::vector<NameEntry*>& run = mRuns[item.first];
            array.insert(array.end(), run.begin(), run.end());
        }
        std::vector<std::pair<std::string, NameEntry*>> keyed;
        keyed.reserve(array.size());
        for (NameEntry* entry : array)
            keyed.emplace_back(KeyOf(entry->name.Buffer(), mCaseSensitive), entry);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        mRuns.clear();
        mOrder.clear();
        for (auto& item : keyed) {
            mRuns[item.first].push_back(item.second);
            mOrder.insert({std::move(item.first), ++mSerial});
        }
    }

    std::unordered_map<std::string, std::vector<NameEntry*>> mRuns;
    OrderTree mOrder;
    std::vector<std::string> mUnordered;
    uint64_t mSerial = 0;
    int mCount = 0;
    bool mCaseSensitive = false;
    bool mSortedCaseSensitive = false;
};

ZevRenamingStrategy::ZevRenamingStrategy(int nameSpaceSymbol)
    : mNameSpaceSymbol(nameSpaceSymbol), mNames(std::make_unique<NameIndex>())
{
}

ZevRenamingStrategy::ZevRenamingStrategy() : ZevRenamingStrategy(':') {}

ZevRenamingStrategy::~ZevRenamingStrategy() { ZevRenamingStrategy::CleanUp(); }

void ZevRenamingStrategy::CleanUp()
{
    mNames->ForEach([](NameEntry* entry) {
        entry->~NameEntry();
        ZevFree(entry);
    });
    mNames->Clear();
}

void ZevRenamingStrategy::SetNamesCaseSensitive(bool caseSensitive) { mNames->SetCaseSensitive(caseSensitive); }

ZevRenamingStrategy::NameEntry* ZevRenamingStrategy::FindName(const char* name) { return mNames->Find(name); }

bool ZevRenamingStrategy::AddName(const char* name, int count)
{
    void* memory = ZevMalloc(sizeof(NameEntry));
    if (!memory)
        return false;
    auto* entry = new (memory) NameEntry{ZevString(name), count};
    try {
        mNames->Add(entry);
        return true;
    } catch (const std::bad_alloc&) {
        entry->~NameEntry();
        ZevFree(entry);
        return false;
    }
}

ZevString ZevRenamingStrategy::NoPrefixName(const char* name) { return ZevObject::StripPrefix(name); }

ZevString ZevRenamingStrategy::NoPrefixName(const ZevString& name) { return ZevObject::StripPrefix(name); }

bool ZevRenamingStrategy::EncodeRepeatedName(ZevObjectName& name)
{
    SetNamesCaseSensitive(true);
    bool changed = false;
    ZevString current = name.GetCurrentName();
    if (NameEntry* entry = FindName(current)) {
        entry->count += 1;
        current = entry->name;
        EncodeDuplicate(current, entry->count);
        name.SetCurrentName(current);
        changed = true;
    }
    const int separator = current.ReverseFind(NameSpaceCharacter());
    if (separator >= 0)
        name.SetNameSpace(current.Left(static_cast<size_t>(separator)));
    AddName(current, 0);
    return changed;
}

bool ZevRenamingStrategy::DecodeNameTags(ZevObjectName& name)
{
    ZevString current = name.GetCurrentName();
    const bool duplicate = DecodeDuplicate(current);
    const bool letterCase = DecodeCaseInsensitive(current);
    if (duplicate || letterCase)
        name.SetCurrentName(current);
    return duplicate || letterCase;
}
