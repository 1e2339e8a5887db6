// The COLLADA number, token and escape parsers. Numbers are parsed by hand
// so that no locale setting of the process can change them.

#include "scene/formats/collada/collada_support.h"

#include "scene/formats/collada/collada_number_scan.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The end pointer is optional for the callers; null means they do not need the place where parsing
// stopped.
void SetParseEnd(const char** end, const char* position)
{
    if (end)
        *end = position;
}

} // namespace

namespace ColladaNumberScan {

namespace {

// Exponent digits add up without passing what any double can use.
constexpr int kExponentCap = 100000000;

// value x 10^exponent by repeated squaring of 10, dividing for a negative
// exponent: the rounding steps are part of the parser's result.
double ScaleByPowerOfTen(double value, int exponent)
{
    // Each set bit of the exponent applies one power of 10. For exponent 5, binary 101, the value
    // is multiplied by 10, the 100 is skipped, and then it is multiplied by 10000. Dividing for
    // negative exponents, rather than multiplying by 0.1, matters because 0.1 has no exact double.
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

// Digits beyond 15, exponents and failures: the value accumulated digit by
// digit in a double.
bool ScanDoubleInFull(const char* p, double& value, const char*& end)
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
            // Each fraction digit is already in the mantissa as if it stood before the point, so
            // the exponent drops by one to make up for it. The cap keeps the later sum with the
            // written exponent within an int.
            if (exponent > -kExponentCap)
                --exponent;
            ++p;
        }
    }
    // At least one digit is needed, before or after the point: "5." and ".5" pass, while "-" and
    // "." fail with value 0 and the end behind the characters taken.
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
            // The test comes before the step, so k can reach at most 999999999, which still fits
            // an int. Further digits are consumed but not added, so the end lands behind the whole
            // number.
            if (k < kExponentCap)
                k = k * 10 + (*p - '0');
            ++p;
        }
        // Joins the written exponent with the one from the fraction digits: "1.25e3" has mantissa
        // 125 and exponent -2, which becomes 1, giving 125 x 10 = 1250.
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

} // namespace

// Takes the short path for plain decimals and starts again from the same position with the full
// scan for everything else. Both paths set value and end, also on failure.
bool ScanDouble(const char* p, double& value, const char*& end)
{
    p = SkipSpace(p);
    // Up to 15 digits accumulate exactly in an integer as in a double; with
    // no exponent the scaling is all that is left.
    ZevShortDecimal number;
    const char* shortEnd = ZevScanShortDecimal(p, number);
    // An exponent letter right behind the short number means that it is not finished, so the short
    // result is dropped and the full scan reads it from the start.
    if (shortEnd && *shortEnd != 'e' && *shortEnd != 'E') {
        double mantissa = static_cast<double>(number.digits);
        // The sign is applied to the double rather than to the integer digits, so "-0" keeps its
        // negative zero. "-1.25" arrives as digits 125 with two fraction digits and becomes -125 /
        // 100.
        if (number.negative)
            mantissa = -mantissa;
        value = DivideByPowerOfTenShort(mantissa, number.fractionDigits);
        end = shortEnd;
        return true;
    }
    return ScanDoubleInFull(p, value, end);
}

// Reads an optional sign and decimal digits, stopping at the first other character. A number out
// of range yields the nearest int limit and false; text without a digit yields 0 and false.
bool ScanInt(const char* p, int& value, const char*& end)
{
    p = SkipSpace(p);
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // The subtraction is unsigned, so characters below '0' wrap to a huge value and the single
    // test against 9 rejects both sides of the digit range.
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
            // One more than INT_MAX must still pass here, since it is the magnitude of INT_MIN.
            // "-2147483648" is therefore accepted, while "2147483648" gets through this test and
            // is caught by the range check after the sign is applied.
            if (accumulated > static_cast<long long>(INT_MAX) + 1)
                overflow = true;
        }
        // Digits are still consumed after an overflow, so the end lies behind the whole number and
        // not in its middle.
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

} // namespace ColladaNumberScan

// Null text fails without touching value or end. Otherwise both are written even when the result
// is false, so a caller that wants to keep a default must parse into a temporary.
bool ColladaSupport::ParseDouble(const char* text, double& value, const char** end)
{
    if (!text)
        return false;
    const char* stop = text;
    const bool parsed = ColladaNumberScan::ScanDouble(text, value, stop);
    SetParseEnd(end, stop);
    return parsed;
}

bool ColladaSupport::ParseInt(const char* text, int& value, const char** end)
{
    if (!text)
        return false;
    const char* stop = text;
    const bool parsed = ColladaNumberScan::ScanInt(text, value, stop);
    SetParseEnd(end, stop);
    return parsed;
}

// A token is a run of characters without white space. At the end of the text the result is false
// and token keeps its old content, but end is still set.
bool ColladaSupport::ParseToken(const char* text, ZevString& token, const char** end)
{
    if (!text)
        return false;
    const char* start = ColladaNumberScan::SkipSpace(text);
    const char* p = start;
    while (*p && !ColladaNumberScan::IsSpace(*p))
        ++p;
    SetParseEnd(end, p);
    if (p == start)
        return false;
    token = ZevString(start, static_cast<size_t>(p - start));
    return true;
}

