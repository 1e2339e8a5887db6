/*
 * Lists a field file as text by walking it with the reader's ordinary read calls. ZevDumpFieldFile
 * opens the file at one record width or the other, writes the header lines, then opens the
 * sections in turn and hands each to ZevDumpFields. That function walks the fields with its own
 * stack of positions and prints values through AppendValue, which picks the read call by type
 * code. The reader keeps a current block and field of its own, so the stack must stay in step with
 * it: what was begun is ended in reverse order.
 */
#include "scene/io/zevfile/zev_field_dump.h"

#include "scene/core/zev_array.h"
#include "scene/core/zev_path.h"
#include "scene/io/zevfile/zev_file_format.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// At most this many elements of an array are listed.
constexpr int kListedElements = 8;

// The attribute lets the compiler check literal formats against their arguments, the format being
// parameter 2 and the values starting at 3. The format AppendNextArray passes on is a variable and
// escapes that check.
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void AppendFormat(std::string& out, const char* format, ...)
{
    // One call adds at most 511 characters; vsnprintf cuts the rest. Field names and string values
    // do not pass through here whole.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    out += text;
}

// False only for a readable file that starts with neither the binary mark
// nor a ZEV banner line: a file of another kind, not a damaged ZEV file.
bool StartsAsFieldFile(const char* path)
{
    // A folder with the file's name and the extension .fbd decides the answer before the file
    // itself is looked at.
    if (ZevPathUtils::FolderExists(ZevPathUtils::ChangeExtension(path, ".fbd").Buffer()))
        return true;
    std::FILE* file = std::fopen(path, "rb");
    // A file that cannot be read says nothing about its kind, so the caller keeps the reader's own
    // error text.
    if (!file)
        return true;
    // One byte more than is read, all zero at first, so the text is terminated even after a full
    // 64-byte read.
    char start[65] = {};
    const size_t got = std::fread(start, 1, 64, file);
    std::fclose(file);
    if (got >= static_cast<size_t>(zevformat::kMagicLength) &&
        (std::memcmp(start, zevformat::kBinaryMagic, zevformat::kMagicLength) == 0 ||
         std::memcmp(start, zevformat::kOtherBinaryMagic, zevformat::kMagicLength) == 0))
        return true;
    // Leaves only the first line for the banner test. Without a line break strcspn stops at the
    // terminator, at index 64 at most, still inside the array.
    start[std::strcspn(start, "\r\n")] = '\0';
    return zevformat::VersionFromBanner(start) >= 0;
}

// Deeper levels share the last indent, so a hostile file's listing stays
// linear in its size.
constexpr int kMaxIndentLevels = 64;

void AppendIndent(std::string& out, int depth)
{
    out.append(2 * static_cast<size_t>(depth < kMaxIndentLevels ? depth : kMaxIndentLevels), ' ');
}

// The next value as an array of T, its first elements printed with format.
template <typename T>
void AppendNextArray(std::string& out, const T* (ZevStreamFieldFile::*read)(int&), ZevStreamFieldFile& file,
                     const char* format)
{
    // The read call steps past the value and sets count. Ten elements 1 to 10 come out as "*10
    // [1,2,3,4,5,6,7,8,...]", none as "*0 []".
    int count = 0;
    const T* data = (file.*read)(count);
    AppendFormat(out, "*%d [", count);
    for (int i = 0; i < count && i < kListedElements; ++i) {
        if (i > 0)
            out += ",";
        // Variadic arguments are not converted to fit the format, so each branch casts to what it
        // expects: int for %d, double for %g, long long for %lld. Floating types are tested before
        // the size, since a double also has 8 bytes.
        if constexpr (std::is_same_v<T, bool>)
            // Booleans are listed as stored: a file may hold bytes other than 0 and 1.
            AppendFormat(out, format, static_cast<int>(reinterpret_cast<const uint8_t*>(data)[i]));
        else if constexpr (std::is_floating_point_v<T>)
            AppendFormat(out, format, static_cast<double>(data[i]));
        else if constexpr (sizeof(T) == 8)
            AppendFormat(out, format, static_cast<long long>(data[i]));
        else
            AppendFormat(out, format, static_cast<int>(data[i]));
    }
    if (count > kListedElements)
        out += ",...";
    out += "]";
}

