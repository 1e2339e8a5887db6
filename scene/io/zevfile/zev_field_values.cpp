/*
 * Turns the values of a field, held as text tokens, as a binary value list or as data still in the
 * file, into numbers, strings and arrays. ParseBinaryValues walks a binary list once and records
 * where each payload starts; the getters then ask for a payload first and fall back to the text
 * token when there is none. A streamed array is loaded into an ordinary one-value list when its
 * bytes are needed. Strings, raw data and arrays may point into the value block or into scratch
 * memory that later reads reuse. Groups collect the fields, either pooled or allocated singly, but
 * not both at once.
 */
#include "scene/io/zevfile/zev_field_values.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/core/zev_base64.h"
#include "scene/io/zevfile/zev_compressed_array_stream.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_file_format.h"
#include "scene/io/zevfile/zev_streamed_array.h"
#include "scene/io/zevfile/zev_streamed_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---- text conversions

namespace {

const char* SkipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        ++text;
    return text;
}

// Decimal digits with an optional sign, wrapping like the C library's
// unsigned conversions.
uint64_t ParseDecimal(const char* text, bool& negative)
{
    // The sign is handed back apart from the digits, so the caller can negate in unsigned
    // arithmetic.
    text = SkipBlanks(text);
    negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    uint64_t value = 0;
    // Stops at the first character that is no digit: "12abc" gives 12, and a text without digits
    // gives 0. The unsigned type makes overflow wrap modulo 2^64 where a signed one would be
    // undefined.
    while (*text >= '0' && *text <= '9')
        value = value * 10 + static_cast<uint64_t>(*text++ - '0');
    return value;
}

} // namespace

int64_t ZevAsciiToInt64(const char* text)
{
    if (!text)
        return 0;
    bool negative;
    const uint64_t value = ParseDecimal(text, negative);
    // Negating as unsigned also covers the lowest value: the digits 9223372036854775808 after a
    // minus come out as INT64_MIN with no signed overflow.
    return static_cast<int64_t>(negative ? 0 - value : value);
}

uint64_t ZevAsciiToUInt64(const char* text) { return static_cast<uint64_t>(ZevAsciiToInt64(text)); }

// Keeps the low 32 bits and does not clamp: "4294967295" reads as -1.
int32_t ZevAsciiToInt32(const char* text) { return static_cast<int32_t>(static_cast<uint32_t>(ZevAsciiToUInt64(text))); }

float ZevTinyFloatToZero(float value)
{
    // The limit is twice the smallest normal float, so denormals and the lowest normal values
    // become 0. A negative zero keeps its sign, and a NaN passes through because its comparison is
    // false.
    return value != 0.0f && std::fabs(value) < 0x1p-125f ? 0.0f : value;
}

double ZevTinyDoubleToZero(double value) { return value != 0.0 && std::fabs(value) < 0x1p-1021 ? 0.0 : value; }