namespace {

// Parses count numbers in turn; stops at the first that fails.
bool ParseColladaDoubles(const char* text, double* const* values, int count, const char** end)
{
    // Each number starts where the one before stopped. After a failure the values already parsed
    // stay written, so the outputs may be a mix of new and old.
    const char* position = text;
    for (int i = 0; i < count; ++i) {
        if (!ColladaSupport::ParseDouble(position, *values[i], &position)) {
            SetParseEnd(end, position);
            return false;
        }
    }
    SetParseEnd(end, position);
    return true;
}

} // namespace

bool ColladaSupport::ParseDouble2(const char* text, double& a, double& b, const char** end)
{
    double* values[] = {&a, &b};
    return ParseColladaDoubles(text, values, 2, end);
}

bool ColladaSupport::ParseDouble3(const char* text, double& a, double& b, double& c, const char** end)
{
    double* values[] = {&a, &b, &c};
    return ParseColladaDoubles(text, values, 3, end);
}

bool ColladaSupport::ParseDouble4(const char* text, double& a, double& b, double& c, double& d, const char** end)
{
    double* values[] = {&a, &b, &c, &d};
    return ParseColladaDoubles(text, values, 4, end);
}

bool ColladaSupport::ParseDouble3Value(const char* text, ZevDouble3& value, const char** end)
{
    return ParseDouble3(text, value.mData[0], value.mData[1], value.mData[2], end);
}

bool ColladaSupport::ParseVectorXYZ(const char* text, ZevVector4& value, const char** end)
{
    if (!ParseDouble3(text, value[0], value[1], value[2], end))
        return false;
    // Set only after all three numbers were read; on failure the fourth component keeps its old
    // value.
    value[3] = 1.0;
    return true;
}

bool ColladaSupport::ParseMatrix(const char* text, ZevDouble4x4& matrix, const char** end)
{
    double* values[16];
    for (int i = 0; i < 4; ++i) {
        // The text lists the matrix row by row, while matrix[j] takes the j-th number of each row.
        // The fourth number of the text (i = 0, j = 3) thus goes to matrix[3].mData[0].
        for (int j = 0; j < 4; ++j)
            values[4 * i + j] = &matrix[j].mData[i];
    }
    return ParseColladaDoubles(text, values, 16, end);
}

// Picks the tokens at positions offset to offset + length - 1 of each input group and pads them
// with the fill string. With inputGroup 3, offset 1, length 2, valuesPerGroup 2, fillBefore 1 and
// outputGroup 4, the text "a b c" is stored as fill, b, c, fill. The result counts only the tokens
// taken, here 2, not the fills.
int ColladaSupport::ParseStringArray(const char* text, ZevString* strings, int maximum,
                                     const StringArrayLayout& layout)
{
    if (!text || !strings)
        return 0;
    // A group size of at least 1 keeps the modulo below from dividing by zero.
    const int group = layout.inputGroup > 0 ? layout.inputGroup : 1;
    int position = 0;
    int stored = 0;
    int written = 0;
    int inGroup = 0;
    const char* cursor = text;
    auto put = [&](const char* value) {
        if (written >= maximum)
            return false;
        strings[written++] = value;
        return true;
    };
    // Tokens are taken as byte ranges of the text: a name array of many
    // keys would otherwise build a temporary string for each.
    for (;;) {
        const char* start = ColladaNumberScan::SkipSpace(cursor);
        cursor = start;
        while (*cursor && !ColladaNumberScan::IsSpace(*cursor))
            ++cursor;
        if (cursor == start)
            break;
        if (position >= layout.offset && position < layout.offset + layout.length) {
            if (inGroup == 0) {
                for (int f = 0; f < layout.fillBefore; ++f) {
                    if (!put(layout.fill))
                        return 0;
                }
            }
            // Running out of room makes the whole call return 0, although the entries written so
            // far stay in the array.
            if (written >= maximum)
                return 0;
            strings[written++] = ZevString(start, static_cast<size_t>(cursor - start));
            ++stored;
            if (++inGroup == layout.valuesPerGroup) {
                // fillBefore + inGroup entries of this output group are written by now, so the
                // loop adds only what is left up to outputGroup.
                for (int f = layout.fillBefore + inGroup; f < layout.outputGroup; ++f) {
                    if (!put(layout.fill))
                        return 0;
                }
                inGroup = 0;
            }
        }
        position = (position + 1) % group;
    }
    return stored;
}

// Copies the stretches between escapes unchanged and replaces each %XX with its byte: "a%20b"
// becomes "a b". One malformed escape makes the whole result empty, so callers never get a partly
// decoded name.
ZevString ColladaSupport::DecodeUrlEscapes(const ZevString& text)
{
    ZevString result;
    const char* p = text.Buffer();
    for (;;) {
        const char* percent = p;
        while (*percent && *percent != '%')
            ++percent;
        if (percent != p)
            result.Append(p, static_cast<size_t>(percent - p));
        if (!*percent)
            return result;
        // The tests run in order, so a '%' as the last character stops at the terminator and
        // nothing behind it is read.
        if (!percent[1] || !percent[2])
            return ZevString();
        const char hex[3] = {percent[1], percent[2], 0};
        char* stop = nullptr;
        const long byte = std::strtol(hex, &stop, 16);
        // strtol would also take a sign or blanks: only two hex digits count.
        const bool twoHexDigits = std::isxdigit(static_cast<unsigned char>(hex[0])) &&
                                  std::isxdigit(static_cast<unsigned char>(hex[1]));
        // "%00" is refused as well, since a zero byte would end the string early for code that
        // reads it as a C string.
        if (stop != hex + 2 || !twoHexDigits || byte == 0)
            return ZevString();
        result += static_cast<char>(byte);
        p = percent + 3;
    }
}
