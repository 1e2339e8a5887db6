#pragma once

// What the OBJ reader drops of its faces, gathered by kind over a whole read
// and said once per kind at its end: a file with many bad faces gives a few
// lines, not one per face.

#include <string>
#include <vector>

// What is dropped of a face that names only items the file holds (one that
// names any other refuses the file).
enum class ObjFaceProblem {
    kTooFewVertices,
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
