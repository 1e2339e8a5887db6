#pragma once

// A list of (name, count) pairs, such as the object types of a file and the
// number of objects of each. The base list refuses Add; a reader's list
// overrides it with AppendPair.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

class ZevNameCountList {
public:
    ZevNameCountList() = default;
    ZevNameCountList(const ZevNameCountList& other);
    ZevNameCountList& operator=(const ZevNameCountList& other);
    virtual ~ZevNameCountList();

    // The base answers false and adds nothing.
    virtual bool Add(const ZevString& name, int count);

    int GetCount() const { return mNames.GetCount(); }
    // False outside 0 .. count - 1.
    bool GetAt(int index, ZevString& name, int& count) const;
    void Clear();

protected:
    // Appends a copy of the name; false when the arrays cannot grow.
    bool AppendPair(const ZevString& name, int count);

private:
    ZevArray<ZevString*> mNames;
    ZevArray<int> mCounts;
};
