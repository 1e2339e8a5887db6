// Text forms of ZevTime: time codes (SMPTE) and frame counts.

#include "scene/core/zev_time.h"
#include "scene/core/zev_time_scan.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMaxTimeTextLength = 18;

int ResolveProtocol(int protocol)
{
    return protocol == eZevTimeDefaultProtocol ? ZevGetGlobalTimeProtocol() : protocol;
}

// The residual part of a time: percent of a frame, possibly negative.
ZevTime ResidualTime(int percent, int mode)
{
    ZevTime time;
    time.SetTimeWithResidual(0, 0, 0, 0, 0, percent, mode);
    return time;
}

// "%lf", also taking the form the writer gives a negative frame count:
// the minus sign, a space, the number ("- 2").
bool ReadFrameNumber(ZevTimeScanner& scanner, double& frames)
{
    ZevTimeScanner spaced = scanner;
    if (spaced.Match('-')) {
        spaced.SkipSpace();
        const char next = *spaced.Position();
        if (((next >= '0' && next <= '9') || next == '.') && spaced.ReadDouble(frames)) {
            frames = -frames;
            scanner = spaced;
            return true;
        }
    }
    return scanner.ReadDouble(frames);
}

bool ReadFrameCountText(const char* text, int mode, ZevTime& time)
{
    // "%lf (%d)": a frame number, optionally followed by "(residual)".
    ZevTimeScanner scanner(text);
    double frames = 0.0;
    int residual = 0;
    int count = 0;
    scanner.SkipSpace();
    if (scanner.AtEnd()) {
        count = -1; // blanks only read as frame 0
    } else if (ReadFrameNumber(scanner, frames)) {
        count = 1;
        scanner.SkipSpace();
        if (scanner.Match('(') && scanner.ReadInt(residual))
            count = 2;
    }

    if (count != 0) {
        const double whole = std::trunc(frames);
        // A frame number beyond the tick range (or inf, NaN) has no time.
        if (!std::isfinite(whole) || std::fabs(whole) >= 9.2e18)
            return false;
        ZevTime result;
        result.SetFrame(static_cast<int64_t>(whole), mode);
        int percent = static_cast<int>(std::floor((frames - whole) * 100.0 + 0.5));
        if (count == 2) {
            // The one residual whose negation leaves an int is refused.
            if (residual == INT_MIN)
                return false;
            percent = text[0] == '-' ? -residual : residual;
            // A negative text shows the magnitude of its frame and the
            // residual counted up from the frame below it.
            if (percent < 0)
                percent = -100 - percent;
        }
        if (percent != 0)
            result += ResidualTime(percent, mode);
        // Past the tick range the time saturates to an infinity, which
        // no text reads back as.
        if (result.IsInfinite() || result.IsMinusInfinite())
            return false;
        time = result;
        return true;
    }

    // "(residual)" alone, after an optional minus.
    const bool negative = text[0] == '-';
    ZevTimeScanner rest(negative ? text + 1 : text);
    if (!rest.Match('(') || !rest.ReadInt(residual))
        return false;
    if (negative && residual != 0)
        residual = residual < 0 ? residual + 100 : residual - 100;
    time = residual != 0 ? ResidualTime(residual, mode) : ZevTime();
    return true;
}

bool ReadTimeCodeText(const char* text, int mode, ZevTime& time)
{
    char copy[kMaxTimeTextLength + 1];
    bool decimal = false;
    size_t length = 0;
    for (; text[length]; ++length) {
        char c = text[length];
        if (c == '(' || c == ';') {
            c = ':';
        } else if (c == '.') {
            c = ':';
            decimal = true;
        } else if (!(c == ' ' || c == ')' || c == '-' || c == ':' || (c >= '0' && c <= '9'))) {
            return false;
        }
        copy[length] = c;
    }
    copy[length] = '\0';

    // "%d :%d :%d :%d :%d"
    int values[5] = {0, 0, 0, 0, 0};
    int count = 0;
    ZevTimeScanner scanner(copy);
    while (count < 5) {
        if (count > 0) {
            scanner.SkipSpace();
            if (!scanner.Match(':'))
                break;
        }
        if (!scanner.ReadInt(values[count]))
            break;
        ++count;
    }
    if (count < 1)
        return false;

    int residual = 0;
    if (count == 5) {
        residual = values[4];
        // "hh:mm:ss:ff.5" means half a frame, not 5 percent. A residual whose
        // tenfold leaves an int is refused.
        if (decimal && residual < 10) {
            if (residual < INT_MIN / 10)
                return false;
            residual *= 10;
        }
    }
    ZevTime result;
    result.SetTimeWithResidual(values[0], values[1], values[2], values[3], 0, residual, mode);
    if (result.IsInfinite() || result.IsMinusInfinite())
        return false; // past the tick range, as above
    time = result;
    return true;
}

} // namespace

