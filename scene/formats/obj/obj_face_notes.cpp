/*
 * Tallies dropped faces by kind during a read and turns each tally into one line of text. Note
 * fills the counts, Words reads them without changing them, and Clear starts them afresh.
 */
#include "scene/formats/obj/obj_face_notes.h"

namespace {

const char* const kObjFaceProblemWords[] = {
    "Face with fewer than 3 vertices dropped",
};
static_assert(sizeof(kObjFaceProblemWords) / sizeof(kObjFaceProblemWords[0]) ==
              static_cast<int>(ObjFaceProblem::kCount));

} // namespace

void ObjFaceNotes::Note(ObjFaceProblem problem, int line)
{
    Kind& kind = mKinds[static_cast<int>(problem)];
    ++kind.count;
    // The count goes on after eight lines are stored, so the list stays short however many faces
    // are noted. The first note of a kind stores its line whatever it is, which lets Words take
    // front() when the count is 1.
    if (static_cast<int>(kind.lines.size()) < kLinesNamed && (kind.lines.empty() || kind.lines.back() != line))
        kind.lines.push_back(line);
}

std::vector<std::string> ObjFaceNotes::Words() const
{
    std::vector<std::string> words;
    for (int k = 0; k < static_cast<int>(ObjFaceProblem::kCount); ++k) {
        const Kind& kind = mKinds[k];
        if (kind.count == 0)
            continue;
        std::string text = kObjFaceProblemWords[k];
        if (kind.count == 1) {
            text += " on line " + std::to_string(kind.lines.front());
        } else {
            text += " " + std::to_string(kind.count) + " times, on lines";
            for (size_t i = 0; i < kind.lines.size(); ++i)
                text += (i ? ", " : " ") + std::to_string(kind.lines[i]);
            if (kind.count > static_cast<long long>(kind.lines.size()))
                text += ", ...";
        }
        words.push_back(text + "\n");
    }
    return words;
}

void ObjFaceNotes::Clear()
{
    for (Kind& kind : mKinds)
        kind = Kind();
}
