#pragma once

// What the OBJ reader drops of its faces, gathered by kind over a whole read
// and said once per kind at its end: a file with many bad faces gives a few
// lines, not one per face.

#include <string>
#include <vector>

// An index a face vertex gives that names no item: 0, not a number, or past
// either end of the items read so far.
enum class ObjFaceProblem {
    kTooFewTokens,
    kBadPosition,
    kPositionOutOfRange,
    kTooFewVertices,
    kBadUV,
    kBadNormal,
    kCount
};

class ObjFaceNotes {
public:
    void Note(ObjFaceProblem problem, int line);
    // One line per kind met, in the order of the kinds, each ending in a
    // line feed: "Face with fewer than 3 valid vertices dropped on line 6".
    std::vector<std::string> Words() const;
    void Clear();

private:
    static constexpr int kLinesNamed = 8;
    struct Kind {
        long long count = 0;
        std::vector<int> lines;
    };
    Kind mKinds[static_cast<int>(ObjFaceProblem::kCount)];
};