char* ZevTime::GetTimeString(char* buffer, size_t size, int element, int mode, int protocol) const
{
    if (!buffer || size == 0)
        return buffer;
    buffer[0] = '\0';
    protocol = ResolveProtocol(protocol);
    mode = ZevResolveTimeMode(mode);

    const bool infinite = IsInfinite();
    const bool minusInfinite = IsMinusInfinite();

    int hours, minutes, seconds, field, residual;
    int64_t frames;
    const bool split = GetTime(hours, minutes, seconds, frames, field, residual, mode);

    if (protocol == eZevTimeSmpte) {
        if (!split)
            return buffer;
        const char separator = GetFrameSeparator(mode);
        const int frame = static_cast<int>(frames);
        switch (element) {
        case 1: snprintf(buffer, size, "%03d", hours); break;
        case 2: snprintf(buffer, size, "%03d:%02d", hours, minutes); break;
        case 3: snprintf(buffer, size, "%03d:%02d:%02d", hours, minutes, seconds); break;
        case 4: snprintf(buffer, size, "%03d:%02d:%02d%c%02d", hours, minutes, seconds, separator, frame); break;
        case 5:
            if (infinite)
                snprintf(buffer, size, "---:--:--%c--", separator);
            else if (minusInfinite)
                snprintf(buffer, size, "- ---:--:--%c--", separator);
            else
                snprintf(buffer, size, residual != 0 ? "%03d:%02d:%02d%c%02d*" : "%03d:%02d:%02d%c%02d", hours,
                         minutes, seconds, separator, frame);
            break;
        case 6:
            if (infinite)
                snprintf(buffer, size, "---:--:--%c-- (--)", separator);
            else if (minusInfinite)
                snprintf(buffer, size, "- ---:--:--%c-- (--)", separator);
            else
                snprintf(buffer, size, "%03d:%02d:%02d%c%02d (%02d)", hours, minutes, seconds, separator, frame,
                         residual);
            break;
        default: break;
        }
        return buffer;
    }

    // A mode without frames has no frame count either.
    if (!split || element < 1 || element > 6)
        return buffer;
    const int64_t frameLength = GetTicksPerFrame(mode);
    const int64_t count = frameLength == 0 ? 0 : mTicks / frameLength;
    // The magnitude of the most negative count is taken as the most positive one.
    const long long magnitude = count == INT64_MIN ? INT64_MAX : (count < 0 ? -count : count);
    const char* sign = mTicks < 0 ? "- " : "";
    if (element <= 4) {
        if (infinite || minusInfinite)
            snprintf(buffer, size, "---");
        else
            snprintf(buffer, size, "%s%lld", sign, magnitude);
    } else if (element == 5) {
        if (infinite || minusInfinite)
            snprintf(buffer, size, "%s", infinite ? "  ---" : "- ---");
        else
            snprintf(buffer, size, residual != 0 ? "%s%lld*" : "%s%lld", sign, magnitude);
    } else {
        if (infinite || minusInfinite)
            snprintf(buffer, size, "%s", infinite ? "  --- (--)" : "- --- (--)");
        else
            snprintf(buffer, size, "%s%lld (%02d)", sign, magnitude, residual);
    }
    return buffer;
}

ZevString ZevTime::GetTimeStringElements(int start, int end, int mode, int protocol) const
{
    protocol = ResolveProtocol(protocol);
    mode = ZevResolveTimeMode(mode);
    if (end < start)
        end = start;

    ZevString text;
    // Each element on its own, at most 15 characters.
    char piece[16];
    if (protocol == eZevTimeSmpte) {
        int hours, minutes, seconds, field, residual;
        int64_t frames;
        if (!GetTime(hours, minutes, seconds, frames, field, residual, mode))
            return text;
        const char separator = GetFrameSeparator(mode);
        for (int element = start < 0 ? 0 : start; element <= end && element <= 5; ++element) {
            const char* lead = text.IsEmpty() ? "" : ":";
            piece[0] = '\0';
            switch (element) {
            case 0: snprintf(piece, sizeof(piece), "%03d", hours); break;
            case 1: snprintf(piece, sizeof(piece), "%s%02d", lead, minutes); break;
            case 2: snprintf(piece, sizeof(piece), "%s%02d", lead, seconds); break;
            case 3:
                if (text.IsEmpty())
                    snprintf(piece, sizeof(piece), "%02d", static_cast<int>(frames));
                else
                    snprintf(piece, sizeof(piece), "%c%02d", separator, static_cast<int>(frames));
                break;
            case 4:
                if (residual != 0)
                    snprintf(piece, sizeof(piece), "*");
                break;
            case 5: snprintf(piece, sizeof(piece), "%s(%02d)", text.IsEmpty() ? "" : " ", residual); break;
            default: break;
            }
            text += piece;
        }
    } else if (protocol == eZevTimeFrameCount) {
        // Whole frames and the mark of a partial one, in integers: a quotient
        // in doubles rounds near the end of the tick range and does not fit
        // a 64-bit integer there.
        const int64_t frameLength = GetTicksPerFrame(mode);
        const uint64_t magnitude =
            mTicks < 0 ? 0 - static_cast<uint64_t>(mTicks) : static_cast<uint64_t>(mTicks);
        const uint64_t length = frameLength > 0 ? static_cast<uint64_t>(frameLength) : 0;
        const unsigned long long whole = length ? magnitude / length : 0;
        const bool partial = length && magnitude % length != 0;
        char count[32];
        snprintf(count, sizeof(count), "%llu%s", whole, partial ? "*" : "");
        text += count;
    } else {
        return text;
    }

    // The hours of a negative time code already carry the sign.
    if (mTicks < 0 && !text.IsEmpty() && text[0] != '-')
        text = "-" + text;
    return text;
}

bool ZevTime::SetTimeString(const char* text, int mode, int protocol)
{
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    if (length < 1 || length > kMaxTimeTextLength)
        return false;
    mode = ZevResolveTimeMode(mode);
    protocol = ResolveProtocol(protocol);
    // Without a frame length nothing can be converted.
    if (GetTicksPerFrame(mode) == 0)
        return false;
    return protocol == eZevTimeSmpte ? ReadTimeCodeText(text, mode, *this) : ReadFrameCountText(text, mode, *this);
}
