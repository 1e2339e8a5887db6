#pragma once

// A weighted index mapping between a source and a destination element set:
// every element holds a list of {index, weight} entries. Header-only so that
// the geometry library can hold one without linking the processors.

#include "scene/core/zev_array.h"

#include <new>

class ZevWeightedMapping {
public:
    struct Element {
        int mIndex;
        double mWeight;
    };
    enum ESide { eSource = 0, eDestination = 1 };

    ZevWeightedMapping(int sourceCount, int destinationCount)
    {
        mSides[eSource].Resize(sourceCount > 0 ? sourceCount : 0);
        mSides[eDestination].Resize(destinationCount > 0 ? destinationCount : 0);
        for (int side = 0; side < 2; ++side) {
            for (ZevArray<Element>*& list : mSides[side]) {
                list = static_cast<ZevArray<Element>*>(ZevMalloc(sizeof(ZevArray<Element>)));
                new (list) ZevArray<Element>();
            }
        }
    }
    ~ZevWeightedMapping()
    {
        for (auto& side : mSides) {
            for (ZevArray<Element>* list : side) {
                list->~ZevArray<Element>();
                ZevFree(list);
            }
        }
    }
    ZevWeightedMapping(const ZevWeightedMapping&) = delete;
    ZevWeightedMapping& operator=(const ZevWeightedMapping&) = delete;

    int GetElementCount(ESide side) const { return mSides[side].GetCount(); }
    ZevArray<Element>& GetRelationSet(ESide side, int element) { return *mSides[side][element]; }
    const ZevArray<Element>& GetRelationSet(ESide side, int element) const { return *mSides[side][element]; }
    void Add(ESide side, int element, int index, double weight)
    {
        mSides[side][element]->Add(Element{index, weight});
    }

    // Only between mappings of equal counts; false otherwise.
    bool CopyLists(const ZevWeightedMapping& other)
    {
        if (GetElementCount(eSource) != other.GetElementCount(eSource) ||
            GetElementCount(eDestination) != other.GetElementCount(eDestination))
            return false;
        for (int side = 0; side < 2; ++side) {
            for (int element = 0; element < mSides[side].GetCount(); ++element) {
                ZevArray<Element>& list = *mSides[side][element];
                list.Clear();
                for (const Element& entry : *other.mSides[side][element])
                    list.Add(entry);
            }
        }
        return true;
    }

private:
    ZevArray<ZevArray<Element>*> mSides[2];
};
