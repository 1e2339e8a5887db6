// The writing interface of the field file: binary records with their
// headers fixed up afterwards, or indented ASCII text with line wrapping.
#include "scene/core/zev_base64.h"
#include "scene/core/zev_file.h"
#include "scene/core/zev_path.h"
#include "scene/io/zevfile/zev_field_file_impl.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <charconv>
#include <cstring>
#include <type_traits>

namespace {

// Every name the block reader would not take back as it is: separators,
// blanks, braces (they would open or close a block), quotes, line ends, or
// nothing at all.
bool AsciiNameNeedsQuotes(const char* name, size_t length)
{
    // An empty name still has to show up in the text, so it is written as a pair of quotes before
    // the colon.
    if (length == 0)
        return true;
    for (size_t i = 0; i < length; ++i) {
        // strchr also finds the terminator of its own set, so without the test for 0 a zero byte
        // would count as a separator.
        if (std::strchr("@:;, \t\n\r{}\"", name[i]) && name[i] != 0)
            return true;
    }
    return false;
}

// A quoted name's characters that would end it or its line are written as
// the escapes the reader replaces.
const char* AsciiNameEscape(char c)
{
    switch (c) {
    case '"':
        return "&quot;";
    case '\n':
        return "&lf;";
    case '\r':
        return "&cr;";
    // Null means the character is written as it is, which lets the caller copy the whole stretch
    // between two escapes with one Put.
    default:
        return nullptr;
    }
}

// An embedded file is copied through one buffer of this many bytes, whatever its size. In ASCII
// form it is also the most that one quoted piece holds: 524288 bytes become 699052 base64
// characters.
constexpr int kEmbeddedChunk = 524288;

} // namespace

// Opens a field for the value calls that follow. mValueCounter carries the state between calls: at
// 0 a field may begin, at 1 one is open without values, and a value raises it by one, so 3 stands
// for two values. The usual order is FieldWriteBegin, the values, perhaps a block, then
// FieldWriteEnd.
void ZevStreamFieldFile::FieldWriteBegin(const char* name)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.CanWrite())
        return;
    if (impl.mValueCounter != 0) {
        // The earlier field is left as it was; no new field is begun.
        mStatus->SetCode(ZevStatus::kUnknownError, "Begin Field error: last field not closed");
        return;
    }
    const char* text = name ? name : "";
    size_t length = std::strlen(text);
    if (impl.mBinary) {
        if (text[0] == '"' && length >= 2) {
            ++text;
            length -= 2;
        }
        // The length goes into a single byte, which sets the limit. The test runs before anything
        // is written, and the early return leaves mValueCounter at 0, so a refused name opens no
        // field.
        if (length > 255) {
            mStatus->SetCode(ZevStatus::kInvalidParameter, "Write field error : Field name too long");
            return;
        }
        // A binary header can be completed only when the field's end is known. The field before
        // this one on the same level is therefore fixed up now, before WriteTell gives the start
        // of the new one.
        if (!impl.FixUpLevel(impl.mLevel)) {
            impl.ReportWriteError();
            return;
        }
        const int64_t start = impl.WriteTell();
        // The three header words are written as zeros to hold their place. This record keeps where
        // they start and gathers the number and byte length of the values, which is what the later
        // fix-up works from.
        impl.mLevels[impl.mLevel] = ZevFieldFileImpl::LevelRecord{start, 0, 0, 0};
        const uint8_t nameLength = static_cast<uint8_t>(length);
        const bool ok = impl.PutHeaderWords(0, 0, 0) && impl.Put(&nameLength, 1) && impl.Put(text, length);
        if (!ok)
            impl.ReportWriteError();
    } else {
        bool ok = impl.PutTabs(impl.mDepth);
        // A name given in quotes is written in quotes, as the binary form
        // drops them.
        const bool givenQuoted = length >= 2 && text[0] == '"' && text[length - 1] == '"';
        if (givenQuoted) {
            ++text;
            length -= 2;
        }
        if (givenQuoted || AsciiNameNeedsQuotes(text, length)) {
            ok = ok && impl.Put("\"", 1);
            size_t from = 0;
            // Plain stretches go out in one piece between escapes. For the name a"b the loop
            // writes a and the escape at i = 1 and sets from to 2; the Put after the loop then
            // writes b.
            for (size_t i = 0; i < length; ++i) {
                if (const char* escape = AsciiNameEscape(text[i])) {
                    ok = ok && impl.Put(text + from, i - from) && impl.PutText(escape);
                    from = i + 1;
                }
            }
            ok = ok && impl.Put(text + from, length - from) && impl.Put("\"", 1);
        } else {
            ok = ok && impl.Put(text, length);
        }
        ok = ok && impl.Put(": ", 2);
        impl.mIndent = impl.mDepth * impl.mDepth + 4;
        impl.mColumn = impl.mIndent;
        if (!ok)
            impl.ReportWriteError();
    }
    impl.mValueCounter = 1;
}

