/*
 * Stores weighted links between two numbered sets as one growable list per element on either side,
 * so a link can be followed from both ends. Reset sizes both sides and must come before Add, which
 * accepts only elements that exist. Lookups go through FindTable, whose null result the callers
 * turn into -1, 0 or a detached element. Each list owns a raw block that Append grows and
 * FreeTables releases.
 */
#include "scene/processing/zev_weighted_mapping.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <climits>
#include <cmath>
#include <cstdint>

ZevWeightedMapping::ZevWeightedMapping(int sourceCount, int destinationCount) { Reset(sourceCount, destinationCount); }

ZevWeightedMapping::~ZevWeightedMapping() { Clear(); }

ZevWeightedMapping& ZevWeightedMapping::operator=(const ZevWeightedMapping& other)
{
    // Reset would free the very lists about to be copied.
    if (&other == this)
        return *this;
    // Sized to the other first, so every one of its elements has a list here.
    Reset(other.GetElementCount(eSource), other.GetElementCount(eDestination));
    for (int side = 0; side < 2; ++side) {
        const ZevArray<Table>& from = other.mTables[side];
        ZevArray<Table>& to = mTables[side];
        // Bounded by this side's own count, which is 0 when Reset could not get the lists.
        for (int element = 0; element < to.GetCount(); ++element) {
            const Table& source = from[element];
            // Copying each side by itself keeps its insertion order; replaying the source lists
            // through Add would reorder the destination lists by source element.
            for (int k = 0; k < source.mCount; ++k)
                Append(to[element], source.mElements[k].mIndex, source.mElements[k].mWeight);
        }
    }
    return *this;
}

void ZevWeightedMapping::Reset(int sourceCount, int destinationCount)
{
    // Ordered like ESide, so the index picks both the count and the table array.
    const int counts[2] = {sourceCount, destinationCount};
    for (int side = 0; side < 2; ++side) {
        FreeTables(mTables[side]);
        // New lists are zero-filled: empty, without storage.
        if (counts[side] > 0 && !mTables[side].Resize(counts[side]))
            mTables[side].Clear();
    }
}

void ZevWeightedMapping::Clear()
{
    FreeTables(mTables[eSource]);
    FreeTables(mTables[eDestination]);
}

int ZevWeightedMapping::Add(int source, int destination, double weight)
{
    // Both lists are looked up before either is touched, so a bad index leaves no half relation.
    Table* sourceTable = FindTable(eSource, source);
    Table* destinationTable = FindTable(eDestination, destination);
    if (!sourceTable || !destinationTable)
        return -1;
    Append(*sourceTable, destination, weight);
    if (!Append(*destinationTable, source, weight))
        return -1;
    return destinationTable->mCount - 1;
}

int ZevWeightedMapping::GetElementCount(ESide side) const
{
    return side == eSource || side == eDestination ? mTables[side].GetCount() : 0;
}

int ZevWeightedMapping::GetRelationCount(ESide side, int element) const
{
    const Table* table = FindTable(side, element);
    return table ? table->mCount : 0;
}

ZevWeightedMapping::Element& ZevWeightedMapping::GetRelation(ESide side, int element, int k)
{
    Table* table = FindTable(side, element);
    if (!table || k < 0 || k >= table->mCount) {
        // Refilled at each miss, since an earlier caller may have written through the returned
        // reference.
        mDetached = {-1, 0.0};
        return mDetached;
    }
    return table->mElements[k];
}

const ZevWeightedMapping::Element& ZevWeightedMapping::GetRelation(ESide side, int element, int k) const
{
    return const_cast<ZevWeightedMapping*>(this)->GetRelation(side, element, k);
}

int ZevWeightedMapping::GetRelationIndex(ESide side, int element, int index) const
{
    const Table* table = FindTable(side, element);
    if (!table)
        return -1;
    // Linear scan; with indices 4, 7, 7 a search for 7 gives 1.
    for (int k = 0; k < table->mCount; ++k) {
        if (table->mElements[k].mIndex == index)
            return k;
    }
    return -1;
}

double ZevWeightedMapping::GetRelationSum(ESide side, int element, bool absolute) const
{
    const Table* table = FindTable(side, element);
    double sum = 0.0;
    if (!table)
        return sum;
    for (int k = 0; k < table->mCount; ++k) {
        const double weight = table->mElements[k].mWeight;
        sum += absolute ? std::fabs(weight) : weight;
    }
    return sum;
}

void ZevWeightedMapping::Normalize(ESide side, bool absolute)
{
    const ESide other = side == eSource ? eDestination : eSource;
    for (int element = 0; element < GetElementCount(side); ++element) {
        // Taken before any weight changes, so every relation is divided by the same sum. Weights
        // -1 and 3 become -0.5 and 1.5 with the plain sum 2, or 0.25 and 0.75 with the absolute
        // sum 4.
        const double sum = GetRelationSum(side, element, absolute);
        Table& table = mTables[side][element];
        for (int k = 0; k < table.mCount; ++k) {
            Element& relation = table.mElements[k];
            double weight = sum == 0.0 ? 0.0 : relation.mWeight / sum;
            if (absolute)
                weight = std::fabs(weight);
            relation.mWeight = weight;
            Table* mirrorTable = FindTable(other, relation.mIndex);
            const int mirror = GetRelationIndex(other, relation.mIndex, element);
            if (mirrorTable && mirror >= 0)
                mirrorTable->mElements[mirror].mWeight = weight;
        }
    }
}

ZevWeightedMapping::Table* ZevWeightedMapping::FindTable(ESide side, int element)
{
    // Guards the two-entry array against a value cast to ESide.
    if (side != eSource && side != eDestination)
        return nullptr;
    return mTables[side].GetAt(element);
}

const ZevWeightedMapping::Table* ZevWeightedMapping::FindTable(ESide side, int element) const
{
    return const_cast<ZevWeightedMapping*>(this)->FindTable(side, element);
}

bool ZevWeightedMapping::Append(Table& table, int index, double weight)
{
    if (table.mCount == table.mCapacity) {
        // Doubling must overflow neither the int capacity nor the byte size passed on below.
        if (table.mCapacity > INT_MAX / 2 ||
            static_cast<size_t>(table.mCapacity) * 2 > SIZE_MAX / sizeof(Element))
            return false;
        // Capacities run 1, 2, 4, 8, so a fifth relation makes room for eight.
        const int capacity = table.mCapacity > 0 ? table.mCapacity * 2 : 1;
        // Held apart from mElements, so the table keeps its old pointer when growth fails.
        void* grown = ZevTryRealloc(table.mElements, sizeof(Element) * static_cast<size_t>(capacity));
        if (!grown)
            return false;
        table.mElements = static_cast<Element*>(grown);
        table.mCapacity = capacity;
    }
    table.mElements[table.mCount++] = Element{index, weight};
    return true;
}

void ZevWeightedMapping::FreeTables(ZevArray<Table>& tables)
{
    // Table has no destructor, so its block must be freed before the array drops it.
    for (Table& table : tables)
        ZevFree(table.mElements);
    tables.Clear();
}
