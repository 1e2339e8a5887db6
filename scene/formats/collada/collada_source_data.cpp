#include "scene/formats/collada/collada_source_data.h"

#include "scene/formats/collada/collada_number_chunks.h"
#include "scene/formats/collada/collada_number_scan.h"
#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_alloc.h"

#include <cstring>
#include <new>

namespace {

int ColladaIntAttribute(const xmlNode* element, const char* name, int fallback)
{
    return ColladaSupport::IntAttribute(element, name, fallback);
}

// Room for the count kept in front of a string array, aligned for strings.
constexpr size_t kStringArrayHead = alignof(ZevString) > sizeof(long long) ? alignof(ZevString) : sizeof(long long);

} // namespace

ColladaSourceData::ColladaSourceData(const xmlNode* source, ColladaSourceKind kind)
{
    const xmlNode* common = ColladaSupport::FindChildElement(source, "technique_common");
    const xmlNode* accessor = ColladaSupport::FindChildElement(common, "accessor");
    if (accessor) {
        count = ColladaIntAttribute(accessor, "count", count);
        stride = ColladaIntAttribute(accessor, "stride", stride);
        offset = ColladaIntAttribute(accessor, "offset", offset);
    }
    if (kind == ColladaSourceKind::Reals) {
        array = ColladaSupport::FindChildElement(source, "float_array");
    } else {
        array = ColladaSupport::FindChildElement(source, "Name_array");
        if (!array) {
            array = ColladaSupport::FindChildElement(source, "IDREF_array");
            idrefs = array != nullptr;
        }
    }
    if (!common && array)
        count = ColladaIntAttribute(array, "count", count);
    TakeTextOf(array);
}

long long ColladaSourceData::CheckedValueCount() const
{
    if (count < 0 || stride < 1)
        return -1;
    const long long wanted = static_cast<long long>(count) * stride;
    // Each value takes a byte and a separator: 2 x wanted - 1 bytes at least.
    const long long available = (static_cast<long long>(GetLength()) + 1) / 2;
    return wanted <= available ? wanted : -1;
}

bool ColladaSupport::ParseDoubleArray(const char* text, ZevArray<double>& values, int wanted)
{
    // Every value is written before it is read: no zero fill, and the
    // storage stays for the next array.
    values.SetCount(0);
    if (wanted < 0)
        return false;
    if (wanted == 0)
        return true;
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    if (length < static_cast<size_t>(2LL * wanted - 1) || !values.SetCountForOverwrite(wanted))
        return false;
    if (!ParseDoublesInto(text, length, values.GetAt(0), wanted)) {
        values.SetCount(0);
        return false;
    }
    return true;
}

bool ColladaSupport::ParseDoublesInto(const char* text, size_t length, double* out, int wanted)
{
    if (wanted <= 0 || length < static_cast<size_t>(2LL * wanted - 1))
        return wanted == 0;
    return CopyReals(text, length, out, wanted, 0, 1, 1, 0, 1, 1, 0.0) == wanted;
}

namespace {

// Where CopyReals puts each value it reads: the strided copy's state.
struct ColladaRealSpread {
    double* out;
    long long capacity;
    int first, taken, stride, lead, per, width;
    double fill;
    long long position = 0;
    int written = 0;
    int inGroup = 0;
    int inElement = 0;
    long long values = 0;

    // False when the value or its fills would pass capacity.
    bool Put(double value)
    {
        ++values;
        if (inGroup >= first && inGroup < first + taken) {
            if (inElement == 0) {
                for (int f = 0; f < lead; ++f) {
                    if (position >= capacity)
                        return false;
                    out[position++] = fill;
                }
            }
            if (position >= capacity)
                return false;
            out[position++] = value;
            ++written;
            if (++inElement == per) {
                for (int f = lead + per; f < width; ++f) {
                    if (position >= capacity)
                        return false;
                    out[position++] = fill;
                }
                inElement = 0;
            }
        }
        if (++inGroup == stride)
            inGroup = 0;
        return true;
    }

