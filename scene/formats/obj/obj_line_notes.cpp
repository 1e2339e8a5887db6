#include "scene/formats/obj/obj_line_notes.h"

namespace {

const char* const kObjLineProblemWords[] = {
    "Face with fewer than 3 vertices dropped",
    "Smoothing group statement of more than one value read by its first",
    "Smoothing group statement of no number nor \"off\" left out",
};
static_assert(sizeof(kObjLineProblemWords) / sizeof(kObjLineProblemWords[0]) ==
              static_cast<int>(ObjLineProblem::kCount));

} // namespace

void ObjLineNotes::Note(ObjLineProblem problem, int line)
{
    Kind& kind = mKinds[static_cast<int>(problem)];
    ++kind.count;
    if (static_cast<int>(kind.lines.size()) < kLinesNamed && (kind.lines.empty() || kind.lines.back() != line))
        kind.lines.push_back(line);
}

std::vector<std::string> ObjLineNotes::Words() const
{
    std::vector<std::string> words;
    for (int k = 0; k < static_cast<int>(ObjLineProblem::kCount); ++k) {
        const Kind& kind = mKinds[k];
        if (kind.count == 0)
            continue;
        std::string text = kObjLineProblemWords[k];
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

void ObjLineNotes::Clear()
{
    for (Kind& kind : mKinds)
        kind = Kind();
}
