#pragma once

// What the OBJ reader drops or reads in part of its statements, gathered by
// kind over a whole read and said once per kind at its end: a file with
// many such lines gives a few notes, not one per line.

#include <string>
#include <vector>

// A face of fewer than 3 vertices that names only items the file holds (one
// that names any other refuses the file); a smoothing group statement of
// more than its one value, or of no number nor "off".
enum class ObjLineProblem {
    kTooFewVertices,
    kSmoothingOfSeveralValues,
    kSmoothingOfNoValue,
    kCount
};

class ObjLineNotes {
public:
    void Note(ObjLineProblem problem, int line);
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
    Kind mKinds[static_cast<int>(ObjLineProblem::kCount)];
};
