/*
 * Gathers problem lines by kind and words them once at the end: Note and NoteUnsupported feed a
 * Kind, which counts every call but keeps just the first few line numbers, and Words turns each
 * kind met into one text.
 */
#include "scene/formats/obj/obj_line_notes.h"

namespace {

// Indexed by ObjLineProblem; the assertion below checks the number of texts, not their order.
const char* const kObjLineProblemWords[] = {
    "Face with fewer than 3 vertices dropped",
    "Face naming a position at more than one corner kept as given",
    "Smoothing group statement of more than one value read by its first",
    "Smoothing group statement of no number nor \"off\" left out",
};
static_assert(sizeof(kObjLineProblemWords) / sizeof(kObjLineProblemWords[0]) ==
              static_cast<int>(ObjLineProblem::kCount));

} // namespace

void ObjLineNotes::Kind::Add(int line)
{
    ++count;
    // Several notes in a row from one line name it once, while the count still rises.
    if (static_cast<int>(lines.size()) < kLinesNamed && (lines.empty() || lines.back() != line))
        lines.push_back(line);
}

std::string ObjLineNotes::Kind::Said(const std::string& words) const
{
    std::string text = words;
    // The first Add stores its line whatever it is, so a count of 1 has a line to show.
    if (count == 1) {
        text += " on line " + std::to_string(lines.front());
    } else {
        text += " " + std::to_string(count) + " times, on lines";
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? ", " : " ") + std::to_string(lines[i]);
        if (count > static_cast<long long>(lines.size()))
            text += ", ...";
    }
    return text + "\n";
}

void ObjLineNotes::Note(ObjLineProblem problem, int line)
{
    mKinds[static_cast<int>(problem)].Add(line);
}

void ObjLineNotes::NoteUnsupported(const char* keyword, int line)
{
    // A new keyword gets the position its entry is about to take in mUnsupported; a known one
    // keeps its own.
    const auto [at, added] = mUnsupportedAt.try_emplace(keyword, mUnsupported.size());
    if (added)
        mUnsupported.emplace_back(keyword, Kind());
    mUnsupported[at->second].second.Add(line);
}

std::vector<std::string> ObjLineNotes::Words() const
{
    std::vector<std::string> words;
    for (const auto& [keyword, kind] : mUnsupported)
        words.push_back(kind.Said("Object not supported : " + keyword));
    for (int k = 0; k < static_cast<int>(ObjLineProblem::kCount); ++k) {
        if (mKinds[k].count > 0)
            words.push_back(mKinds[k].Said(kObjLineProblemWords[k]));
    }
    return words;
}

void ObjLineNotes::Clear()
{
    for (Kind& kind : mKinds)
        kind = Kind();
    mUnsupported.clear();
    mUnsupportedAt.clear();
}