    // Each group's first taken values make one element: the layout whose
    // places follow from a value's index alone.
    bool Plain() const { return first == 0 && lead == 0 && taken == per && taken <= stride; }

    // The state after count values of a plain layout that all fitted.
    void SkipPlain(long long count)
    {
        const long long group = count / stride;
        const int place = static_cast<int>(count % stride);
        values = count;
        inGroup = place;
        inElement = place < taken ? place : 0;
        written = static_cast<int>(group * taken + (place < taken ? place : taken));
        position = group * width + (place < taken ? place : width);
    }
};

// A plain layout's whole-word reals from p on, as Put places them, with
// the state kept in registers; Contiguous when every value has its own
// place, one after another. Returns where it stopped as
// ForEachWholeReal does; full when a value did not fit.
template <bool Contiguous>
const char* ColladaSpreadPlainReals(const char* p, const char* limit, ColladaRealSpread& spread, bool& full)
{
    double* const out = spread.out;
    const long long capacity = spread.capacity;
    const int taken = spread.taken;
    const int stride = spread.stride;
    const int width = spread.width;
    const double fill = spread.fill;
    long long position = spread.position;
    long long values = spread.values;
    int place = static_cast<int>(values % stride);
    const char* stopped = ColladaNumberScan::ForEachWholeReal(p, limit, limit, [&](double value) __attribute__((always_inline)) {
        if (Contiguous || place < taken) {
            if (position >= capacity) {
                full = true;
                return false;
            }
            out[position++] = value;
            if (!Contiguous && place + 1 == taken) {
                for (int f = taken; f < width; ++f) {
                    if (position >= capacity) {
                        full = true;
                        return false;
                    }
                    out[position++] = fill;
                }
            }
        }
        if (!Contiguous && ++place == stride)
            place = 0;
        ++values;
        return true;
    });
    if (!full)
        spread.SkipPlain(values);
    return stopped;
}

// The reals from cursor on into spread, one after another up to the first
// word that is no number; false when the spread ran out of room.
bool ColladaSpreadReals(const char* cursor, const char* limit, ColladaRealSpread& spread)
{
    const bool contiguous = spread.Plain() && spread.taken == spread.stride && spread.width == spread.taken;
    for (;;) {
        bool full = false;
        const char* left = nullptr;
        if (contiguous)
            left = ColladaSpreadPlainReals<true>(cursor, limit, spread, full);
        else if (spread.Plain())
            left = ColladaSpreadPlainReals<false>(cursor, limit, spread, full);
        else
            left = ColladaNumberScan::ForEachWholeReal(cursor, limit, limit, [&](double value) {
                full = !spread.Put(value);
                return !full;
            });
        if (full)
            return false;
        if (!left)
            return true;
        // A word that fails or holds more than its number: one step of the
        // number-by-number reading, then words again after it.
        double value = 0.0;
        const char* next = left;
        const bool parsed = ColladaNumberScan::ScanDoubleBefore(left, limit, value, next);
        if (!parsed && next == left)
            return true;
        if (!spread.Put(value))
            return false;
        cursor = next;
    }
}

// A plain layout's reals from a large text, read in pieces on several
// threads; false when the text is too small to be cut. The values and the
// result are those of the reading in one go; where that reading would stop
// or run out of room, the rest is read in one go from the first piece that
// stopped.
bool ColladaSpreadRealsInPieces(const char* text, const char* limit, ColladaRealSpread& spread, bool& fitted)
{
    using namespace ColladaNumberScan;
    if (limit - text < SplitBytes())
        return false;
    const TextChunks chunks = SplitAtBlanks(text, limit, ChunkThreadsAvailable());
    if (chunks.count < 2)
        return false;
    long long firsts[kMostChunks + 1] = {};
    RunChunks(chunks.count,
              [&](int i) { firsts[i + 1] = CountWords(chunks.bounds[i], chunks.bounds[i + 1], limit); });
    for (int i = 0; i < chunks.count; ++i)
        firsts[i + 1] += firsts[i];
    // Where each piece stopped: the index and first byte of its word.
    struct Stop {
        long long index = -1;
        const char* at = nullptr;
    } stops[kMostChunks];
    RunChunks(chunks.count, [&](int i) {
        // Copies of what every number needs, kept in registers.
        const ColladaRealSpread layout = spread;
        const char* const end = limit;
        long long index = firsts[i];
        long long group = index / layout.stride;
        int place = static_cast<int>(index % layout.stride);
        const char* stoppedAt = ForEachWholeReal(chunks.bounds[i], chunks.bounds[i + 1], end, [&](double value) __attribute__((always_inline)) {
            bool stop = false;
            if (place < layout.taken) {
                const long long at = group * layout.width + place;
                const bool last = place + 1 == layout.taken;
                stop = last ? group * layout.width + layout.width > layout.capacity : at >= layout.capacity;
                if (!stop) {
                    layout.out[at] = value;
                    for (int f = last ? layout.taken : layout.width; f < layout.width; ++f)
                        layout.out[group * layout.width + f] = layout.fill;
                }
            }
            if (stop)
                return false;
            ++index;
            if (++place == layout.stride) {
                place = 0;
                ++group;
            }
            return true;
        });
        if (stoppedAt)
            stops[i] = {index, stoppedAt};
    });
    for (int i = 0; i < chunks.count; ++i) {
        if (stops[i].at) {
            spread.SkipPlain(stops[i].index);
            fitted = ColladaSpreadReals(stops[i].at, limit, spread);
            return true;
        }
    }
    spread.SkipPlain(firsts[chunks.count]);
    fitted = true;
    return true;
}

} // namespace

