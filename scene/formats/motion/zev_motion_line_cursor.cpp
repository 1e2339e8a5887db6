#include "scene/formats/motion/zev_motion_line_cursor.h"

#include "scene/core/zev_classic_locale.h"
#include "scene/formats/motion/zev_motion_text_file.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <strings.h>

namespace {

// One number at the text as the C "%lf" conversion takes it, in the "C"
// locale; the end of what was consumed, or null when nothing converts.
const char* ParseMotionDouble(const char* text, double& value)
{
    // Plain decimals (the bulk of every motion file) take the quicker
    // conversion; both round correctly, so the values agree. Signs, blanks,
    // hexadecimal, infinities and out-of-range values go the long way.
    // Leading white space is skipped as the conversion would skip it: the
    // values of a line follow blanks.
    const char* start = text;
    while (*start == ' ' || (*start >= '\t' && *start <= '\r'))
        ++start;
    const char* digits = *start == '-' ? start + 1 : start;
    if (std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '.') {
        const char* span = digits;
        while (std::isdigit(static_cast<unsigned char>(*span)) || *span == '.' || *span == 'e' || *span == 'E' ||
               *span == '+' || *span == '-')
            ++span;
        double parsed = 0.0;
        const std::from_chars_result result = std::from_chars(start, span, parsed);
        if (result.ec == std::errc() && *result.ptr != 'x' && *result.ptr != 'X') {
            value = parsed;
            return result.ptr;
        }
    }
    char* end = nullptr;
    const double parsed = strtod_l(text, &end, ZevClassicLocale());
    if (end == text)
        return nullptr;
    value = parsed;
    return end;
}

bool IsExactMotionWord(const char* rest, const char* word, bool caseSensitive)
{
    return caseSensitive ? std::strcmp(rest, word) == 0 : strcasecmp(rest, word) == 0;
}

} // namespace

void ZevMotionLineCursor::MovePast(const char* consumed) { mPosition = mRules.SkipDelimiters(consumed); }

bool ZevMotionLineCursor::StartsWithNumber() const
{
    // Names such as "inf" or "nan" are no numbers here.
    const char first = *mPosition;
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' || first == '.'))
        return false;
    double value = 0.0;
    return ParseMotionDouble(mPosition, value) != nullptr;
}

bool ZevMotionLineCursor::ReadInt(int& value)
{
    if (!*mPosition)
        return false;
    errno = 0;
    // A plain decimal (every frame number) takes the quicker conversion,
    // which stops where the C one would; anything else goes the long way.
    const char* digits = *mPosition == '-' ? mPosition + 1 : mPosition;
    if (*digits >= '0' && *digits <= '9') {
        const char* stop = digits;
        while (*stop >= '0' && *stop <= '9')
            ++stop;
        long quick = 0;
        const std::from_chars_result result = std::from_chars(mPosition, stop, quick);
        if (result.ec == std::errc() && quick >= INT_MIN && quick <= INT_MAX) {
            value = static_cast<int>(quick);
            MovePast(result.ptr);
            return true;
        }
    }
    char* end = nullptr;
    const long parsed = std::strtol(mPosition, &end, 10);
    if (end == mPosition || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    MovePast(end);
    return true;
}

bool ZevMotionLineCursor::ReadDouble(double& value, double scale)
{
    // Digits and points have no case and stand in neither infinity word
    // where a number starts: most numbers need not be compared with them.
    auto plain = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    const bool plainStart = plain(mPosition[0]) || (mPosition[0] == '-' && plain(mPosition[1]));
    const bool exactWords = mRules.HasExactInfinityWords();
    if (!plainStart && IsExactMotionWord(mPosition, "-inf", exactWords)) {
        value = -INFINITY;
        MovePast(mPosition + 4);
        return true;
    }
    if (!plainStart && IsExactMotionWord(mPosition, "inf", exactWords)) {
        value = INFINITY;
        MovePast(mPosition + 3);
        return true;
    }
    if (!*mPosition)
        return false;
    double parsed = 0.0;
    const char* end = ParseMotionDouble(mPosition, parsed);
    if (!end)
        return false;
    value = parsed * scale;
    MovePast(end);
    return true;
}

bool ZevMotionLineCursor::ReadRange(double range[2], double scale)
{
    for (int i = 0; i < 2; ++i) {
        const char* end = nullptr;
        if ((end = ZevMotionTextFile::SkipPrefixNoCase(mPosition, "-inf")) != nullptr) {
            range[i] = -INFINITY;
        } else if ((end = ZevMotionTextFile::SkipPrefixNoCase(mPosition, "inf")) != nullptr) {
            range[i] = INFINITY;
        } else {
            double parsed = 0.0;
            end = *mPosition ? ParseMotionDouble(mPosition, parsed) : nullptr;
            if (!end)
                return false;
            range[i] = parsed * scale;
        }
        MovePast(end);
    }
    return true;
}

bool ZevMotionLineCursor::ReadVector(ZevVector4& vector, double scale)
{
    double values[3] = {0.0, 0.0, 0.0};
    const char* walk = mPosition;
    for (double& value : values) {
        if (!*walk)
            return false;
        walk = ParseMotionDouble(walk, value);
        if (!walk)
            return false;
    }
    vector[0] = values[0] * scale;
    vector[1] = values[1] * scale;
    vector[2] = values[2] * scale;
    MovePast(walk);
    return true;
}