namespace {

double ParseReal(const char* text)
{
    if (!text)
        return 0.0;
    // from_chars accepts neither leading blanks nor a plus sign, so both are taken off first.
    text = SkipBlanks(text);
    if (*text == '+')
        ++text;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(text, text + std::strlen(text), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range: the infinity of the sign, or zero for tiny.
        const bool negative = *text == '-';
        // from_chars leaves value untouched when the number is out of range, so the sign of the
        // exponent tells the two cases apart: "1e-400" gives 0, "1e400" infinity.
        const char* exponent = std::strpbrk(text, "eE");
        if (exponent && exponent[1] == '-')
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    // The end of the number is not checked: "1.5abc" reads as 1.5, and a text that starts with no
    // number as 0.
    return result.ec == std::errc() ? value : 0.0;
}

} // namespace

double ZevAsciiToDouble(const char* text) { return ZevTinyDoubleToZero(ParseReal(text)); }

// Parsed as a double and then narrowed, so "1e-40" is not out of range for the parser; the
// tiny-value test turns it into 0 afterwards.
float ZevAsciiToFloat(const char* text) { return ZevTinyFloatToZero(static_cast<float>(ParseReal(text))); }

void ZevReplaceEscapeSequence(char* text, const char* entry, char character)
{
    if (!text || !entry || !*entry)
        return;
    const size_t entryLength = std::strlen(entry);
    char* found = std::strstr(text, entry);
    if (!found)
        return;
    // One pass from the first match on: each character is moved once, not
    // once per escape before it.
    char* out = found;
    const char* in = found;
    // The text is rewritten in place. An entry has at least one character and becomes exactly one,
    // so out never passes in. With the entry "&lt;" and the character '<', "a&lt;b" becomes "a<b".
    while (*in) {
        if (*in == *entry && std::strncmp(in, entry, entryLength) == 0) {
            *out++ = character;
            in += entryLength;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
}

// ---- ZevField

void* ZevField::operator new(size_t size) { return ZevMalloc(size); }
void ZevField::operator delete(void* block) { ZevFree(block); }

void ZevField::ReleaseMemory()
{
    // Most fields hold none of these: no call through the hooks for them.
    mValues.tokens.Clear();
    // Short lists keep their offsets inside the field itself, and that array must not reach
    // ZevFree.
    if (mValues.offsets && mValues.offsets != mValues.inlineOffsets)
        ZevFree(mValues.offsets);
    // Owned data starts kOwnedValuesLead bytes into its block, as LoadStreamedArray lays it out,
    // so the block's real start has to be recovered before it is freed.
    if (mValues.ownsData)
        ZevFree(const_cast<uint8_t*>(mValues.data) - kOwnedValuesLead);
    if (mValues.streamed)
        delete mValues.streamed;
    if (mValues.streamedArray)
        delete mValues.streamedArray;
    if (mValues.scratch)
        ZevFree(mValues.scratch);
}

void ZevField::SetStreamedArray(ZevStreamedArray* array)
{
    // The field owns the array from here on and deletes the one it held, so the same pointer must
    // not be set twice.
    delete mValues.streamedArray;
    mValues.streamedArray = array;
}

bool ZevField::LoadStreamedArray(bool bigEndian)
{
    // Needs a streamed array to be present; callers test for it. The array becomes a value list of
    // one value, after which the field answers like any other binary field.
    ZevStreamedArray* array = mValues.streamedArray;
    const uint32_t length = array->GetLength();
    auto* block = static_cast<uint8_t*>(ZevTryMalloc(ZevField::kOwnedValuesLead + static_cast<size_t>(length)));
    if (!block)
        return false;
    uint8_t* copy = block + ZevField::kOwnedValuesLead;
    // Until the load succeeds the streamed array stays in place, so a failure leaves the field as
    // it was.
    if (!array->Load(copy)) {
        ZevFree(block);
        return false;
    }
    // Cleared first, since the getters look at the streamed forms before the value list. The copy
    // then belongs to the field even if indexing it fails.
    mValues.streamedArray = nullptr;
    delete array;
    return ParseBinaryValues(1, length, copy, bigEndian, true);
}

bool ZevField::CanRunArray(int index, int elementSize) const
{
    // A streamed array is the field's only value, so no index but 0 can match.
    return index == 0 && mValues.streamedArray && mValues.streamedArray->CanRun(elementSize);
}

bool ZevField::ReadArrayRuns(int index, int elementSize, int itemElements, ZevArrayRuns& runs) const
{
    mArrayDamaged = false;
    if (!CanRunArray(index, elementSize))
        return false;
    if (mValues.streamedArray->ReadRuns(elementSize, itemElements, runs))
        return true;
    // Damage is reported only when a run read was tried and failed; a plain refusal because the
    // array cannot run leaves the flag false.
    mArrayDamaged = mValues.streamedArray->WasDamaged();
    return false;
}

void ZevField::SetStreamedValues(ZevStreamedValues* values)
{
    delete mValues.streamed;
    mValues.streamed = values;
}

void ZevField::AddAsciiToken(char* text)
{
    if (!mValues.data && text)
        mValues.tokens.Add(text);
}

bool ZevIsArrayCode(char code)
{
    switch (code) {
    case 'b':
    case 'c':
    case 'd':
    case 'f':
    case 'h':
    case 'i':
    case 'l':
        return true;
    default:
        return false;
    }
}

int64_t ZevSizedPayloadSize(const uint8_t* payload, uint32_t available, char code, bool bigEndian)
{
    if (ZevIsArrayCode(code)) {
        // An array payload has a header of 12 bytes with the stored byte length at offset 8: three
        // raw doubles store 24 bytes and give a size of 36.
        if (available < 12)
            return -1;
        return 12 + static_cast<int64_t>(zevformat::LoadU32(payload + 8, bigEndian));
    }
    if (code != 'S' && code != 'R')
        return -1;
    if (available < 4)
        return -1;
    // A length word and then the bytes: a string of 3 characters gives 7. The result may exceed
    // available, so the caller has to compare the two before it steps on.
    return 4 + static_cast<int64_t>(zevformat::LoadU32(payload, bigEndian));
}

bool ZevField::ParseBinaryValues(int32_t count, uint32_t length, const uint8_t* data, bool bigEndian, bool ownsData,
                                 bool exact)
{
    // Null data is refused before anything is touched, so the field keeps the values it had.
    if (!data)
        return false;
    // Owned data is the field's from here on, indexed or not.
    mValues.data = data;
    mValues.ownsData = ownsData;
    mValues.length = length;
    // A second indexing (by the values held) replaces the first.
    if (mValues.offsets && mValues.offsets != mValues.inlineOffsets)
        ZevFree(mValues.offsets);
    mValues.offsets = nullptr;
    mValues.count = 0;
    // Every value takes at least two bytes.
    if (count < 0 || static_cast<uint64_t>(count) * 2 > length)
        return false;
    // Small counts use the array inside the field and need no allocation.
    int32_t* offsets = mValues.inlineOffsets;
    if (count > static_cast<int32_t>(sizeof(mValues.inlineOffsets) / sizeof(mValues.inlineOffsets[0]))) {
        offsets = static_cast<int32_t*>(ZevTryMalloc(sizeof(int32_t) * static_cast<size_t>(count)));
        if (!offsets)
            return false;
    }
    mValues.offsets = offsets;
    mValues.count = count;
    uint64_t position = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (position >= length)
            return false;
        // The offset points at the payload, one past the type code, which is why other methods
        // find the code at offset - 1. Two values with payloads of 8 bytes get the offsets 1 and
        // 10, and position ends at 18.
        offsets[i] = static_cast<int32_t>(position + 1);
        // The position test above guarantees at least the code byte, so this subtraction cannot
        // wrap below 0.
        const uint32_t available = length - static_cast<uint32_t>(position) - 1;
        const int64_t size = ZevBinaryPayloadSize(data + position + 1, available, static_cast<char>(data[position]),
                                              bigEndian);
        if (size < 0 || static_cast<uint64_t>(size) > available)
            return false;
        position += 1 + static_cast<uint64_t>(size);
    }
    // The count and the length describe the list exactly: bytes left over
    // are values the count left out.
    return position == length || !exact;
}

int64_t ZevWholeBinaryValues(const uint8_t* data, uint32_t length, bool bigEndian, uint32_t& stop)
{
    // Counts values where no count can be relied on. On return stop is the offset of the code byte
    // of the first value that does not fit, or equals length when the bytes hold whole values to
    // the end.
    stop = 0;
    if (!data)
        return 0;
    int64_t count = 0;
    while (stop < length) {
        const uint32_t available = length - stop - 1;
        const int64_t size = ZevBinaryPayloadSize(data + stop + 1, available, static_cast<char>(data[stop]), bigEndian);
        if (size < 0 || static_cast<uint64_t>(size) > available)
            break;
        stop += 1 + static_cast<uint32_t>(size);
        ++count;
    }
    return count;
}

int ZevField::StreamedValueCount() const
{
    if (mValues.streamed)
        return mValues.streamed->GetCount();
    return mValues.streamedArray ? 1 : 0;
}

const uint8_t* ZevField::PayloadLeftInFile(int index, uint32_t& available) const
{
    available = 0;
    if (mValues.streamed) {
        const uint8_t* value = mValues.streamed->Value(index);
        if (!value)
            return nullptr;
        // Value points at the type code, so the payload starts one byte later and the width is
        // what a reader may take from it.
        available = static_cast<uint32_t>(mValues.streamed->GetWidth());
        return value + 1;
    }
    if (mValues.streamedArray) {
        // The header words: what a scalar read of an array value sees.
        if (index != 0)
            return nullptr;
        available = ZevStreamedArray::kHeadBytes - 1;
        return mValues.streamedArray->Head() + 1;
    }
    if (!IsBinary() || index < 0 || index >= mValues.count)
        return nullptr;
    const uint32_t offset = static_cast<uint32_t>(mValues.offsets[index]);
    // Counts to the end of the whole value list, not of this value, so a read wider than the
    // payload runs on into the next value.
    available = mValues.length - offset;
    return mValues.data + offset;
}

const char* ZevField::Token(int index) const
{
    if (IsBinary() || index < 0 || index >= mValues.tokens.GetCount())
        return nullptr;
    return mValues.tokens[index];
}

char ZevField::GetValueType(int index) const
{
    // The streamed forms are tested first because they have no entry in the offsets used below. An
    // index out of range answers 'S' in each form.
    if (mValues.streamed) {
        const uint8_t* value = mValues.streamed->Value(index);
        return value ? static_cast<char>(value[0]) : 'S';
    }
    if (mValues.streamedArray)
        return index == 0 ? static_cast<char>(mValues.streamedArray->Head()[0]) : 'S';
    if (IsBinary()) {
        if (index < 0 || index >= mValues.count)
            return 'S';
        return static_cast<char>(mValues.data[mValues.offsets[index] - 1]);
    }
    const char* token = Token(index);
    // A token such as "*24" announces an array in the text form; other tokens, and a missing one,
    // count as strings.
    return token && token[0] == '*' ? 'a' : 'S';
}

char ZevField::GetChar(int index) const
{
    uint32_t available;
    // Only a value coded 'C' yields its byte; another code gives a zero character and no
    // conversion.
    if (const uint8_t* payload = Payload(index, available))
        return payload[-1] == 'C' ? static_cast<char>(payload[0]) : '\0';
    const char* token = Token(index);
    return token ? token[0] : '\0';
}

namespace {

// The first width bytes of a payload, zero-filled past its end.
uint64_t LoadPayloadBits(const uint8_t* payload, uint32_t available, int width, bool bigEndian)
{
    // Whole values (nearly all) are loaded where they lie, a cut one from
    // a zero-filled copy.
    uint8_t bytes[8] = {};
    // A payload of the two bytes 01 02 read as 4 little-endian bytes becomes 01 02 00 00, that is
    // 513, and nothing past the list is touched.
    if (available < static_cast<uint32_t>(width)) {
        std::memcpy(bytes, payload, available);
        payload = bytes;
    }
    switch (width) {
    case 1:
        return payload[0];
    case 2:
        return zevformat::LoadU16(payload, bigEndian);
    case 4:
        return zevformat::LoadU32(payload, bigEndian);
    default:
        return zevformat::LoadU64(payload, bigEndian);
    }
}

} // namespace

int ZevField::GetByte(int index) const
{
    uint32_t available;
    // The byte is widened unsigned, so 0xFF gives 255. The type code is not looked at, and a text
    // value is not limited to a byte: "300" stays 300.
    if (const uint8_t* payload = Payload(index, available))
        return static_cast<int>(LoadPayloadBits(payload, available, 1, false));
    const char* token = Token(index);
    return token ? static_cast<int>(ZevAsciiToInt64(token)) : 0;
}

int16_t ZevField::GetShort(int index, bool bigEndian) const
{
    uint32_t available;
    if (const uint8_t* payload = Payload(index, available))
        return static_cast<int16_t>(LoadPayloadBits(payload, available, 2, bigEndian));
    // The text is cut to 16 bits, so "65535" gives -1 here and 65535 again through GetUShort.
    const char* token = Token(index);
    return token ? static_cast<int16_t>(ZevAsciiToInt64(token)) : 0;
}

uint16_t ZevField::GetUShort(int index, bool bigEndian) const { return static_cast<uint16_t>(GetShort(index, bigEndian)); }

int32_t ZevField::GetInt(int index, bool bigEndian) const
{
    uint32_t available;
    // Takes the first four payload bytes whatever the type code says: a double yields half of its
    // bit pattern, not its rounded value.
    if (const uint8_t* payload = Payload(index, available))
        return static_cast<int32_t>(LoadPayloadBits(payload, available, 4, bigEndian));
    const char* token = Token(index);
    return token ? ZevAsciiToInt32(token) : 0;
}

uint32_t ZevField::GetUInt(int index, bool bigEndian) const { return static_cast<uint32_t>(GetInt(index, bigEndian)); }

int64_t ZevField::GetInt64(int index, bool bigEndian) const
{
    uint32_t available;
    if (const uint8_t* payload = Payload(index, available))
        return static_cast<int64_t>(LoadPayloadBits(payload, available, 8, bigEndian));
    const char* token = Token(index);
    return token ? ZevAsciiToInt64(token) : 0;
}

uint64_t ZevField::GetUInt64(int index, bool bigEndian) const
{
    uint32_t available;
    if (const uint8_t* payload = Payload(index, available))
        return LoadPayloadBits(payload, available, 8, bigEndian);
    const char* token = Token(index);
    return token ? ZevAsciiToUInt64(token) : 0;
}

namespace {

float BitsToFloat(uint32_t bits)
{
    float value;
    // Copying the bytes is the defined way to reinterpret them; a pointer cast would break the
    // aliasing rules.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double BitsToDouble(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

float ZevField::GetFloat(int index, bool bigEndian) const
{
    uint32_t available;
    if (const uint8_t* payload = Payload(index, available)) {
        // The code byte comes just before the payload in either form.
        const char type = static_cast<char>(payload[-1]);
        // Unlike the integer getters, this one obeys the type code: floats and doubles convert
        // into each other, and a value with an integer code gives 0.
        if (type == 'F')
            return ZevTinyFloatToZero(BitsToFloat(static_cast<uint32_t>(LoadPayloadBits(payload, available, 4, bigEndian))));
        if (type == 'D')
            return ZevTinyFloatToZero(static_cast<float>(BitsToDouble(LoadPayloadBits(payload, available, 8, bigEndian))));
        return 0.0f;
    }
    const char* token = Token(index);
    return token ? ZevAsciiToFloat(token) : 0.0f;
}

double ZevField::GetDouble(int index, bool bigEndian) const
{
    uint32_t available;
    if (const uint8_t* payload = Payload(index, available)) {
        // The code byte comes just before the payload in either form.
        const char type = static_cast<char>(payload[-1]);
        if (type == 'D')
            return ZevTinyDoubleToZero(BitsToDouble(LoadPayloadBits(payload, available, 8, bigEndian)));
        // The tiny limit used is that of a double, so a denormal float such as 2^-140 survives
        // here although GetFloat turns it into 0.
        if (type == 'F')
            return ZevTinyDoubleToZero(BitsToFloat(static_cast<uint32_t>(LoadPayloadBits(payload, available, 4, bigEndian))));
        return 0.0;
    }
    const char* token = Token(index);
    return token ? ZevAsciiToDouble(token) : 0.0;
}

namespace {

// Values first to first + count - 1 of a field into out: those of a value
// list in memory through whole(type code, payload, bytes left, value),
// without the per-value dispatch, where it takes them; the rest (and every
// value of another list) through single(index).
template <typename T, typename Whole, typename Single>
void ReadValueRun(const ZevFieldValues& values, bool inMemory, int first, int count, T* out, Whole whole,
                  Single single)
{
    // Subtracting from values.count avoids the overflow that first + count could have. A range
    // that leaves the list goes through single for each index, which gives the getter's default
    // for those outside.
    if (inMemory && first >= 0 && count <= values.count - first) {
        for (int i = 0; i < count; ++i) {
            const uint32_t offset = static_cast<uint32_t>(values.offsets[first + i]);
            const uint8_t* payload = values.data + offset;
            if (!whole(static_cast<char>(payload[-1]), payload, values.length - offset, out[i]))
                out[i] = single(first + i);
        }
        return;
    }
    for (int i = 0; i < count; ++i)
        out[i] = single(first + i);
}

} // namespace

void ZevField::GetDoubles(int first, int count, bool bigEndian, double* out) const
{
    // The offsets and data describe only a list in memory, so a streamed form must not take the
    // short path.
    ReadValueRun(
        mValues, mValues.data && !mValues.streamed && !mValues.streamedArray, first, count, out,
        [bigEndian](char type, const uint8_t* payload, uint32_t available, double& value) {
            // A float or a cut double is passed on to GetDouble, which converts or zero-fills it.
            if (type != 'D' || available < 8)
                return false;
            value = ZevTinyDoubleToZero(BitsToDouble(zevformat::LoadU64(payload, bigEndian)));
            return true;
        },
        [this, bigEndian](int index) { return GetDouble(index, bigEndian); });
}

void ZevField::GetInts(int first, int count, bool bigEndian, int32_t* out) const
{
    ReadValueRun(
        mValues, mValues.data && !mValues.streamed && !mValues.streamedArray, first, count, out,
        [bigEndian](char, const uint8_t* payload, uint32_t available, int32_t& value) {
            // GetInt ignores the type code too, so both paths give the same number.
            if (available < 4)
                return false;
            value = static_cast<int32_t>(zevformat::LoadU32(payload, bigEndian));
            return true;
        },
        [this, bigEndian](int index) { return GetInt(index, bigEndian); });
}

void* ZevField::NewScratch(size_t size)
{
    if (size == 0)
        size = 1;
    // A field's strings are read one after another: the block of the last
    // read serves the next when it is large enough.
    if (mValues.scratch && mValues.scratchSize >= size)
        return mValues.scratch;
    // The old contents are not carried over, so the block is freed before the larger one is
    // requested. Pointers handed out by an earlier read are dead from here.
    ZevFree(mValues.scratch);
    mValues.scratch = ZevTryMalloc(size);
    mValues.scratchSize = mValues.scratch ? size : 0;
    return mValues.scratch;
}

char* ZevField::TextScratch(size_t size)
{
    // Text that fits goes into the field's own buffer and is overwritten by the next short string,
    // so a caller who needs two strings at once has to copy the first.
    if (size <= sizeof(mValues.shortText))
        return mValues.shortText;
    return static_cast<char*>(NewScratch(size));
}

const char* ZevField::GetString(int index, bool bigEndian)
{
    uint32_t available;
    const uint8_t* payload = Payload(index, available);
    if (!payload) {
        const char* token = Token(index);
        return token ? token : "";
    }
    // The type code stands just before the payload.
    if (payload[-1] != 'S' || available < 4)
        return "";
    // Held in 64 bits so that n + 4 cannot wrap when the length word is close to its maximum.
    uint64_t n = zevformat::LoadU32(payload, bigEndian);
    if (n == 0)
        return "";
    // An overlong length is cut to the bytes there are: 10 announced with 9 available leaves 5
    // characters after the length word.
    if (n + 4 > available)
        n = available - 4;
    const auto* text = reinterpret_cast<const char*>(payload + 4);
    const void* zero = std::memchr(text, 0, static_cast<size_t>(n));
    if (zero) {
        const size_t nameLength = static_cast<size_t>(static_cast<const char*>(zero) - text);
        // The first test keeps the look past the zero inside the string, for a zero may be its
        // last byte.
        if (nameLength + 1 < n && static_cast<uint8_t>(text[nameLength + 1]) == 1) {
            // Name 00 01 Class reads as Class::Name.
            const char* className = text + nameLength + 2;
            const size_t classLength = static_cast<size_t>(n) - nameLength - 2;
            // "Cube" 00 01 "Model" has n = 11: nameLength is 4, classLength 11 - 4 - 2 = 5, and
            // the 12 bytes hold "Model::Cube" with its final zero.
            char* out = TextScratch(classLength + 2 + nameLength + 1);
            if (!out)
                return "";
            std::memcpy(out, className, classLength);
            std::memcpy(out + classLength, "::", 2);
            std::memcpy(out + classLength + 2, text, nameLength);
            out[classLength + 2 + nameLength] = 0;
            // A class part holding its own zero ends there.
            return out;
        }
        // With no 01 after it, the first zero simply ends the string.
        n = nameLength;
    }
    char* out = TextScratch(static_cast<size_t>(n) + 1);
    if (!out)
        return "";
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = 0;
    return out;
}

const uint8_t* ZevField::GetRawData(int index, bool bigEndian, int& size)
{
    size = 0;
    // Raw bytes of an array value are handed out where they lie.
    if (mValues.streamedArray && !LoadStreamedArray(bigEndian))
        return nullptr;
    uint32_t available;
    if (const uint8_t* payload = Payload(index, available)) {
        if (available < 4)
            return nullptr;
        const uint32_t n = zevformat::LoadU32(payload, bigEndian);
        // A length that does not fit is refused here, where GetString would cut it. The last limit
        // keeps the size within an int.
        if (n == 0 || n > available - 4 || n > 2147483647u)
            return nullptr;
        size = static_cast<int>(n);
        return payload + 4;
    }
    const char* token = Token(index);
    if (!token)
        return nullptr;
    const size_t length = std::strlen(token);
    if (length == 0 || length > 2147483647u)
        return nullptr;
    // Base64 turns 4 characters into at most 3 bytes, so a block as long as the text is large
    // enough.
    auto* out = static_cast<uint8_t*>(NewScratch(length));
    if (!out)
        return nullptr;
    const int decoded = ZevBase64::Decode(token, static_cast<int>(length), out, static_cast<int>(length));
    if (decoded <= 0)
        return nullptr;
    size = decoded;
    return out;
}

// ---- arrays

bool ZevField::GetArray(int index, bool bigEndian, ZevFieldList* list, int elementSize, AsciiElementConverter convert,
                        int& count, const void*& data, ZevArrayRoom* room)
{
    // The results are reset first, so a false return leaves no count, pointer or damage flag from
    // an earlier array. An announced count of -1 means that no disagreement was found.
    count = 0;
    data = nullptr;
    mArrayDamaged = false;
    mArrayAnnounced = -1;
    mArrayRecounted = false;
    if (mValues.streamedArray && !LoadStreamedArray(bigEndian))
        return false;
    // The list lends its inflater for deflated arrays; without a list GetBinaryArray makes one for
    // the call.
    if (IsBinary())
        return GetBinaryArray(index, bigEndian, elementSize, list ? list->GetArrayStreams() : nullptr, count, data,
                              room);
    return GetAsciiArray(index, list, elementSize, convert, count, data, room);
}

namespace {

// What deflate can shrink its input to at best is about 1/1032.
constexpr uint64_t kMaxInflateRatio = 1032;

void SwapElements(void* data, int64_t count, int elementSize)
{
    auto* bytes = static_cast<uint8_t*>(data);
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* element = bytes + i * elementSize;
        // Swaps from both ends towards the middle: 1 2 3 4 becomes 4 3 2 1 after two swaps, and an
        // odd middle byte stays.
        for (int a = 0, b = elementSize - 1; a < b; ++a, --b) {
            const uint8_t keep = element[a];
            element[a] = element[b];
            element[b] = keep;
        }
    }
}

} // namespace

bool ZevField::GetBinaryArray(int index, bool bigEndian, int elementSize, CompressedArrayStream* arrays, int& count,
                              const void*& data, ZevArrayRoom* room)
{
    uint32_t available;
    const uint8_t* payload = Payload(index, available);
    if (!payload || available < 12)
        return false;
    // The header holds the element count at byte 0, the encoding at byte 4 and the stored length
    // at byte 8.
    uint32_t elements = zevformat::LoadU32(payload, bigEndian);
    const uint8_t encoding = payload[4];
    const uint32_t stored = zevformat::LoadU32(payload + 8, bigEndian);
    // A header that announces nothing and stores nothing is an empty array, so it returns before
    // the damage flag is set.
    if (encoding < 2 && elements == 0 && stored == 0)
        return false;
    // From here on the value contradicts itself: an encoding other than
    // raw (0) or deflated (1) included, whose elements no reader can take.
    mArrayDamaged = true;
    if (encoding >= 2 || stored > available - 12 || elements > static_cast<uint64_t>(zevformat::kMaxArrayElements))
        return false;
    // With a count of 0, 24 stored bytes and elements of 8 bytes, 3 elements are read. A remainder
    // in the division means that the bytes do not fit the element type.
    if (elements == 0 && encoding == 0 && stored % static_cast<uint32_t>(elementSize) == 0 &&
        stored / static_cast<uint32_t>(elementSize) <= static_cast<uint32_t>(zevformat::kMaxArrayElements)) {
        // A count of 0 over raw elements that are there (its value list's
        // length vouches for the bytes): those are read and the reader is
        // told. Any other count that disagrees with the bytes stays damage.
        mArrayAnnounced = 0;
        mArrayRecounted = true;
        elements = stored / static_cast<uint32_t>(elementSize);
    }
    if (elements == 0)
        return false;
    // Multiplied in 64 bits, so the comparisons below see the true size and not a wrapped one.
    const uint64_t bytes = static_cast<uint64_t>(elements) * static_cast<uint64_t>(elementSize);
    const uint8_t* source = payload + 12;
    void* out = nullptr;
    if (encoding == 0) {
        if (bytes != stored)
            return false;
        // Cleared before the allocation, since running out of memory says nothing about the value.
        mArrayDamaged = false;
        // Bytes already in the file's order and aligned are handed out
        // where they lie: they stay as long as the block does, and a
        // copy would touch as much new memory again.
        if ((!bigEndian || elementSize == 1) && (reinterpret_cast<uintptr_t>(source) & 15) == 0) {
            count = static_cast<int>(elements);
            data = source;
            return true;
        }
        out = ArrayScratch(static_cast<size_t>(bytes), room);
        if (!out)
            return false;
        std::memcpy(out, source, static_cast<size_t>(bytes));
    } else {
        // A claimed size beyond what the stored bytes can inflate to is
        // refused before anything is allocated.
        if (stored == 0 || bytes > static_cast<uint64_t>(stored) * kMaxInflateRatio + 64)
            return false;
        mArrayDamaged = false;
        out = ArrayScratch(static_cast<size_t>(bytes), room);
        if (!out)
            return false;
        // The whole stream, and exactly the announced elements, inflated
        // where they are kept.
        CompressedArrayStream own;
        CompressedArrayStream& inflater = arrays ? *arrays : own;
        if (!inflater.InflateExactly(out, static_cast<int64_t>(bytes), source, stored)) {
            mArrayDamaged = true;
            return false;
        }
    }
    // Only a copy or inflated output arrives here, so the swap does not alter the value block.
    if (bigEndian && elementSize > 1)
        SwapElements(out, elements, elementSize);
    count = static_cast<int>(elements);
    data = out;
    return true;
}

bool ZevField::GetAsciiArray(int index, ZevFieldList* list, int elementSize, AsciiElementConverter convert, int& count,
                             const void*& data, ZevArrayRoom* room)
{
    const char* token = Token(index);
    if (!token || !list || !convert || token[0] != '*' || mValues.childOffset <= 0)
        return false;
    const int64_t announced = ZevAsciiToInt64(token + 1);
    // The text form keeps its elements in a nested list at childOffset, which is parsed from the
    // list's own stream on each call.
    ZevFieldList elements(list->GetStream(), mValues.childOffset, false, false, 0);
    if (!elements.Parse())
        return false;
    // An empty nested list under a positive count is recorded as a disagreement, then refused by
    // the next test.
    if (elements.GetGroupCount() == 0 && announced > 0) {
        mArrayAnnounced = announced;
        mArrayRecounted = true;
    }
    if (elements.GetGroupCount() != 1)
        return false;
    ZevFieldGroup* group = elements.GetGroupAt(0);
    if (!group || group->GetCount() != 1)
        return false;
    ZevField* field = group->GetFieldAt(0);
    if (!field)
        return false;
    // The "a:" list is the array; "*N" only repeats its length. A list
    // that holds another number of values is read as it stands, and the
    // reader is told (it says so).
    const int64_t held = field->GetValueCount();
    if (held != announced) {
        mArrayAnnounced = announced;
        mArrayRecounted = true;
    }
    if (held <= 0 || held > zevformat::kMaxArrayElements)
        return false;
    auto* out = static_cast<uint8_t*>(ArrayScratch(static_cast<size_t>(held) * static_cast<size_t>(elementSize), room));
    if (!out)
        return false;
    // The elements must be converted into memory of their own, because the nested list and its
    // tokens go away when this method returns.
    for (int64_t i = 0; i < held; ++i)
        convert(field->Token(static_cast<int>(i)), out + i * elementSize);
    count = static_cast<int>(held);
    data = out;
    return true;
}

// ---- ZevArrayRoom

void* ZevArrayRoom::Reserve(size_t bytes)
{
    // An empty request still gets a block, so a null result can only mean that memory ran out.
    if (bytes == 0)
        bytes = 1;
    if (mData && mSize >= bytes)
        return mData;
    // Doubling: arrays of growing sizes cost a few blocks, not one each.
    const size_t size = bytes > mSize * 2 ? bytes : mSize * 2;
    // Released before the new block is requested, so the old contents are lost and the two blocks
    // do not exist side by side. After a failure the room is empty and can be used again.
    Release();
    mData = ZevTryMalloc(size);
    mSize = mData ? size : 0;
    return mData;
}

void ZevArrayRoom::Release()
{
    ZevFree(mData);
    mData = nullptr;
    mSize = 0;
}

// ---- ZevFieldGroup

void* ZevFieldGroup::operator new(size_t size) { return ZevMalloc(size); }
void ZevFieldGroup::operator delete(void* block) { ZevFree(block); }

bool ZevFieldGroup::Reserve(int count)
{
    if (count <= mCapacity)
        return true;
    int capacity = mCapacity * 2;
    if (capacity < count)
        capacity = count;
    auto* grown = static_cast<ZevField**>(ZevTryMalloc(sizeof(ZevField*) * static_cast<size_t>(capacity)));
    if (!grown)
        return false;
    // Only the pointers move. The old array is given up after the new one exists, so a failed
    // growth leaves the group unchanged.
    std::memcpy(grown, mFields, sizeof(ZevField*) * static_cast<size_t>(mCount));
    if (mFields != mInline)
        ZevFree(mFields);
    mFields = grown;
    mCapacity = capacity;
    return true;
}

int ZevFieldGroup::Append(ZevField* field)
{
    // On -1 the field was not taken and still belongs to the caller.
    if (mCount >= mCapacity && !Reserve(mCount + 1))
        return -1;
    mFields[mCount] = field;
    mLastAdded = mCount++;
    return mLastAdded;
}

int ZevFieldGroup::AddField()
{
    // One flag tells for the whole group whether its fields are pooled, so the two kinds may not
    // mix; an empty group accepts either.
    if (mPooled && mCount > 0)
        return -1;
    ZevField* field = new ZevField();
    if (!field)
        return -1;
    const int index = Append(field);
    // The group did not take the field, so it is deleted here.
    if (index < 0)
        delete field;
    return index;
}

int ZevFieldGroup::AddPooledField(ZevField* field)
{
    if (!field || (!mPooled && mCount > 0))
        return -1;
    mPooled = true;
    return Append(field);
}

void ZevFieldGroup::Rewind()
{
    mLastAdded = 0;
    mReadCursor = 0;
}

bool ZevFieldGroup::TakeFieldsFrom(ZevFieldGroup& other)
{
    // Both checks come before any change, so a false return leaves the two groups as they were.
    if (other.mCount > 0 && mCount > 0 && other.mPooled != mPooled)
        return false;
    if (!Reserve(mCount + other.mCount))
        return false;
    // The pointers are appended in order: 3 fields taken into a group of 2 give a count of 5, with
    // 4 as the last added.
    std::memcpy(mFields + mCount, other.mFields, sizeof(ZevField*) * static_cast<size_t>(other.mCount));
    mCount += other.mCount;
    if (other.mCount > 0)
        mPooled = other.mPooled;
    mLastAdded = mCount - 1;
    // Emptied so that each field belongs to one group only; the other group keeps its array and
    // can be filled again.
    other.mCount = 0;
    other.mLastAdded = -1;
    other.mReadCursor = 0;
    return true;
}

// Frees the array of pointers alone; the fields they point at are not touched.
void ZevFieldGroup::FreeFields(ZevField** fields) { ZevFree(fields); }
