// Array values of the field file: the binary writer (raw or deflated, byte
// swapped for big-endian files), the ASCII writer, and the typed readers.
#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_array_item_source.h"
#include "scene/io/zevfile/zev_array_runs.h"
#include "scene/io/zevfile/zev_field_file_impl.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_field_values.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// The type code of an array of T, and the conversion of one ASCII element.
template <typename T>
struct ZevArrayTraits {
    // The named types are tested before the sizes because they share them: bool with int8_t, float
    // with int32_t, double with int64_t. Signed and unsigned integers of one size get the same
    // code, so uint32_t and int32_t are both 'i'.
    static constexpr char kCode = std::is_same_v<T, bool>     ? 'b'
                                  : std::is_same_v<T, float>  ? 'f'
                                  : std::is_same_v<T, double> ? 'd'
                                  : sizeof(T) == 1            ? 'c'
                                  : sizeof(T) == 2            ? 'h'
                                  : sizeof(T) == 4            ? 'i'
                                                              : 'l';
    // Passed to the field as a plain function pointer, hence the untyped target, which must have
    // room for one T. A bool is stored as a byte of 0 or 1, so "5" gives 1. uint64_t has its own
    // branch because its upper half does not fit a signed conversion.
    static void FromText(const char* text, void* out)
    {
        if constexpr (std::is_same_v<T, bool>)
            *static_cast<uint8_t*>(out) = ZevAsciiToUInt64(text) != 0 ? 1 : 0;
        else if constexpr (std::is_same_v<T, float>)
            *static_cast<float*>(out) = ZevAsciiToFloat(text);
        else if constexpr (std::is_same_v<T, double>)
            *static_cast<double*>(out) = ZevAsciiToDouble(text);
        else if constexpr (std::is_same_v<T, uint64_t>)
            *static_cast<uint64_t*>(out) = ZevAsciiToUInt64(text);
        else if constexpr (sizeof(T) == 4)
            *static_cast<T*>(out) = static_cast<T>(ZevAsciiToInt32(text));
        else
            *static_cast<T*>(out) = static_cast<T>(ZevAsciiToInt64(text));
    }
};

// One element as the ASCII form writes it; the text's length.
template <typename T>
int FormatArrayElement(T value, char* out)
{
    // to_chars ignores the locale, so the decimal sign is always a point, and it writes int8_t as
    // a number, not as a character. It adds no terminator: callers need the returned length, and
    // out must have room for 40 characters. With 7 digits, 0.1f gives 0.1 and not 0.100000001.
    std::to_chars_result result;
    if constexpr (std::is_same_v<T, float>)
        result = std::to_chars(out, out + 40, static_cast<double>(value), std::chars_format::general, 7);
    else if constexpr (std::is_same_v<T, double>)
        result = std::to_chars(out, out + 40, value, std::chars_format::general, 15);
    else if constexpr (std::is_same_v<T, bool>)
        result = std::to_chars(out, out + 40, static_cast<int>(*reinterpret_cast<const uint8_t*>(&value)));
    else
        result = std::to_chars(out, out + 40, value);
    return static_cast<int>(result.ptr - out);
}

// What the array readers return along with a count of 0: the pointer is never null and has the
// 16-byte alignment of real data. It is shared and constant, so it must be neither written nor
// freed.
alignas(16) const uint8_t kZevEmptyArrayBlock[16] = {};

// Copies count items of Size bytes, stride bytes apart, next to each other.
template <int64_t Size>
void GatherFixedItems(uint8_t* to, const uint8_t* from, int64_t count, int64_t stride)
{
    // With Size known at compile time, the compiler can turn each memcpy into a few moves instead
    // of a call.
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(to + i * Size, from + i * stride, Size);
}

void GatherStridedItems(uint8_t* to, const uint8_t* from, int64_t count, int64_t item, int64_t stride)
{
    // The listed sizes fit common items, such as 12 for three floats or 24 for three doubles. The
    // default gives the same result for any other size, only with a length known at run time.
    switch (item) {
    case 4: GatherFixedItems<4>(to, from, count, stride); return;
    case 8: GatherFixedItems<8>(to, from, count, stride); return;
    case 12: GatherFixedItems<12>(to, from, count, stride); return;
    case 16: GatherFixedItems<16>(to, from, count, stride); return;
    case 24: GatherFixedItems<24>(to, from, count, stride); return;
    default:
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(to + i * item, from + i * stride, static_cast<size_t>(item));
    }
}