// Binary form writes nothing here: the header is completed later, by the FixUpLevel call in the
// next FieldWriteBegin or in FieldWriteBlockEnd. ASCII form needs the line end, and after a block
// this call also ends the line of the closing brace.
void ZevStreamFieldFile::FieldWriteEnd()
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.CanWrite())
        return;
    if (!impl.mBinary && !impl.Put("\n", 1))
        impl.ReportWriteError();
    impl.mValueCounter = 0;
}

void ZevStreamFieldFile::FieldWriteBlockBegin()
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.CanWrite() || !impl.RequireOpenField())
        return;
    const int depth = impl.mBinary ? impl.mLevel : impl.mDepth;
    // The level reached stays below kMaxLevels, and the test comes before the index into mLevels
    // is raised. A refused block writes nothing and leaves the field open.
    if (depth + 1 >= zevformat::kMaxLevels) {
        mStatus->SetCode(ZevStatus::kInvalidParameter, "Write field error : Too many nested blocks");
        return;
    }
    if (impl.mBinary) {
        ++impl.mLevel;
        // An earlier block may have left its last record at this level. It is cleared so that the
        // FixUpLevel call of the first field in the new block does not work on that old record.
        impl.mLevels[impl.mLevel] = ZevFieldFileImpl::LevelRecord{0, 0, 0, 0};
    } else {
        if (!impl.Put(" {\n", 3))
            impl.ReportWriteError();
        ++impl.mDepth;
    }
    // Back to 0, or FieldWriteBegin would refuse the first field inside the block as if the
    // enclosing one had not been closed.
    impl.mValueCounter = 0;
}

void ZevStreamFieldFile::FieldWriteBlockEnd()
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.CanWrite())
        return;
    if (impl.mBinary) {
        // An end without a matching begin is ignored at the outermost level, which keeps mLevel
        // from going below 0.
        if (impl.mLevel == 0)
            return;
        // No further FieldWriteBegin will fix up the block's last field, so it is done here, while
        // mLevel still names the inner level. The null record must come after it, as it closes the
        // list of nested fields.
        const bool ok = impl.FixUpLevel(impl.mLevel) && impl.PutNullRecord();
        --impl.mLevel;
        if (!ok)
            impl.ReportWriteError();
    } else {
        if (impl.mDepth == 0)
            return;
        // Lowered first, so that the brace gets the tabs of the line that opened the block: a
        // field begun at depth 1 has its nested fields at depth 2 and its brace at depth 1 again.
        --impl.mDepth;
        if (!impl.PutTabs(impl.mDepth) || !impl.Put("}", 1))
            impl.ReportWriteError();
    }
    impl.mValueCounter = 0;
}

void ZevStreamFieldFile::WriteComment(const char* text)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.mStream || !impl.mStream->IsOpen()) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return;
    }
    // Comments exist only in the ASCII form, so a binary file drops them without an error. A
    // stream that is not open is reported in both forms, because that test comes first.
    if (impl.mBinary || mStatus->IsError())
        return;
    bool ok = impl.PutTabs(impl.mDepth);
    // Null or empty text gives a line of tabs only, which serves as a blank line between fields.
    if (text && *text)
        ok = ok && impl.Put(";", 1) && impl.PutText(text);
    ok = ok && impl.Put("\n", 1);
    if (!ok)
        impl.ReportWriteError();
}

// ---- scalars

void ZevStreamFieldFile::WriteAsciiNumber(const char* text, int length)
{
    mImpl->PutAsciiValue(text, length, ZevFieldFileImpl::eNumber, length);
}