int ColladaSupport::CopyReals(const char* text, double* out, long long capacity, int first, int taken, int stride,
                              int lead, int per, int width, double fill)
{
    return text ? CopyReals(text, std::strlen(text), out, capacity, first, taken, stride, lead, per, width, fill) : 0;
}

int ColladaSupport::CopyReals(const char* text, size_t length, double* out, long long capacity, int first, int taken,
                              int stride, int lead, int per, int width, double fill)
{
    if (!text || !out || stride < 1 || per < 1 || width < lead + per)
        return 0;
    ColladaRealSpread spread{out, capacity, first, taken, stride, lead, per, width, fill};
    const char* limit = text + length;
    bool fitted = true;
    if (!(spread.Plain() && ColladaSpreadRealsInPieces(text, limit, spread, fitted)))
        fitted = ColladaSpreadReals(text, limit, spread);
    return fitted ? spread.written : 0;
}

ZevString* ColladaSupport::NewStringArray(int count)
{
    if (count < 0)
        return nullptr;
    void* block = ZevMalloc(kStringArrayHead + sizeof(ZevString) * static_cast<size_t>(count));
    if (!block)
        return nullptr;
    *static_cast<long long*>(block) = count;
    ZevString* strings = reinterpret_cast<ZevString*>(static_cast<char*>(block) + kStringArrayHead);
    for (int i = 0; i < count; ++i)
        new (strings + i) ZevString();
    return strings;
}

int ColladaSupport::StringArrayCount(const ZevString* strings)
{
    if (!strings)
        return 0;
    return static_cast<int>(*reinterpret_cast<const long long*>(reinterpret_cast<const char*>(strings) -
                                                                  kStringArrayHead));
}

void ColladaSupport::DeleteStringArray(ZevString* strings)
{
    if (!strings)
        return;
    const int count = StringArrayCount(strings);
    for (int i = 0; i < count; ++i)
        strings[i].~ZevString();
    ZevFree(reinterpret_cast<char*>(strings) - kStringArrayHead);
}
