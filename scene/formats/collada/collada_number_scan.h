#pragma once

// The COLLADA number parsers' bodies. Results are those of
// ColladaSupport::ParseDouble and ColladaSupport::ParseInt, which use
// these; the short forms that fill large arrays are read inline by the
// bounded scanners, everything else by the full parsers
// (collada_parse.cpp).

#include "scene/core/zev_short_decimal.h"

#include <climits>
#include <cstdint>

namespace ColladaNumberScan {

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline const char* SkipSpace(const char* text)
{
    while (IsSpace(*text))
        ++text;
    return text;
}

// ScaleByPowerOfTen(value, -fraction) for fraction from 0 to 15: the same
// divisions in the same order (the squares of 10 up to 1e8 are exact).
inline double DivideByPowerOfTenShort(double value, int fraction)
{
    if (fraction & 1)
        value /= 10.0;
    if (fraction & 2)
        value /= 100.0;
    if (fraction & 4)
        value /= 1e4;
    if (fraction & 8)
        value /= 1e8;
    return value;
}

// One real at p (blanks skipped first); end is set in every case.
bool ScanDouble(const char* p, double& value, const char*& end);
// One int at p (blanks skipped first): false with 0 without digits, false
// and saturated on overflow; end is set in every case.
bool ScanInt(const char* p, int& value, const char*& end);

// ScanInt over a text that ends (its terminating zero) at limit: numbers of
// fewer than eight digits are read eight bytes at a time while that many
// remain.
inline bool ScanIntBefore(const char* p, const char* limit, int& value, const char*& end)
{
    p = SkipSpace(p);
    if (limit - p >= 9) {
        const bool negative = *p == '-';
        const char* digits = p + (negative || *p == '+' ? 1 : 0);
        uint32_t magnitude = 0;
        const int count = ZevLeadingDigits8(digits, magnitude);
        if (count > 0 && count < 8) {
            value = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
            end = digits + count;
            return true;
        }
    }
    return ScanInt(p, value, end);
}

// ScanDouble over a text that ends (its terminating zero) at limit: a
// number of fewer than eight digits on each side of the point and without
// exponent is read eight bytes at a time while that many remain.
inline bool ScanDoubleBefore(const char* p, const char* limit, double& value, const char*& end)
{
    static constexpr uint32_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    p = SkipSpace(p);
    if (limit - p >= 17) {
        const bool negative = *p == '-';
        const char* q = p + (negative || *p == '+' ? 1 : 0);
        uint32_t whole = 0;
        const int count = ZevLeadingDigits8(q, whole);
        if (count < 8) {
            q += count;
            uint64_t digits = whole;
            int fraction = 0;
            bool plain = count > 0;
            if (*q == '.') {
                uint32_t part = 0;
                fraction = ZevLeadingDigits8(q + 1, part);
                digits = static_cast<uint64_t>(whole) * kScales[fraction & 7] + part;
                q += 1 + fraction;
                plain = fraction < 8 && count + fraction > 0;
            }
            if (plain && *q != 'e' && *q != 'E') {
                // At most 14 digits: exact in a double, as the full rules
                // accumulate them.
                double mantissa = static_cast<double>(digits);
                if (negative)
                    mantissa = -mantissa;
                value = DivideByPowerOfTenShort(mantissa, fraction);
                end = q;
                return true;
            }
        }
    }
    return ScanDouble(p, value, end);
}

} // namespace ColladaNumberScan