namespace {

// Integers as decimal text.
template <typename T>
int FormatAsciiInteger(T value, char* out)
{
    // The longest results, such as -9223372036854775808, take 20 characters, so 32 are enough.
    // to_chars adds no terminator, so the returned count is the only mark of the end. Eight-bit
    // types come out as numbers: 65 is written as 65, not as A.
    return static_cast<int>(std::to_chars(out, out + 32, value).ptr - out);
}

} // namespace

void ZevStreamFieldFile::FieldWriteCharacter(char value)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.CanWrite() || !impl.RequireOpenField())
        return;
    if (impl.mBinary) {
        impl.PutBinaryValue('C', &value, 1);
        return;
    }
    // This points at the parameter itself, which has no terminator, so the length has to travel
    // with the pointer.
    const char* text = &value;
    int length = 1;
    if (value == '"') {
        text = "&quot;";
        length = 6;
    } else if (value == '\n') {
        text = "&lf;";
        length = 4;
    } else if (value == '\r') {
        text = "&cr;";
        length = 4;
    }
    impl.PutAsciiValue(text, length, ZevFieldFileImpl::eNumber, length);
}

namespace {

// One scalar: its binary code and payload, or its ASCII text.
template <typename T>
void WriteZevScalar(ZevFieldFileImpl& impl, char code, T value)
{
    if (!impl.CanWrite() || !impl.RequireOpenField())
        return;
    if (impl.mBinary) {
        // The bytes are turned round in the local copy, through an unsigned integer of the same
        // width because a float has no byte swap of its own. One-byte types match no branch and
        // stay as they are.
        if (impl.mBigEndian) {
            if constexpr (sizeof(T) == 2) {
                uint16_t bits;
                std::memcpy(&bits, &value, 2);
                bits = zevformat::Swap16(bits);
                std::memcpy(&value, &bits, 2);
            } else if constexpr (sizeof(T) == 4) {
                uint32_t bits;
                std::memcpy(&bits, &value, 4);
                bits = zevformat::Swap32(bits);
                std::memcpy(&value, &bits, 4);
            } else if constexpr (sizeof(T) == 8) {
                uint64_t bits;
                std::memcpy(&bits, &value, 8);
                bits = zevformat::Swap64(bits);
                std::memcpy(&value, &bits, 8);
            }
        }
        impl.PutBinaryValue(code, &value, static_cast<int>(sizeof(T)));
        return;
    }
    // The largest float has 39 digits before the point; with sign, point and six decimals that
    // makes 47 characters, which fit.
    char text[64];
    int length;
    if constexpr (std::is_same_v<T, float>) {
        // "%f", then trailing zeros and a trailing point dropped.
        length = static_cast<int>(
            std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::fixed, 6).ptr - text);
        if (std::memchr(text, '.', static_cast<size_t>(length))) {
            // Zeros go first and the point after them, so 2.500000 becomes 2.5 and 100.000000
            // becomes 100 with its own zeros kept, as the loop stops at the point. A value such as
            // 0.0000001 rounds to 0.000000 and ends up as 0.
            while (length > 0 && text[length - 1] == '0')
                --length;
            if (length > 0 && text[length - 1] == '.')
                --length;
        }
    } else if constexpr (std::is_same_v<T, double>) {
        // Fifteen significant digits, without trailing zeros: 0.1 stays 0.1 and 1e20 becomes
        // 1e+20. Digits beyond the fifteenth are lost, so the sum of 0.1 and 0.2 is written as
        // 0.3.
        length = static_cast<int>(
            std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 15).ptr - text);
    } else {
        length = FormatAsciiInteger(value, text);
    }
    impl.PutAsciiValue(text, length, ZevFieldFileImpl::eNumber, length);
}

} // namespace

