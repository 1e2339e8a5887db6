#pragma once

// Objects named by "o" in a file without "g" statements: each object is a
// group of its name. Whether a file has groups is known only at its first
// "g", so until then the faces are kept by object, with the runs of faces
// each object took in file order: a first "g" puts them back into the one
// group "default" in that order, as a file with groups reads.

#include "scene/core/zev_array.h"

struct ObjGroup;
class ZevSortedNameMap;

class ObjObjectRuns {
public:
    // The faces the group takes from now on, up to the next Start.
    void Start(ObjGroup* group);
    // Every group of the table, all of them made before the first "g",
    // becomes one group "default" of their faces in file order, and the
    // table holds it alone (nothing when no face was kept). The runs are
    // forgotten. False when memory ran out: the table is then empty.
    bool MergeIntoDefault(ZevSortedNameMap& groups);

private:
    struct Run {
        ObjGroup* group;
        int firstFace;
    };
    ZevArray<Run> mRuns;
};
