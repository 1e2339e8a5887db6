#pragma once

// Weighted relations between the elements of a source set and those of a
// destination set (say, the control points of a surface and the vertices
// of the mesh made from it). Every relation is kept twice: {d, w} in the
// list of source element s and {s, w} in the list of destination element
// d, so both directions can be walked. Relations between the same pair may
// repeat; each list keeps insertion order.

#include "scene/core/zev_array.h"

class ZevWeightedMapping {
public:
    enum ESide { eSource = 0, eDestination = 1 };

    struct Element {
        // The element on the other side.
        int mIndex;
        double mWeight;
    };

    // The relations of one element; appending doubles the capacity.
    struct Table {
        int mCount;
        int mCapacity;
        Element* mElements;
    };

    ZevWeightedMapping(int sourceCount, int destinationCount);
    ~ZevWeightedMapping();
    ZevWeightedMapping(const ZevWeightedMapping&) = delete;
    // Takes the other's element counts and relations.
    ZevWeightedMapping& operator=(const ZevWeightedMapping& other);

    // Every relation gone; each side then holds its count of empty lists
    // (none for a count of 0 or less, or when the lists cannot be had).
    void Reset(int sourceCount, int destinationCount);
    // Every relation and every element gone.
    void Clear();

    // Appends {d, w} to s's list and {s, w} to d's list. Answers the new
    // relation's position in d's list; -1 when d's list cannot grow, and -1
    // with nothing appended when s or d lies outside its side.
    int Add(int source, int destination, double weight);

    int GetElementCount(ESide side) const;
    // 0 outside the side.
    int GetRelationCount(ESide side, int element) const;
    // The k-th relation of the element; valid until its list changes. An
    // element or k outside the lists gives a detached {-1, 0.0}.
    Element& GetRelation(ESide side, int element, int k);
    const Element& GetRelation(ESide side, int element, int k) const;
    // Position of the first relation with that index; -1 when none.
    int GetRelationIndex(ESide side, int element, int index) const;
    // Sum of the element's weights, of their absolute values when asked;
    // 0.0 without relations.
    double GetRelationSum(ESide side, int element, bool absolute) const;
    // Divides each element's weights by their sum (0.0 for a zero sum),
    // absolute when asked, and writes each new weight to its mirror too.
    void Normalize(ESide side, bool absolute);

private:
    Table* FindTable(ESide side, int element);
    const Table* FindTable(ESide side, int element) const;
    static bool Append(Table& table, int index, double weight);
    static void FreeTables(ZevArray<Table>& tables);

    ZevArray<Table> mTables[2];
    mutable Element mDetached = {-1, 0.0};
};
