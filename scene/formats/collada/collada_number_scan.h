#pragma once

// The COLLADA number parsers' bodies, inline so that the array and index
// readers parse millions of numbers without a call each. Results are those
// of ColladaSupport::ParseDouble and ColladaSupport::ParseInt, which use
// these.

#include "scene/core/zev_short_decimal.h"

#include <climits>
#include <cstdint>
#include <limits>

namespace ColladaNumberScan {

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline const char* SkipSpace(const char* text)
{
    while (IsSpace(*text))
        ++text;
    return text;
}

// Exponent digits add up without passing what any double can use.
constexpr int kExponentCap = 100000000;

// value x 10^exponent by repeated squaring of 10, dividing for a negative
// exponent: the rounding steps are part of the parser's result.
inline double ScaleByPowerOfTen(double value, int exponent)
{
    unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    double power = 10.0;
    while (magnitude != 0) {
        if (magnitude & 1u) {
            if (exponent < 0)
                value /= power;
            else
                value *= power;
        }
        magnitude >>= 1;
        power *= power;
    }
    return value;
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

// Digits beyond 15, exponents and failures: the value accumulated digit by
// digit in a double.
inline bool ScanDoubleInFull(const char* p, double& value, const char*& end)
{
    const char sign = *p;
    if (sign == '+' || sign == '-')
        ++p;
    double mantissa = 0.0;
    int digits = 0;
    int exponent = 0;
    while (*p >= '0' && *p <= '9') {
        mantissa = mantissa * 10.0 + (*p - '0');
        ++digits;
        ++p;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            mantissa = mantissa * 10.0 + (*p - '0');
            ++digits;
            if (exponent > -kExponentCap)
                --exponent;
            ++p;
        }
    }
    if (digits == 0) {
        value = 0.0;
        end = p;
        return false;
    }
    if (sign == '-')
        mantissa = -mantissa;
    if (*p == 'E' || *p == 'e') {
        ++p;
        const char expSign = *p;
        if (expSign == '+' || expSign == '-')
            ++p;
        int k = 0;
        while (*p >= '0' && *p <= '9') {
            if (k < kExponentCap)
                k = k * 10 + (*p - '0');
            ++p;
        }
        exponent = expSign == '-' ? exponent - k : exponent + k;
    }
    end = p;
    if (exponent > 1024) {
        // Too large for a double: infinity with the number's own sign.
        value = sign == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return false;
    }
    if (exponent < -1021) {
        // Too small for a double: zero rather than a wrong infinity.
        value = sign == '-' ? -0.0 : 0.0;
        return false;
    }
    value = ScaleByPowerOfTen(mantissa, exponent);
    return true;
}

// One real at p (blanks skipped first); end is set in every case.
inline bool ScanDouble(const char* p, double& value, const char*& end)
{
    p = SkipSpace(p);
    // Up to 15 digits accumulate exactly in an integer as in a double; with
    // no exponent the scaling is all that is left.
    ZevShortDecimal number;
    const char* shortEnd = ZevScanShortDecimal(p, number);
    if (shortEnd && *shortEnd != 'e' && *shortEnd != 'E') {
        double mantissa = static_cast<double>(number.digits);
        if (number.negative)
            mantissa = -mantissa;
        value = DivideByPowerOfTenShort(mantissa, number.fractionDigits);
        end = shortEnd;
        return true;
    }
    return ScanDoubleInFull(p, value, end);
}

// One int at p (blanks skipped first): false with 0 without digits, false
// and saturated on overflow; end is set in every case.
inline bool ScanInt(const char* p, int& value, const char*& end)
{
    p = SkipSpace(p);
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
    if (digit > 9) {
        end = p;
        value = 0;
        return false;
    }
    // Nine digits cannot overflow; longer numbers are checked digit by digit.
    unsigned small = 0;
    int digits = 0;
    do {
        small = small * 10 + digit;
        ++digits;
        digit = static_cast<unsigned char>(*++p) - unsigned('0');
    } while (digit <= 9 && digits < 9);
    long long accumulated = small;
    bool overflow = false;
    while (digit <= 9) {
        if (!overflow) {
            accumulated = accumulated * 10 + digit;
            if (accumulated > static_cast<long long>(INT_MAX) + 1)
                overflow = true;
        }
        digit = static_cast<unsigned char>(*++p) - unsigned('0');
    }
    end = p;
    if (negative)
        accumulated = -accumulated;
    if (overflow || accumulated > INT_MAX || accumulated < INT_MIN) {
        value = negative ? INT_MIN : INT_MAX;
        return false;
    }
    value = static_cast<int>(accumulated);
    return true;
}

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
