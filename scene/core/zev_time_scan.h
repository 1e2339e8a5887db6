#pragma once

#include "scene/core/zev_classic_locale.h"

// Locale-independent reading of the numbers in time texts and frame-rate
// names, with the whitespace and literal rules of scanf-style patterns.

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>

class ZevTimeScanner {
public:
    explicit ZevTimeScanner(const char* text) : mPos(text) {}

    bool AtEnd() const { return *mPos == '\0'; }
    const char* Position() const { return mPos; }

    void SkipSpace()
    {
        while (IsSpace(*mPos))
            ++mPos;
    }

    // A literal character (no whitespace skipped, as in a pattern).
    bool Match(char c)
    {
        if (*mPos != c)
            return false;
        ++mPos;
        return true;
    }

    // Like "%lf": leading whitespace skipped; false when no number starts here.
    bool ReadDouble(double& value)
    {
        char* end = nullptr;
        const locale_t c = ClassicLocale();
        const double parsed = c ? strtod_l(mPos, &end, c) : std::strtod(mPos, &end);
        if (end == mPos)
            return false;
        mPos = end;
        value = parsed;
        return true;
    }

    // Like "%d", but a number outside the int range counts as unreadable
    // instead of being undefined.
    bool ReadInt(int& value)
    {
        char* end = nullptr;
        const int savedErrno = errno;
        errno = 0;
        const locale_t c = ClassicLocale();
        const long parsed = c ? strtol_l(mPos, &end, 10, c) : std::strtol(mPos, &end, 10);
        const bool overflow = errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX;
        errno = savedErrno;
        if (end == mPos || overflow)
            return false;
        mPos = end;
        value = static_cast<int>(parsed);
        return true;
    }

    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

private:
    static locale_t ClassicLocale() { return ZevClassicLocale(); }

    const char* mPos;
};