// False when the value was an ASCII array, whose elements fill the
// field's block.
bool AppendValue(ZevStreamFieldFile& file, std::string& out)
{
    const char type = file.FieldReadGetValueType();
    switch (type) {
    case 'C':
        AppendFormat(out, "'%c'", file.FieldReadCharacter());
        break;
    case 'Z':
        AppendFormat(out, "%d", file.FieldReadByte());
        break;
    case 'Y':
        AppendFormat(out, "%d", file.FieldReadShort());
        break;
    case 'I':
        AppendFormat(out, "%d", file.FieldReadInt());
        break;
    case 'L':
        AppendFormat(out, "%lld", static_cast<long long>(file.FieldReadInt64()));
        break;
    // Nine significant digits are enough to restore any float exactly, and the 17 used below any
    // double.
    case 'F':
        AppendFormat(out, "%.9g", file.FieldReadFloat());
        break;
    case 'D':
        AppendFormat(out, "%.17g", file.FieldReadDouble());
        break;
    case 'R': {
        int size = 0;
        file.FieldReadRawData(size);
        AppendFormat(out, "<%d bytes>", size);
        break;
    }
    case 'c':
        AppendNextArray(out, &ZevStreamFieldFile::FieldReadArrayChar, file, "%d");
        break;
    case 'b':
        AppendNextArray(out, &ZevStreamFieldFile::FieldReadArrayBool, file, "%d");
        break;
    case 'h':
        AppendNextArray(out, &ZevStreamFieldFile::FieldReadArrayShort, file, "%d");
        break;
    case 'i':
        AppendNextArray(out, &ZevStreamFieldFile::FieldReadArrayInt, file, "%d");
        break;
    case 'l':
        AppendNextArray(out, &ZevStreamFieldFile::FieldReadArrayInt64, file, "%lld");
        break;
    case 'f':
        AppendNextArray(out, &ZevStreamFieldFile::FieldReadArrayFloat, file, "%.9g");
        break;
    case 'd':
    case 'a':
        // ASCII arrays carry no element type: listed as doubles.
        AppendNextArray(out, &ZevStreamFieldFile::FieldReadArrayDouble, file, "%.17g");
        // A false result keeps ZevDumpFields from opening the block that holds the elements just
        // listed, which would otherwise show up again as nested fields.
        return type != 'a';
    default: {
        const char* text = file.FieldReadString();
        out += "\"";
        // Keeps the value on one line: control bytes become escapes, 0x1b for example \x1b. The
        // unsigned cast matters where char is signed, as UTF-8 bytes would otherwise be negative
        // and count as control bytes. A backslash is copied as it is.
        for (const char* c = text; *c; ++c) {
            if (*c == '\n')
                out += "\\n";
            else if (*c == '\r')
                out += "\\r";
            else if (*c == '"')
                out += "\\\"";
            else if (static_cast<unsigned char>(*c) < 0x20)
                AppendFormat(out, "\\x%02x", static_cast<unsigned char>(*c));
            else
                out += *c;
        }
        out += "\"";
        break;
    }
    }
    return true;
}

} // namespace