// A bool takes the four-byte integer code in binary form and reads 1 or 0 in ASCII.
void ZevStreamFieldFile::FieldWriteBool(bool value) { WriteZevScalar<int32_t>(*mImpl, 'I', value ? 1 : 0); }
void ZevStreamFieldFile::FieldWriteByte(int8_t value) { WriteZevScalar<int8_t>(*mImpl, 'Z', value); }
void ZevStreamFieldFile::FieldWriteUByte(uint8_t value) { WriteZevScalar<uint8_t>(*mImpl, 'Z', value); }
void ZevStreamFieldFile::FieldWriteShort(int16_t value) { WriteZevScalar<int16_t>(*mImpl, 'Y', value); }
void ZevStreamFieldFile::FieldWriteUShort(uint16_t value) { WriteZevScalar<uint16_t>(*mImpl, 'Y', value); }
void ZevStreamFieldFile::FieldWriteInt(int32_t value) { WriteZevScalar<int32_t>(*mImpl, 'I', value); }
// Signed and unsigned types share a code, which tells only the width. In binary form 4294967295
// gives the same bytes as the int32_t -1; the ASCII text keeps them apart.
void ZevStreamFieldFile::FieldWriteUInt(uint32_t value) { WriteZevScalar<uint32_t>(*mImpl, 'I', value); }
void ZevStreamFieldFile::FieldWriteInt64(int64_t value) { WriteZevScalar<int64_t>(*mImpl, 'L', value); }
void ZevStreamFieldFile::FieldWriteUInt64(uint64_t value) { WriteZevScalar<uint64_t>(*mImpl, 'L', value); }
void ZevStreamFieldFile::FieldWriteFloat(float value) { WriteZevScalar<float>(*mImpl, 'F', value); }
void ZevStreamFieldFile::FieldWriteDouble(double value) { WriteZevScalar<double>(*mImpl, 'D', value); }

void ZevStreamFieldFile::FieldWriteTime(ZevTime time)
{
    // The section's version decides how a time is stored: its 64-bit value from 2001 on, seconds
    // as a double before that. A reader has to choose by the same version.
    if (GetCurrentSectionVersion() >= 2001)
        FieldWriteInt64(time.Get());
    else
        FieldWriteDouble(time.GetSeconds());
}

void ZevStreamFieldFile::WriteStringBytes(const char* text, int64_t length)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.CanWrite() || !impl.RequireOpenField())
        return;
    if (length > 2147483647) {
        mStatus->SetCode(ZevStatus::kInvalidParameter, "Write field error : String too long");
        return;
    }
    if (impl.mBinary) {
        // "Class::Name" is stored as Name 00 01 Class.
        const char* split = static_cast<const char*>(memmem(text, static_cast<size_t>(length), "::", 2));
        uint32_t stored = static_cast<uint32_t>(length);
        uint8_t head[5];
        head[0] = 'S';
        const uint32_t word = impl.mBigEndian ? zevformat::Swap32(stored) : stored;
        std::memcpy(head + 1, &word, 4);
        bool ok = impl.Put(head, 5);
        if (split) {
            // Two bytes replace the two colons, so the announced length holds either way:
            // Model::Cube has 11 bytes and is stored as Cube, 00 01, Model, which is 4 + 2 + 5.
            // Only the first pair of colons splits, so A::B::C gives B::C as the name and A as the
            // class.
            const int64_t classLength = split - text;
            ok = ok && impl.Put(split + 2, static_cast<uint64_t>(length - classLength - 2)) && impl.Put("\0\1", 2) &&
                 impl.Put(text, static_cast<uint64_t>(classLength));
        } else {
            ok = ok && impl.Put(text, static_cast<uint64_t>(length));
        }
        impl.mLevels[impl.mLevel].values += 1;
        // The code byte and the four-byte length word count as well, so an 11-byte string adds 16.
        // The sum must match the bytes put, since it describes the field's values in its header.
        impl.mLevels[impl.mLevel].length += 5 + length;
        ++impl.mValueCounter;
        if (!ok)
            impl.ReportWriteError();
        return;
    }
    // Quoted, with the three escapes.
    const bool first = impl.mValueCounter == 1;
    bool ok = first || impl.Put(", ", 2);
    ok = ok && impl.Put("\"", 1);
    int64_t from = 0;
    for (int64_t i = 0; i < length; ++i) {
        const char* escape = text[i] == '"' ? "&quot;" : text[i] == '\n' ? "&lf;" : text[i] == '\r' ? "&cr;" : nullptr;
        if (!escape)
            continue;
        ok = ok && impl.Put(text + from, static_cast<uint64_t>(i - from)) && impl.PutText(escape);
        from = i + 1;
    }
    ok = ok && impl.Put(text + from, static_cast<uint64_t>(length - from)) && impl.Put("\"", 1);
    ++impl.mValueCounter;
    // The two quotes count, and so does the separator of a later value: a first string of 5
    // characters moves the column from 10 to 17. The line breaks after the value that passed the
    // width, so a string is not split.
    impl.mColumn += length + 2 + (first ? 0 : 2);
    if (impl.mColumn > impl.mLineWidth) {
        ok = ok && impl.Put("\n", 1);
        for (int i = 0; ok && i < impl.mIndent; ++i)
            ok = impl.Put(" ", 1);
        impl.mColumn = impl.mIndent;
    }
    if (!ok)
        impl.ReportWriteError();
}

