#pragma once

// An OBJ file or MTL library may end anywhere a line ends, and its last
// line may lack its line end. Such a last line was cut off with the file
// only when it is no whole statement: a number or index stopped inside
// itself, fewer values than the statement needs or than its kind had
// before, a face vertex of another form than the face's first or naming an
// item not read, a name missing, or a keyword that is only the start of
// one. A whole statement without a line end is read as any other (a cut
// exactly at a token's end cannot be told from it).

// What the statements before the last one gave: the items an index may
// name, and how many values the last "v" and "vt" statements held.
struct ObjItemsSoFar {
    int positions = 0;
    int uvs = 0;
    int normals = 0;
    int positionValues = 0;
    int uvValues = 0;
};

// Whether keyword and rest (the statement as the line reader gives it) are
// no whole statement. The rest is not changed.
bool IsObjStatementCut(const char* keyword, const char* rest, const ObjItemsSoFar& items);
// The same for a statement of an MTL library.
bool IsMtlStatementCut(const char* keyword, const char* rest);
