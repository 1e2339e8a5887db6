#include "scene/formats/collada/collada_source_data.h"

#include "scene/formats/collada/collada_number_scan.h"
#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_alloc.h"

#include <cstring>
#include <new>

namespace {

int ColladaIntAttribute(const xmlNode* element, const char* name, int fallback)
{
    const ZevString text = ColladaSupport::GetAttribute(element, name);
    int value = fallback;
    if (!text.IsEmpty() && !ColladaSupport::ParseInt(text, value))
        value = fallback;
    return value;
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
    const size_t needed = wanted > 0 ? static_cast<size_t>(2 * wanted - 1) : 0;
    const long long available = (static_cast<long long>(GetLengthUpTo(needed)) + 1) / 2;
    return wanted <= available ? wanted : -1;
}

bool ColladaSupport::ParseDoubleArray(const char* text, ZevArray<double>& values, int wanted)
{
    values.Clear();
    if (wanted < 0)
        return false;
    if (wanted == 0)
        return true;
    if (!text || strnlen(text, static_cast<size_t>(2LL * wanted - 1)) < static_cast<size_t>(2LL * wanted - 1))
        return false;
    if (!values.SetCount(wanted))
        return false;
    const int written = CopyReals(text, values.GetAt(0), wanted, 0, 1, 1, 0, 1, 1, 0.0);
    if (written != wanted) {
        values.Clear();
        return false;
    }
    return true;
}

int ColladaSupport::CopyReals(const char* text, double* out, long long capacity, int first, int taken, int stride,
                              int lead, int per, int width, double fill)
{
    if (!text || !out || stride < 1 || per < 1 || width < lead + per)
        return 0;
    long long position = 0;
    int written = 0;
    int inGroup = 0;
    int inElement = 0;
    const char* cursor = text;
    const char* limit = text + std::strlen(text);
    for (;;) {
        cursor = ColladaNumberScan::SkipSpace(cursor);
        if (!*cursor)
            break;
        double value = 0.0;
        const char* next = cursor;
        const bool parsed = ColladaNumberScan::ScanDoubleBefore(cursor, limit, value, next);
        if (!parsed && next == cursor)
            break;
        cursor = next;
        if (inGroup >= first && inGroup < first + taken) {
            if (inElement == 0) {
                for (int f = 0; f < lead; ++f) {
                    if (position >= capacity)
                        return 0;
                    out[position++] = fill;
                }
            }
            if (position >= capacity)
                return 0;
            out[position++] = value;
            ++written;
            if (++inElement == per) {
                for (int f = lead + per; f < width; ++f) {
                    if (position >= capacity)
                        return 0;
                    out[position++] = fill;
                }
                inElement = 0;
            }
        }
        if (++inGroup == stride)
            inGroup = 0;
    }
    return written;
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