void ZevStreamFieldFile::FieldWriteString(const char* value)
{
    if (!mImpl->CanWrite())
        return;
    if (!value) {
        mStatus->SetCode(ZevStatus::kInvalidParameter, "Write field error : NULL value");
        return;
    }
    WriteStringBytes(value, static_cast<int64_t>(std::strlen(value)));
}

int64_t ZevStreamFieldFile::GetMaxRawDataSize() const
{
    if (mImpl->mBinary)
        return 2147483647;
    // Base64 turns three bytes into four characters, so 762 bytes make 1016 characters and 2688
    // make 3584, before the quotes.
    return mImpl->mZev7Mode ? 2688 : 762;
}

void ZevStreamFieldFile::FieldWriteRawData(const void* data, int size)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.CanWrite() || !impl.RequireOpenField())
        return;
    if (size < 0 || size > GetMaxRawDataSize()) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Raw data size too large for current file mode");
        return;
    }
    // A null pointer is accepted only together with size 0, which stands for an empty value.
    if (!data && size > 0) {
        mStatus->SetCode(ZevStatus::kInvalidParameter, "Write field error : NULL value");
        return;
    }
    if (impl.mBinary) {
        uint8_t head[5];
        head[0] = 'R';
        const uint32_t word = impl.mBigEndian ? zevformat::Swap32(static_cast<uint32_t>(size)) : static_cast<uint32_t>(size);
        std::memcpy(head + 1, &word, 4);
        const bool ok = impl.Put(head, 5) && impl.Put(data, static_cast<uint64_t>(size));
        impl.mLevels[impl.mLevel].values += 1;
        impl.mLevels[impl.mLevel].length += 5 + size;
        ++impl.mValueCounter;
        if (!ok)
            impl.ReportWriteError();
        return;
    }
    ZevString text;
    ZevBase64::EncodeToString(data, size, text);
    ZevString quoted("\"");
    quoted += text;
    quoted += "\"";
    impl.PutAsciiValue(quoted.Buffer(), static_cast<int64_t>(quoted.GetLength()), ZevFieldFileImpl::eRaw, 0);
}

// ---- arrays

void ZevStreamFieldFile::FieldWriteArrayChar(int count, const int8_t* data, int components, int stride)
{
    // The array calls only pick the element type, through the type of data, and leave the checks
    // and both output forms to WriteArray.
    mImpl->WriteArray(count, data, components, stride, 0);
}
void ZevStreamFieldFile::FieldWriteArrayUChar(int count, const uint8_t* data, int components, int stride)
{
    mImpl->WriteArray(count, data, components, stride, 0);
}
void ZevStreamFieldFile::FieldWriteArrayShort(int count, const int16_t* data, int components, int stride)
{
    mImpl->WriteArray(count, data, components, stride, 0);
}
void ZevStreamFieldFile::FieldWriteArrayUShort(int count, const uint16_t* data, int components, int stride)
{
    mImpl->WriteArray(count, data, components, stride, 0);
}
void ZevStreamFieldFile::FieldWriteArrayInt(int count, const int32_t* data, int components, int stride)
{
    mImpl->WriteArray(count, data, components, stride, 0);
}
void ZevStreamFieldFile::FieldWriteArrayIntGathered(int count, ZevArrayItemSource& items)
{
    // With no data pointer to deduce from, the element type is spelled out. The integer form is
    // fixed at one component for each item.
    mImpl->WriteGatheredArray<int32_t>(count, 1, items);
}
void ZevStreamFieldFile::FieldWriteArrayDoubleGathered(int count, int components, ZevArrayItemSource& items)
{
    mImpl->WriteGatheredArray<double>(count, components, items);
}
void ZevStreamFieldFile::FieldWriteArrayUInt(int count, const uint32_t* data, int components, int stride)
{
    mImpl->WriteArray(count, data, components, stride, 0);
}
void ZevStreamFieldFile::FieldWriteArrayInt64(int count, const int64_t* data, int components, int stride)
{
    mImpl->WriteArray(count, data, components, stride, 0);
}
void ZevStreamFieldFile::FieldWriteArrayUInt64(int count, const uint64_t* data, int components, int stride)
{
    mImpl->WriteArray(count, data, components, stride, 0);
}
void ZevStreamFieldFile::FieldWriteArrayFloat(int count, const float* data, int components, int stride)
{
    mImpl->WriteArray(count, data, components, stride, 0);
}
void ZevStreamFieldFile::FieldWriteArrayDouble(int count, const double* data, int components, int stride)
{
    mImpl->WriteArray(count, data, components, stride, 0);
}
void ZevStreamFieldFile::FieldWriteArrayBool(int count, const bool* data, int components, int stride)
{
    mImpl->WriteArray(count, data, components, stride, 0);
}