// Items gathered a run at a time straight into the write buffer, which
// begins at the run when empty. Without a buffer, or for items larger than
// it, putUnbuffered(first, written) puts some items from first on and
// returns how many.
template <typename GatherRun, typename PutUnbuffered>
uint64_t ZevPutItemRuns(ZevFieldFileImpl& file, int64_t count, int64_t item, GatherRun gatherRun,
                        PutUnbuffered putUnbuffered)
{
    constexpr int64_t kBufferSize = ZevFieldFileImpl::kWriteBufferSize;
    // Counts the bytes handed on, which the caller compares with the announced size. Items are not
    // split across two fills of the buffer: with 100 bytes of room and items of 24, four go in,
    // and the 4 bytes left then cause a flush before the fifth.
    uint64_t written = 0;
    for (int64_t i = 0; i < count;) {
        if (file.mWriteBuffer && kBufferSize - file.mWriteBufferUsed < item && !file.FlushWriteBuffer())
            return written;
        const int64_t room = file.mWriteBuffer ? (kBufferSize - file.mWriteBufferUsed) / item : 0;
        if (room == 0) {
            // Reached without a buffer, or when an item exceeds the whole buffer. In the second
            // case the flush above has already sent the earlier bytes, so the order in the stream
            // holds. The callback must return at least 1, or the loop would not end.
            i += putUnbuffered(i, written);
            continue;
        }
        // Only while the buffer is empty does the stream's own position tell where the next
        // buffered byte belongs.
        if (file.mWriteBufferUsed == 0)
            file.mWriteBufferStart = file.mStream->Tell();
        const int64_t items = count - i < room ? count - i : room;
        gatherRun(file.mWriteBuffer + file.mWriteBufferUsed, i, items);
        file.mWriteBufferUsed += items * item;
        written += static_cast<uint64_t>(items * item);
        i += items;
    }
    return written;
}

} // namespace

// Raw items lying apart in memory, such as 12-byte positions inside 32-byte vertices: item is 12,
// stride 32, and item 5 is read from byte 160. Without usable buffer room each item goes out
// through its own Put, and one that fails adds nothing to the sum.
uint64_t ZevFieldFileImpl::PutStridedItems(const uint8_t* bytes, int64_t count, int64_t item, int64_t stride)
{
    return ZevPutItemRuns(
        *this, count, item,
        [&](uint8_t* to, int64_t first, int64_t items) {
            GatherStridedItems(to, bytes + first * stride, items, item, stride);
        },
        [&](int64_t first, uint64_t& written) -> int64_t {
            written += Put(bytes + first * stride, static_cast<uint64_t>(item)) ? static_cast<uint64_t>(item) : 0;
            return 1;
        });
}

// The source writes its items straight into the write buffer, so no copy of the whole array is
// needed. The staging block serves only when there is no buffer room to gather into.
uint64_t ZevFieldFileImpl::PutGatheredItems(ZevArrayItemSource& items, int64_t count, int64_t item)
{
    alignas(16) uint8_t staging[4096];
    // Whole items per staging block: items of 24 bytes give 170, using 4080 of the 4096 bytes. An
    // item larger than the block gives 0; the callback then reports all the rest as passed, which
    // ends the loop with those bytes absent from the sum.
    const int64_t stagedItems = item <= static_cast<int64_t>(sizeof(staging)) ? sizeof(staging) / item : 0;
    return ZevPutItemRuns(
        *this, count, item, [&](uint8_t* to, int64_t first, int64_t run) { items.Gather(to, first, run); },
        [&](int64_t first, uint64_t& written) -> int64_t {
            // Items too large for the staging block are not gathered.
            if (stagedItems == 0)
                return count - first;
            const int64_t run = count - first < stagedItems ? count - first : stagedItems;
            items.Gather(staging, first, run);
            const uint64_t size = static_cast<uint64_t>(run * item);
            written += Put(staging, size) ? size : 0;
            return run;
        });
}

