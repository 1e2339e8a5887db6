/*
 * Stores each message value as Base64 text in a tree keyed by name, and keeps a separate
 * process-wide table of labels for class names. Writing runs from SetValue through EncodeValue to
 * Store; reading runs from GetValue through FindStored to DecodeValue, where DecodeBlock does the
 * decoding. The class name is an ordinary value under kClassKey, which IsA and the label lookup
 * read back through GetValue. The integer, double and bool getters parse stored text, whereas the
 * static numeric DecodeValue overloads expect the fixed-order binary that EncodeValue makes.
 */
#include "scene/core/zev_message.h"
#include "scene/core/zev_classic_locale.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_base64.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>

namespace {

// Message values are written on one machine and read on the same one, but
// the byte order of numbers is still fixed.
void PutLittleEndian(unsigned char* out, uint64_t value, int size)
{
    // Shifting takes bytes by significance, so the host's own order doesn't matter: 258 in four
    // bytes becomes 2, 1, 0, 0.
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLittleEndian(const unsigned char* in, int size)
{
    uint64_t value = 0;
    // Each byte is widened before the shift, because shifting a plain int by 32 or more is
    // undefined.
    for (int i = 0; i < size; ++i)
        value |= uint64_t{in[i]} << (8 * i);
    return value;
}

// Like atoi, saturating instead of overflowing.
int TextToInt(const char* text)
{
    // Text without leading digits gives 0. Where long is wider than int, "3000000000" parses in
    // full and is clamped to 2147483647 below.
    const long value = strtol_l(text, nullptr, 10, ZevClassicLocale());
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Decodes into a new ZevMalloc block with one extra zero byte after the data.
bool DecodeBlock(const ZevString& stored, char*& bytes, int& size)
{
    // Cleared first, so every failure leaves a null block and size 0, with nothing for the caller
    // to free. On success the caller owns the block, even when size is 0.
    bytes = nullptr;
    size = 0;
    const size_t length = stored.GetLength();
    if (length > static_cast<size_t>(INT_MAX))
        return false;
    // Four characters carry at most three bytes, so 8 characters need room for 6. The allocation
    // adds one byte for the zero written after the data.
    const size_t capacity = length / 4 * 3;
    char* block = static_cast<char*>(ZevMalloc(capacity + 1));
    const int produced = ZevBase64::Decode(stored.Buffer(), static_cast<int>(length), block, static_cast<int>(capacity));
    if (produced < 0) {
        ZevFree(block);
        return false;
    }
    block[produced] = '\0';
    bytes = block;
    size = produced;
    return true;
}

// Works for types of four or eight bytes, here int and double. Extra bytes after the number are
// ignored, and value stays unchanged on failure.
template <typename T>
bool DecodeLittleEndian(const ZevString& stored, T& value)
{
    char* bytes;
    int size;
    if (!DecodeBlock(stored, bytes, size))
        return false;
    const bool ok = size >= static_cast<int>(sizeof(T));
    if (ok) {
        const uint64_t raw = GetLittleEndian(reinterpret_cast<const unsigned char*>(bytes), sizeof(T));
        if constexpr (sizeof(T) == sizeof(uint64_t)) {
            std::memcpy(&value, &raw, sizeof(T));
        } else {
            // Narrowing before the copy keeps the low four bytes on any host; copying straight
            // from raw would take the high half on a big-endian one.
            const auto narrow = static_cast<uint32_t>(raw);
            std::memcpy(&value, &narrow, sizeof(T));
        }
    }
    ZevFree(bytes);
    return ok;
}

}  // namespace

ZevMessage* ZevMessage::Create(const char* className)
{
    // Placement new on ZevMalloc memory is why Destroy calls the destructor by hand and then
    // ZevFree; plain delete would not match this allocation.
    return new (ZevMalloc(sizeof(ZevMessage))) ZevMessage(className);
}

// A null className stores nothing, leaving the message without a class: IsA is then false for
// every name and the label is the default.
ZevMessage::ZevMessage(const char* className) { SetValue(kClassKey, className); }

void ZevMessage::Destroy()
{
    this->~ZevMessage();
    ZevFree(this);
}

ZevString ZevMessage::GetTypeName() const { return ZevString("ZevMessage"); }

bool ZevMessage::SetValue(const char* key, const char* text)
{
    ZevString stored;
    // The order matters: a null key stops the chain before a ZevString is built from it, and a
    // value that fails to encode never reaches the tree.
    return key && EncodeValue(text, stored) && Store(key, stored);
}

bool ZevMessage::SetValue(const char* key, const void* bytes, int size)
{
    ZevString stored;
    return key && EncodeValue(bytes, size, stored) && Store(key, stored);
}

bool ZevMessage::GetValue(const char* key, ZevString& text) const
{
    const ZevString* stored = FindStored(key);
    return stored && DecodeValue(*stored, text);
}

// Parses text, not the output of EncodeValue(int). The four raw bytes of 42 would read as the text
// "*" and give 0, still returning true.
bool ZevMessage::GetValue(const char* key, int& value) const
{
    ZevString text;
    if (!GetValue(key, text))
        return false;
    value = TextToInt(text.Buffer());
    return true;
}

bool ZevMessage::GetValue(const char* key, double& value) const
{
    ZevString text;
    if (!GetValue(key, text))
        return false;
    value = ZevTextToDouble(text.Buffer());
    return true;
}

bool ZevMessage::GetValue(const char* key, bool& value) const
{
    ZevString text;
    if (!GetValue(key, text))
        return false;
    value = text == "true";
    return true;
}

// An absent key leaves bytes and size untouched, while a failed decode sets them to null and 0, so
// check the result before using either.
bool ZevMessage::GetValue(const char* key, char*& bytes, int& size) const
{
    const ZevString* stored = FindStored(key);
    return stored && DecodeValue(*stored, bytes, size);
}

bool ZevMessage::HasValue(const char* key) const { return FindStored(key) != nullptr; }

bool ZevMessage::IsA(const char* name) const
{
    ZevString className;
    if (!name || !GetValue(kClassKey, className))
        return false;
    if (className == name)
        return true;
    const char* piece = className.Buffer();
    while (*piece) {
        const char* end = std::strchr(piece, ':');
        const size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
        // Comparing lengths first prevents prefix matches: for "ZevLogMsg:Error", "Error" matches
        // the second piece but "Err" matches none. A partial path of several pieces doesn't match
        // either, since no piece contains a colon.
        if (length > 0 && std::strlen(name) == length && std::strncmp(piece, name, length) == 0)
            return true;
        if (!end)
            break;
        piece = end + 1;
    }
    return false;
}

bool ZevMessage::EncodeValue(const char* text, ZevString& stored)
{
    if (!text)
        return false;
    // Counts the terminator, so an empty string is stored as one zero byte rather than as an empty
    // block.
    const size_t length = std::strlen(text) + 1;
    return length <= INT_MAX && EncodeValue(text, static_cast<int>(length), stored);
}

bool ZevMessage::EncodeValue(int value, ZevString& stored)
{
    unsigned char bytes[4];
    PutLittleEndian(bytes, static_cast<uint32_t>(value), 4);
    return EncodeValue(bytes, 4, stored);
}

bool ZevMessage::EncodeValue(double value, ZevString& stored)
{
    uint64_t raw;
    std::memcpy(&raw, &value, sizeof(raw));
    unsigned char bytes[8];
    PutLittleEndian(bytes, raw, 8);
    return EncodeValue(bytes, 8, stored);
}

bool ZevMessage::EncodeValue(char value, ZevString& stored) { return EncodeValue(&value, 1, stored); }

bool ZevMessage::EncodeValue(const void* bytes, int size, ZevString& stored)
{
    // Null bytes are accepted with size 0, as an empty value. Rejected input also clears stored,
    // unlike a null text, which leaves it alone.
    if (size < 0 || (!bytes && size != 0)) {
        stored.Clear();
        return false;
    }
    return ZevBase64::EncodeToString(bytes, size, stored) >= 0;
}

bool ZevMessage::DecodeValue(const ZevString& stored, ZevString& text)
{
    char* bytes;
    int size;
    if (!DecodeBlock(stored, bytes, size))
        return false;
    // Up to the stored terminator, never past the decoded bytes.
    text = ZevString(bytes, strnlen(bytes, static_cast<size_t>(size)));
    ZevFree(bytes);
    return true;
}

bool ZevMessage::DecodeValue(const ZevString& stored, int& value) { return DecodeLittleEndian(stored, value); }

bool ZevMessage::DecodeValue(const ZevString& stored, double& value) { return DecodeLittleEndian(stored, value); }

bool ZevMessage::DecodeValue(const ZevString& stored, char& value)
{
    char* bytes;
    int size;
    if (!DecodeBlock(stored, bytes, size))
        return false;
    const bool ok = size >= 1;
    if (ok)
        value = bytes[0];
    ZevFree(bytes);
    return ok;
}

bool ZevMessage::DecodeValue(const ZevString& stored, char*& bytes, int& size)
{
    return DecodeBlock(stored, bytes, size);
}

// The pointer refers to the string inside the tree node, so it belongs to the message and must not
// be freed.
const ZevString* ZevMessage::FindStored(const char* key) const
{
    if (!key)
        return nullptr;
    const auto* node = mValues.Find(ZevString(key));
    return node ? &node->value : nullptr;
}

bool ZevMessage::Store(const char* key, const ZevString& stored) { return mValues.Insert(ZevString(key), stored).inserted; }

namespace {

using LabelTable = ZevRedBlackTree<ZevString, ZevString>;

// The table is built on first use, so labels can be set during static initialization of other
// code.
LabelTable& Labels()
{
    static LabelTable table;
    return table;
}

// Adding and removing both walk this table, so a new row is covered by both.
const char* const kLogLabels[][2] = {
    {"ZevLogMsg", "LOG"},
    {"ZevLogMsg:Debug", "DEBUG"},
    {"ZevLogMsg:Info", "INFO"},
    {"ZevLogMsg:Warning", "WARNING"},
    {"ZevLogMsg:Fatal", "FATAL"},
    {"ZevLogMsg:Error", "ERROR"},
    {"ZevLogMsg:Progress", "PROGRESS"},
    {"ZevLogMsg:BeginOp", "BEGIN-OP"},
    {"ZevLogMsg:EndOp", "END-OP"},
    {"ZevLogMsg:Journal", "JOURNAL"},
};

constexpr const char* kDefaultLabel = "LOG";

}  // namespace

void ZevMessageLabels::SetLabel(const char* className, const char* label)
{
    if (!className)
        return;
    const auto result = Labels().Insert(ZevString(className), ZevString(label));
    // An existing key keeps its node, so the label is replaced there. Text obtained earlier from
    // GetLabel for that class should not be used after this.
    if (!result.inserted)
        result.node->value = label;
}

void ZevMessageLabels::RemoveLabel(const char* className)
{
    if (className)
        Labels().RemoveKey(ZevString(className));
}

const char* ZevMessageLabels::GetLabel(const ZevMessage& message)
{
    ZevString className;
    if (!message.GetValue(ZevMessage::kClassKey, className))
        return kDefaultLabel;
    return GetLabel(className.Buffer());
}

const char* ZevMessageLabels::GetLabel(const char* className)
{
    if (!className)
        return kDefaultLabel;
    // The full name must match, with no fallback to a parent piece: "ZevLogMsg:Error:Disk" doesn't
    // pick up "ERROR" unless it has its own entry.
    const auto* node = Labels().Find(ZevString(className));
    return node ? node->value.Buffer() : kDefaultLabel;
}

void ZevMessageLabels::AddLogLabels()
{
    for (const auto& pair : kLogLabels)
        SetLabel(pair[0], pair[1]);
}

// Removes by class name, whatever the current label, so a replacement set through SetLabel for one
// of these classes goes too.
void ZevMessageLabels::RemoveLogLabels()
{
    for (const auto& pair : kLogLabels)
        RemoveLabel(pair[0]);
}