// ---- embedded files

bool ZevStreamFieldFile::FieldWriteEmbeddedFile(const char* path, const char* relativePath)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.CanWrite() || !path || ZevPathUtils::FolderExists(path))
        return false;
    ZevFile file;
    const char* opened = path;
    if (!file.Open(path, ZevFile::eRead, true)) {
        if (!relativePath || !file.Open(relativePath, ZevFile::eRead, true))
            return false;
        opened = relativePath;
    }
    (void)opened;
    // The path asked for is the key, even when relativePath was the one opened. A file met again
    // counts as done: nothing is written and the result is true, even with no field open, because
    // that test comes later.
    if (impl.mEmbeddedNames.Find(path))
        return true;
    if (impl.mValueCounter == 0)
        return false;
    const int64_t size = file.GetSize();
    if (size < 0 || size > 2147483647) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Raw data size too large for current file mode");
        return false;
    }
    impl.mEmbeddedNames.Add(path, reinterpret_cast<void*>(1));
    ZevArray<uint8_t> chunk;
    if (!chunk.SetCount(kEmbeddedChunk)) {
        mStatus->SetCode(ZevStatus::kInsufficientMemory);
        return false;
    }
    bool ok = true;
    int64_t copied = 0;
    if (impl.mBinary) {
        uint8_t head[5];
        head[0] = 'R';
        const uint32_t word = impl.mBigEndian ? zevformat::Swap32(static_cast<uint32_t>(size)) : static_cast<uint32_t>(size);
        std::memcpy(head + 1, &word, 4);
        ok = impl.Put(head, 5);
        while (ok && copied < size) {
            const uint64_t got = file.Read(chunk.GetArray(), static_cast<uint64_t>(kEmbeddedChunk));
            if (got == 0)
                break;
            // A file that grew since GetSize is cut at the announced size: with 100 bytes to go,
            // only 100 of the bytes read are written.
            const uint64_t wanted = static_cast<uint64_t>(size - copied) < got ? static_cast<uint64_t>(size - copied) : got;
            ok = impl.Put(chunk.GetArray(), wanted);
            copied += static_cast<int64_t>(wanted);
        }
        // The length was announced: a file that shrank meanwhile fails.
        ok = ok && copied == size;
        impl.mLevels[impl.mLevel].values += 1;
        impl.mLevels[impl.mLevel].length += 5 + size;
        ++impl.mValueCounter;
    } else {
        // The file counts as one value here, however many quoted pieces it takes.
        ++impl.mValueCounter;
        while (ok) {
            const uint64_t got = file.Read(chunk.GetArray(), static_cast<uint64_t>(kEmbeddedChunk));
            if (got == 0)
                break;
            ZevString text;
            ZevBase64::EncodeToString(chunk.GetArray(), static_cast<int>(got), text);
            // A comma and a line break precede each piece, the first one too. Pieces are encoded
            // separately, and as 524288 is not a multiple of 3, they have to be decoded one by one
            // rather than joined first.
            ok = impl.Put(",\n \"", 4) && impl.Put(text.Buffer(), text.GetLength()) && impl.Put("\"", 1);
        }
    }
    if (!ok)
        mStatus->SetCode(ZevStatus::kUnknownError, "Write error");
    return ok;
}
