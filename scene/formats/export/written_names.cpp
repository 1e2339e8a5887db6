#include "scene/formats/export/written_names.h"

#include "scene/formats/export/renamed_texts.h"

#include <unordered_map>
#include <unordered_set>

namespace {

constexpr char kClashTag[] = "_ncl1_";

// The text less its last character (a whole UTF-8 sequence).
void DropLastCharacter(std::string& text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// The text cut to at most length bytes, at a character's start.
void CutTo(std::string& text, size_t length)
{
    if (text.size() <= length)
        return;
    text.resize(length);
    // A sequence the cut split goes whole.
    size_t continuation = 0;
    while (continuation < text.size() &&
           (static_cast<unsigned char>(text[text.size() - 1 - continuation]) & 0xC0) == 0x80)
        ++continuation;
    if (continuation == text.size())
        return;
    const auto lead = static_cast<unsigned char>(text[text.size() - 1 - continuation]);
    const size_t sequence = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (continuation + 1 < sequence)
        text.resize(text.size() - 1 - continuation);
}

class Numbering {
public:
    Numbering(const ZevNameAsWrittenAt& fit, std::unordered_set<std::string>& taken) : mFit(fit), mTaken(taken) {}

    // The base numbered with the first number that gives a name the file
    // holds as it stands, at the index, and no object has yet.
    std::string Next(const std::string& base, size_t index)
    {
        int& number = mNext[base];
        for (;;) {
            const std::string tag = kClashTag + std::to_string(++number);
            std::string stem = base;
            std::string candidate = stem + tag;
            std::string held = mFit(candidate, index);
            while (held != candidate && !stem.empty()) {
                // A length the format cuts to: the stem makes room for the
                // number at once, then goes a character at a time.
                if (held.size() < candidate.size() && held.size() > tag.size() &&
                    held.size() - tag.size() < stem.size())
                    CutTo(stem, held.size() - tag.size());
                else
                    DropLastCharacter(stem);
                candidate = stem + tag;
                held = mFit(candidate, index);
            }
            // A format that holds no numbered name at all keeps what it holds.
            if (held != candidate)
                return held;
            if (mTaken.insert(candidate).second)
                return candidate;
        }
    }

private:
    const ZevNameAsWrittenAt& mFit;
    std::unordered_set<std::string>& mTaken;
    std::unordered_map<std::string, int> mNext;
};

} // namespace

std::vector<std::string> ZevUniqueWrittenNames(const std::vector<std::string>& given, const ZevNameAsWritten& fit,
                                               ZevRenamedTexts* renamed)
{
    return ZevUniqueWrittenNames(
        given, ZevNameAsWrittenAt([&fit](const std::string& name, size_t) { return fit(name); }), renamed);
}

std::vector<std::string> ZevUniqueWrittenNames(const std::vector<std::string>& given, const ZevNameAsWrittenAt& fit,
                                               ZevRenamedTexts* renamed)
{
    std::vector<std::string> written(given.size());
    std::vector<std::string> held(given.size());
    std::vector<bool> placed(given.size(), false);
    std::unordered_set<std::string> taken;
    for (size_t i = 0; i < given.size(); ++i) {
        held[i] = fit(given[i], i);
        if (!held[i].empty() && held[i] == given[i] && taken.insert(held[i]).second) {
            written[i] = held[i];
            placed[i] = true;
        }
    }
    Numbering numbering(fit, taken);
    for (size_t i = 0; i < given.size(); ++i) {
        if (placed[i])
            continue;
        if (!held[i].empty() && taken.insert(held[i]).second)
            written[i] = held[i];
        else
            written[i] = numbering.Next(held[i], i);
    }
    if (renamed) {
        for (size_t i = 0; i < given.size(); ++i)
            renamed->Add(given[i], written[i]);
    }
    return written;
}