// Returns the bytes stored, which EndBinaryArray turns into the length word. Packed raw data goes
// out in one Put, strided raw data through PutStridedItems, and with a compressor everything
// passes through its sink.
uint64_t ZevFieldFileImpl::WriteArrayElements(int64_t count, const void* data, int components, int64_t stride,
                                              int elementSize, CompressedArrayStream* arrays,
                                              CompressedArrayStream::Compressor* compressor)
{
    const int64_t item = static_cast<int64_t>(components) * elementSize;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!compressor) {
        if (stride == item)
            return Put(bytes, static_cast<uint64_t>(count * item)) ? static_cast<uint64_t>(count * item) : 0;
        return PutStridedItems(bytes, count, item, stride);
    }
    CompressedArrayStream::StreamSink sink(StreamForWriting());
    // Cleared so that the value reported below comes from these writes and not from an earlier
    // call.
    errno = 0;
    const int64_t fed = arrays->Deflate(compressor, sink, data, count, components, stride, elementSize);
    bool failed = arrays->LastFailed();
    int64_t finished = 0;
    // A compressor that was begun is given back in exactly one way: FinishDeflate, which also
    // writes what it still holds, or AbortDeflate after a failure.
    if (!failed) {
        finished = arrays->FinishDeflate(compressor, sink);
        failed = arrays->LastFailed();
    } else {
        arrays->AbortDeflate(compressor);
    }
    if (failed)
        ReportWriteError(errno, "Error writing compressed array data");
    // Both counts may be negative, and only their size matters here: -300 and 40 make 340. Failure
    // is told by LastFailed, not by the sign.
    return static_cast<uint64_t>((fed < 0 ? -fed : fed) + (finished < 0 ? -finished : finished));
}

uint64_t ZevFieldFileImpl::WriteArrayElementsSwapped(int64_t count, const void* data, int components, int64_t stride,
                                                     int elementSize, CompressedArrayStream* arrays,
                                                     CompressedArrayStream::Compressor* compressor)
{
    constexpr int kStaged = 1024;
    // Room for 1024 elements of the largest size, 8 bytes, so the caller's data is not changed and
    // no memory is allocated.
    uint8_t staging[kStaged * 8];
    const auto* bytes = static_cast<const uint8_t*>(data);
    CompressedArrayStream::StreamSink sink(compressor ? StreamForWriting() : mStream);
    uint64_t written = 0;
    int staged = 0;
    bool failed = false;
    errno = 0;
    // Hands on the staged elements and empties the block. They now lie packed whatever the
    // source's stride was, so Deflate is given one component and a stride of one element.
    auto flush = [&] {
        if (staged == 0)
            return;
        if (compressor) {
            const int64_t fed = arrays->Deflate(compressor, sink, staging, staged, 1, elementSize, elementSize);
            failed = failed || arrays->LastFailed();
            written += static_cast<uint64_t>(fed < 0 ? -fed : fed);
        } else {
            const uint64_t size = static_cast<uint64_t>(staged) * elementSize;
            written += Put(staging, size) ? size : 0;
        }
        staged = 0;
    };
    for (int64_t i = 0; i < count && !failed; ++i) {
        const uint8_t* itemBytes = bytes + i * stride;
        for (int c = 0; c < components; ++c) {
            uint8_t* element = staging + staged * elementSize;
            // Reverses the bytes of one element: 01 02 03 04 becomes 04 03 02 01. Each component
            // is reversed by itself; the order of the components stays.
            for (int b = 0; b < elementSize; ++b)
                element[b] = itemBytes[c * elementSize + elementSize - 1 - b];
            if (++staged == kStaged)
                flush();
        }
    }
    // The last partial block: 2500 elements flush at 1024 and 2048 and leave 452 for here. It must
    // come before FinishDeflate, which ends the deflated data.
    flush();
    if (compressor) {
        int64_t finished = 0;
        if (!failed) {
            finished = arrays->FinishDeflate(compressor, sink);
            failed = arrays->LastFailed();
        } else {
            arrays->AbortDeflate(compressor);
        }
        if (failed)
            ReportWriteError(errno, "Error writing compressed array data");
        written += static_cast<uint64_t>(finished < 0 ? -finished : finished);
    }
    return written;
}