void ZevDumpFields(ZevStreamFieldFile& file, std::string& out)
{
    // A stack of {group, instance} per open block: no recursion on the
    // file's nesting.
    struct Position {
        // Group indexes the distinct field names of a block and instance the fields sharing that
        // name, so fields of one name are listed together, whatever their order in the file.
        int group;
        int instance;
    };
    ZevArray<Position> stack;
    stack.Add(Position{0, 0});
    while (!stack.IsEmpty()) {
        Position& top = stack[stack.GetCount() - 1];
        const int depth = stack.GetCount() - 1;
        // The block is used up. The field that opened it was left begun, so both are ended here,
        // inner first, and the brace takes that field's indent, one level up. The bottom entry is
        // the section itself and has nothing to end.
        if (top.group >= file.FieldGetCount()) {
            stack.RemoveLast();
            if (!stack.IsEmpty()) {
                file.FieldReadBlockEnd();
                file.FieldReadEnd();
                AppendIndent(out, depth - 1);
                out += "}\n";
            }
            continue;
        }
        const ZevString name(file.FieldGetName(top.group));
        if (top.instance >= file.FieldGetInstanceCount(name.Buffer())) {
            ++top.group;
            top.instance = 0;
            continue;
        }
        // Nothing was begun, so nothing is ended; the remaining instances of this name are passed
        // over.
        if (!file.FieldReadBeginByIndex(top.group, top.instance)) {
            ++top.group;
            top.instance = 0;
            continue;
        }
        // Advanced before a nested block is pushed, so the walk resumes at the next instance once
        // that block is popped. The reference is not used after the push, which may move the
        // stack's storage.
        ++top.instance;
        AppendIndent(out, depth);
        out += name.Buffer();
        out += ":";
        bool ownBlock = true;
        // A value the reader does not step past (an unknown type) ends the
        // listing of this field.
        for (int remaining = file.FieldReadGetRemainingCount(); remaining > 0;) {
            out += " ";
            // The call stands first so that it still runs, and steps past the value, once ownBlock
            // is false.
            ownBlock = AppendValue(file, out) && ownBlock;
            const int left = file.FieldReadGetRemainingCount();
            // With 3 values remaining, 2 left goes on, while 3 left means no progress and sets 0,
            // which ends the loop.
            remaining = left < remaining ? left : 0;
        }
        // On success the field stays begun until its block is popped; otherwise it is ended below.
        if (ownBlock && file.FieldReadIsBlock() && file.FieldReadBlockBegin()) {
            out += " {\n";
            stack.Add(Position{0, 0});
            continue;
        }
        out += "\n";
        file.FieldReadEnd();
    }
}

bool ZevDumpFieldFile(const char* path, std::string& out)
{
    ZevFileHeaderInfo info;
    ZevStreamFieldFile wide(true);
    wide.SetZev7Mode(true);
    ZevStreamFieldFile narrow(false);
    narrow.SetZev7Mode(true);
    ZevStreamFieldFile* file = &wide;
    // The width that reads section 0 is the file's.
    if (!wide.OpenFile(path, nullptr, false, true, &info)) {
        file = &narrow;
        if (!narrow.OpenFile(path, nullptr, false, true, &info)) {
            if (!StartsAsFieldFile(path)) {
                out = "not a ZEV file (no ZEV header at its start)";
                return false;
            }
            // The second attempt's reason comes first, the first attempt's only if the second
            // recorded no error.
            out = narrow.GetStatus().IsError() ? narrow.GetStatus().GetErrorText() : wide.GetStatus().GetErrorText();
            if (out.empty())
                out = "Unable to open file";
            return false;
        }
    }
    int major = 0, minor = 0, revision = 0;
    ZevStreamFieldFile::SplitVersionNumber(file->GetFileVersion(), major, minor, revision);
    AppendFormat(out, "file: %s\n", path);
    AppendFormat(out, "form: %s%s%s\n", file->IsBinary() ? "binary" : "ASCII",
                 file->IsBinary() ? (file == &wide ? ", 64-bit records" : ", 32-bit records") : "",
                 file->IsEncrypted() ? ", enciphered" : "");
    AppendFormat(out, "version: %d (%d.%d.%d)\n", file->GetFileVersion(), major, minor, revision);
    if (info.mCreationTimeStampPresent)
        AppendFormat(out, "created: %04d-%02d-%02d %02d:%02d:%02d.%03d\n", info.mYear, info.mMonth, info.mDay,
                     info.mHour, info.mMinute, info.mSecond, info.mMillisecond);
    if (!info.mCreator.IsEmpty())
        AppendFormat(out, "creator: %s\n", info.mCreator.Buffer());
    // Closed so that the loop can open section 0 in the same way as the extra ones.
    file->CloseSection();
    const int sections = file->GetExtraSectionCount() + 1;
    for (int section = 0; section < sections; ++section) {
        AppendFormat(out, "section %d: version %d\n", section, file->GetSectionVersion(section));
        if (!file->OpenSection(section)) {
            AppendFormat(out, "  unreadable: %s\n", file->GetStatus().GetErrorText());
            // Clearing the error keeps one unreadable section from affecting those after it; the
            // listing still counts as a success.
            file->GetStatus().Clear();
            continue;
        }
        ZevDumpFields(*file, out);
        file->CloseSection();
    }
    file->Close();
    return true;
}
