#pragma once

// What the OBJ reader drops or reads in part of its statements, gathered by
// kind over a whole read and said once per kind at its end: a file with
// many such lines gives a few notes, not one per line.

#include <string>
#include <unordered_map>
#include <vector>

// A face of fewer than 3 vertices that names only items the file holds (one
// that names any other refuses the file); a face naming one position at
// more than one corner (kept as given: a damaged index shows so, and the
// position it named is lost to the mesh when no other face names it); a
// smoothing group statement of more than its one value, or of no number
// nor "off".
enum class ObjLineProblem {
    kTooFewVertices,
    kPositionAtSeveralCorners,
    kSmoothingOfSeveralValues,
    kSmoothingOfNoValue,
    kCount
};

class ObjLineNotes {
public:
    void Note(ObjLineProblem problem, int line);
    // A statement outside any curve or surface block that the reader does
    // not take, by its keyword.
    void NoteUnsupported(const char* keyword, int line);
    // One line per kind met, each ending in a line feed: first the
    // statements not taken, by keyword in the order first met ("Object not
    // supported : ctech on line 14"), then the problems in the order of
    // their kinds ("Face with fewer than 3 vertices dropped on line 6").
    std::vector<std::string> Words() const;
    void Clear();

private:
    static constexpr int kLinesNamed = 8;
    struct Kind {
        long long count = 0;
        std::vector<int> lines;
        void Add(int line);
        // The words followed by where: "on line 6", or the count and the
        // first lines.
        std::string Said(const std::string& words) const;
    };
    Kind mKinds[static_cast<int>(ObjLineProblem::kCount)];
    // By keyword, in the order first met.
    std::vector<std::pair<std::string, Kind>> mUnsupported;
    std::unordered_map<std::string, size_t> mUnsupportedAt;
};