template <typename T>
void ZevFieldFileImpl::WriteArray(int count, const T* data, int components, int stride, char typeCode)
{
    // Refusals come before the first byte, so a refused array leaves the file and the value
    // counter as they were, with the reason in the status.
    if (!CanWrite() || RefuseArray(count, data, components, stride))
        return;
    constexpr int elementSize = static_cast<int>(sizeof(T));
    const int64_t itemSize = static_cast<int64_t>(components) * elementSize;
    // The stride is in bytes, and 0 stands for packed items: three doubles give 24.
    const int64_t strideBytes = stride == 0 ? itemSize : stride;
    const int64_t elements = static_cast<int64_t>(count) * components;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);

    if (!mBinary) {
        char text[16384];
        int used = 0;
        bool ok = true;
        // Collects the pieces in text and sends it on only when the next one does not fit. A
        // failed Put is remembered in ok and reported once, after the last piece.
        auto put = [&](const char* piece, int length) {
            if (used + length > static_cast<int>(sizeof(text))) {
                ok = ok && Put(text, static_cast<uint64_t>(used));
                used = 0;
            }
            std::memcpy(text + used, piece, static_cast<size_t>(length));
            used += length;
        };
        // The counter is 1 while an open field has no value yet, so only later values are preceded
        // by a comma.
        if (mValueCounter > 1)
            put(",", 1);
        char number[64];
        put("*", 1);
        // The header gives elements, not items: two items of three components are written as "*6
        // {". The elements follow on the next line after "a: ", one tab deeper than the closing
        // brace.
        put(number, static_cast<int>(std::to_chars(number, number + 32, elements).ptr - number));
        put(" {\n", 3);
        for (int i = 0; i <= mDepth; ++i)
            put("\t", 1);
        put("a: ", 3);
        int64_t running = mColumn;
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* itemBytes = bytes + i * strideBytes;
            for (int c = 0; c < components; ++c) {
                T value;
                // Copied because a stride in bytes may leave the element at an address not aligned
                // for T.
                std::memcpy(&value, itemBytes + c * elementSize, sizeof(T));
                if (i > 0 || c > 0) {
                    put(",", 1);
                    ++running;
                }
                const int length = FormatArrayElement(value, number);
                put(number, length);
                running += length;
            }
            // Tested after whole items, so an item's components stay on one line and a line may
            // pass 2048 characters. The separator goes before an element, so the line after a
            // break begins with a comma.
            if (running > 2048) {
                put("\n", 1);
                running = 0;
            }
        }
        // Left out when the last item has just ended its line, as a second break would leave an
        // empty one.
        if (running > 0)
            put("\n", 1);
        for (int i = 0; i < mDepth; ++i)
            put("\t", 1);
        put("} ", 2);
        ok = ok && Put(text, static_cast<uint64_t>(used));
        mColumn = 2;
        ++mValueCounter;
        if (!ok)
            ReportWriteError();
        return;
    }

    const int64_t plainBytes = elements * elementSize;
    CompressedArrayStream& arrays = mArrays;
    arrays.SetLevel(mCompressionLevel);
    // A compressor that cannot start leaves the array raw.
    CompressedArrayStream::Compressor* compressor =
        DeflatesArray(data, count, components, elementSize) ? arrays.BeginDeflate() : nullptr;
    // Raw data is stored at its plain size, so its limit can be tested before anything is written.
    // The deflated size is known only at the end, where EndBinaryArray tests it.
    if (!compressor && RefuseArrayBytes(plainBytes))
        return;
    bool ok = true;
    const int64_t headerPosition = BeginBinaryArray(typeCode ? typeCode : ZevArrayTraits<T>::kCode, elements,
                                                    plainBytes, compressor != nullptr, ok);
    uint64_t written = 0;
    // Elements of one byte have no byte order, so they take the direct way in big-endian files
    // too.
    if (!mBigEndian || elementSize == 1)
        written = WriteArrayElements(count, data, components, strideBytes, elementSize, &arrays, compressor);
    else
        written = WriteArrayElementsSwapped(count, data, components, strideBytes, elementSize, &arrays, compressor);
    EndBinaryArray(headerPosition, written, plainBytes, ok);
}

template <typename T>
void ZevFieldFileImpl::WriteGatheredArray(int count, int components, ZevArrayItemSource& items)
{
    if (!CanWrite() || RefuseArray(count, &items, components, 0))
        return;
    constexpr int elementSize = static_cast<int>(sizeof(T));
    const int64_t elements = static_cast<int64_t>(count) * components;
    // Text, swapped and deflated forms go through WriteArray, which needs the items in memory. No
    // data exists yet to judge, hence the null pointer; WriteArray asks again with the gathered
    // items and may still store them raw.
    if (!mBinary || mBigEndian || DeflatesArray(nullptr, count, components, elementSize)) {
        // At least one element is requested, so that a null result means lack of memory and not an
        // empty array.
        auto* whole = static_cast<T*>(ZevMalloc(sizeof(T) * (elements > 0 ? static_cast<size_t>(elements) : 1)));
        if (!whole) {
            mStatus->SetCode(ZevStatus::kInsufficientMemory);
            return;
        }
        items.Gather(whole, 0, count);
        WriteArray(count, whole, components, 0, 0);
        ZevFree(whole);
        return;
    }
    const int64_t plainBytes = elements * elementSize;
    if (RefuseArrayBytes(plainBytes))
        return;
    bool ok = true;
    const int64_t headerPosition = BeginBinaryArray(ZevArrayTraits<T>::kCode, elements, plainBytes, false, ok);
    // The items are put while the arguments are evaluated, after the header and before
    // EndBinaryArray runs.
    EndBinaryArray(headerPosition, PutGatheredItems(items, count, static_cast<int64_t>(components) * elementSize),
                   plainBytes, ok);
}

// The template's body is in this source file, so other sources can link only against the element
// types instantiated here.
template void ZevFieldFileImpl::WriteGatheredArray<int32_t>(int, int, ZevArrayItemSource&);
template void ZevFieldFileImpl::WriteGatheredArray<double>(int, int, ZevArrayItemSource&);

// The first matching reason is recorded and true returned. An empty array may come with a null
// pointer. The element count is computed in 64 bits, since two int factors could overflow before
// being compared with the limit.
bool ZevFieldFileImpl::RefuseArray(int count, const void* data, int components, int stride)
{
    const char* refusal = nullptr;
    if (mValueCounter == 0)
        refusal = "Write field error : Field not opened";
    else if (count < 0)
        refusal = "Write Array Count : negative count";
    else if (count > 0 && !data)
        refusal = "Write Field Error : NULL pointer received";
    else if (!mZev7Mode)
        refusal = "Write field error : Arrays are not supported in ZEV files versions prior to 7.0";
    else if (components < 1)
        refusal = "Write Array Error : Size must be at least one";
    else if (static_cast<int64_t>(count) * components > zevformat::kMaxArrayElements)
        refusal = "Write Array Error : Attempt to write too many entries in the array";
    else if (stride < 0)
        refusal = "Write Array Error : Negative stride";
    if (refusal)
        mStatus->SetCode(ZevStatus::kInvalidParameter, "%s", refusal);
    return refusal != nullptr;
}

bool ZevFieldFileImpl::RefuseArrayBytes(uint64_t storedBytes)
{
    // The array header keeps the stored length in 32 bits in every form.
    if (storedBytes <= UINT32_MAX)
        return false;
    mStatus->SetCode(ZevStatus::kInvalidParameter, "%s",
                     "Write Array Error : Array data of 4 GiB or more cannot be stored");
    return true;
}

bool ZevFieldFileImpl::DeflatesArray(const void* data, int64_t count, int components, int elementSize) const
{
    // The cheap tests come first and the look at the data last; data is null when
    // WriteGatheredArray asks ahead of gathering.
    return mZev7Mode && mCompression && count * components * elementSize >= mCompressionMinimum &&
           CompressedArrayStream::ShouldCompress(data, count, components, elementSize);
}

// Writes the type code and the 12-byte header, and returns the header's position, not the code's,
// so that EndBinaryArray finds the length word at offset 8. Six raw doubles give 'd', then 6, 0
// and 48.
int64_t ZevFieldFileImpl::BeginBinaryArray(char code, int64_t elements, int64_t plainBytes, bool deflated, bool& ok)
{
    ok = Put(&code, 1);
    const int64_t headerPosition = WriteTell();
    // The length word holds the plain size for now. For deflated data it may be cut to its low 32
    // bits here, and the stored length replaces it later.
    uint32_t header[3] = {static_cast<uint32_t>(elements), deflated ? 1u : 0u, static_cast<uint32_t>(plainBytes)};
    if (mBigEndian) {
        header[0] = zevformat::Swap32(header[0]);
        header[2] = zevformat::Swap32(header[2]);
    }
    // The encoding word is written as its bytes: 01 00 00 00 or zeros.
    uint8_t headerBytes[12];
    std::memcpy(headerBytes, header, 4);
    std::memset(headerBytes + 4, 0, 4);
    headerBytes[4] = deflated ? 1 : 0;
    std::memcpy(headerBytes + 8, &header[2], 4);
    ok = ok && Put(headerBytes, 12);
    return headerPosition;
}

void ZevFieldFileImpl::EndBinaryArray(int64_t headerPosition, uint64_t written, int64_t plainBytes, bool ok)
{
    // Deflated data still too long for its length word fails the file.
    if (written > UINT32_MAX) {
        RefuseArrayBytes(written);
        ok = false;
    }
    // Raw data written in full already has the right length, so only deflated or short data is
    // patched. When the length does not fit its word, ok is false and the patch is skipped.
    if (written != static_cast<uint64_t>(plainBytes)) {
        uint32_t length = static_cast<uint32_t>(written);
        if (mBigEndian)
            length = zevformat::Swap32(length);
        ok = ok && PutAt(headerPosition + 8, &length, 4);
    }
    mLevels[mLevel].values += 1;
    // The enclosing record grows by the code, the header and the stored data: six raw doubles add
    // 1 + 12 + 48 = 61 bytes.
    mLevels[mLevel].length += 1 + 12 + static_cast<int64_t>(written);
    ++mValueCounter;
    if (!ok)
        ReportWriteError();
    CheckStreamError();
}

// Turns a damaged array into a file error that names the record and its start. An error already in
// the status is kept, so the first cause is the one shown.
void ZevFieldFileImpl::ReportDamagedArray(const ZevField& field)
{
    // Read as an empty array it would go unnoticed: a mesh without its
    // polygons, imported "successfully".
    if (mStatus->IsError())
        return;
    char name[ZevFieldList::kNameInTextSize];
    ShownArrayName(name, "");
    mStatus->SetCode(ZevStatus::kInvalidFile,
                     "File is corrupted %s: the array of the record \"%s\" at byte %lld does not hold the elements "
                     "its header announces",
                     mGivenName.Buffer(), name, static_cast<long long>(field.GetRecordStart()));
}

// Keeps a note without raising an error, for example "name: *12 announced, 10 held and read". Held
// is 0 when the array could not be read at all.
void ZevFieldFileImpl::NoteRecountedArray(const ZevField& field, int held)
{
    char name[ZevFieldList::kNameInTextSize];
    ShownArrayName(name, "array");
    char text[160];
    std::snprintf(text, sizeof(text), "%s: *%lld announced, %d held and read", name,
                  static_cast<long long>(field.ArrayAnnouncedOtherwise()), held);
    mRecountedArrays.Add(text);
}

// The name is that of the block's current group, or unnamed if there is no block or name. The text
// buffer must hold ZevFieldList::kNameInTextSize characters, as both callers provide.
void ZevFieldFileImpl::ShownArrayName(char* text, const char* unnamed) const
{
    const char* name = mBlock ? mBlock->GetGroupName(mBlock->GetCurrentGroupIndex()) : nullptr;
    if (!name)
        name = unnamed;
    ZevFieldList::NameInText(name, static_cast<int>(std::strlen(name)), text);
}

template <typename T>
const T* ZevFieldFileImpl::ReadArray(int& count, char typeCode, ZevArrayRoom* room)
{
    // Set first, so that each early return gives a matching pair: a count of 0 and the shared
    // empty block.
    count = 0;
    ZevField* field = mCurrentField;
    const T* empty = reinterpret_cast<const T*>(kZevEmptyArrayBlock);
    if (!field || !mBlock)
        return empty;
    const char expected = typeCode ? typeCode : ZevArrayTraits<T>::kCode;
    const char type = field->GetValueType(field->valueCursor);
    // A value of another type is not stepped past, so the caller can still read it with the
    // fitting call. In ASCII files an array of type 'a' suits any T, because its elements are text
    // until FromText converts them.
    if (field->valueCursor >= field->GetValueCount() || (type != expected && !(!mBinary && type == 'a')))
        return empty;
    // From here on the value counts as read, even if its array proves damaged, so the next call
    // goes on with the value after it.
    const int index = field->valueCursor++;
    int elements = 0;
    const void* data = nullptr;
    const bool read = field->GetArray(index, mBigEndian, mBlock, static_cast<int>(sizeof(T)),
                                      &ZevArrayTraits<T>::FromText, elements, data, room);
    // Noted before the result is tested, so a differing count is recorded for failed reads too.
    if (field->ArrayRecounted())
        NoteRecountedArray(*field, read ? elements : 0);
    // Data that is not aligned to 16 bytes is not handed out; the result is then the empty array.
    if (!read || (reinterpret_cast<uintptr_t>(data) & 15) != 0) {
        if (field->ArrayWasDamaged())
            ReportDamagedArray(*field);
        return empty;
    }
    count = elements;
    return static_cast<const T*>(data);
}

template <typename T>
bool ZevFieldFileImpl::ReadArrayRuns(int itemElements, ZevArrayRuns& runs)
{
    ZevField* field = mCurrentField;
    constexpr int elementSize = static_cast<int>(sizeof(T));
    // Runs need a binary file, exactly T's own code and a field that can deliver its array in
    // pieces. If any of these is lacking, the cursor has not moved and ReadArray below takes the
    // value.
    if (field && mBlock && mBinary && field->valueCursor < field->GetValueCount() &&
        field->GetValueType(field->valueCursor) == ZevArrayTraits<T>::kCode &&
        field->CanRunArray(field->valueCursor, elementSize)) {
        const int index = field->valueCursor++;
        if (field->ReadArrayRuns(index, elementSize, itemElements, runs))
            return true;
        if (field->ArrayWasDamaged())
            ReportDamagedArray(*field);
        return false;
    }
    // The array is read whole, with mRunRoom passed as its room, and handed over as a single run.
    // Begin is told the count even when it is 0, while Take is called only if there are elements.
    int count = 0;
    const T* data = ReadArray<T>(count, 0, &mRunRoom);
    return runs.Begin(count) && (count == 0 || runs.Take(data, 0, count));
}

// As with the gathered writer, these lists decide which element types other sources can link
// against; a new type needs its own line here.
template bool ZevFieldFileImpl::ReadArrayRuns<int32_t>(int, ZevArrayRuns&);
template bool ZevFieldFileImpl::ReadArrayRuns<double>(int, ZevArrayRuns&);
template void ZevFieldFileImpl::WriteArray<int8_t>(int, const int8_t*, int, int, char);
template void ZevFieldFileImpl::WriteArray<uint8_t>(int, const uint8_t*, int, int, char);
template void ZevFieldFileImpl::WriteArray<int16_t>(int, const int16_t*, int, int, char);
template void ZevFieldFileImpl::WriteArray<uint16_t>(int, const uint16_t*, int, int, char);
template void ZevFieldFileImpl::WriteArray<int32_t>(int, const int32_t*, int, int, char);
template void ZevFieldFileImpl::WriteArray<uint32_t>(int, const uint32_t*, int, int, char);
template void ZevFieldFileImpl::WriteArray<int64_t>(int, const int64_t*, int, int, char);
template void ZevFieldFileImpl::WriteArray<uint64_t>(int, const uint64_t*, int, int, char);
template void ZevFieldFileImpl::WriteArray<float>(int, const float*, int, int, char);
template void ZevFieldFileImpl::WriteArray<double>(int, const double*, int, int, char);
template void ZevFieldFileImpl::WriteArray<bool>(int, const bool*, int, int, char);
template const int8_t* ZevFieldFileImpl::ReadArray<int8_t>(int&, char, ZevArrayRoom*);
template const uint8_t* ZevFieldFileImpl::ReadArray<uint8_t>(int&, char, ZevArrayRoom*);
template const int16_t* ZevFieldFileImpl::ReadArray<int16_t>(int&, char, ZevArrayRoom*);
template const uint16_t* ZevFieldFileImpl::ReadArray<uint16_t>(int&, char, ZevArrayRoom*);
template const int32_t* ZevFieldFileImpl::ReadArray<int32_t>(int&, char, ZevArrayRoom*);
template const uint32_t* ZevFieldFileImpl::ReadArray<uint32_t>(int&, char, ZevArrayRoom*);
template const int64_t* ZevFieldFileImpl::ReadArray<int64_t>(int&, char, ZevArrayRoom*);
template const uint64_t* ZevFieldFileImpl::ReadArray<uint64_t>(int&, char, ZevArrayRoom*);
template const float* ZevFieldFileImpl::ReadArray<float>(int&, char, ZevArrayRoom*);
template const double* ZevFieldFileImpl::ReadArray<double>(int&, char, ZevArrayRoom*);
template const bool* ZevFieldFileImpl::ReadArray<bool>(int&, char, ZevArrayRoom*);
