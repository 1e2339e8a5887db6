// Reads a curve from a field tree built out of the input bytes. Whatever
// the tree holds, the curve that comes out is sound (keys in strictly
// rising time order, every key with an attribute), damage is reported as
// "Corrupted animation data.", and the curve writes and reads back whole.
//
// Input layout: byte 0 holds the flags (bit 0 binary, bit 1 default
// only, bit 2 colour). Then records until the bytes end: a name byte
// (the name table below; 15 closes the open child block), a value-count
// byte (low 3 bits), that many values each led by a type byte (low 4
// bits: the value kinds below; bit 7 opens the field's child block after
// the values) and its payload, little-endian, missing bytes read as 0.
#include "fuzz/support/field_tree_input.h"
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_memory_field_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char* const kNames[] = {"Default",         "KeyVer",           "KeyCount",          "Key",
                              "KeyTime",         "KeyValueFloat",    "KeyValueDouble",    "KeyAttrFlags",
                              "KeyAttrDataFloat", "KeyAttrRefCount", "Pre-Extrapolation", "Post-Extrapolation",
                              "Color",           "Type",             "Repetition"};

template <typename T>
T Bits(uint64_t word)
{
    T value;
    std::memcpy(&value, &word, sizeof(T));
    return value;
}

// A count byte, then that many elements.
template <typename T, typename Write>
void WriteArray(fuzz::LittleEndianBytes& in, Write write)
{
    std::vector<T> values(in.Byte());
    for (T& v : values)
        v = Bits<T>(in.Word(sizeof(T)));
    write(static_cast<int>(values.size()), values.data());
}

void WriteValue(ZevMemoryFieldFile& file, fuzz::LittleEndianBytes& in, int kind)
{
    switch (kind) {
    case 0:
        file.FieldWriteCharacter(static_cast<char>(in.Byte()));
        break;
    case 1:
        file.FieldWriteInt(Bits<int32_t>(in.Word(4)));
        break;
    case 2:
        file.FieldWriteInt64(Bits<int64_t>(in.Word(8)));
        break;
    case 3:
        file.FieldWriteDouble(Bits<double>(in.Word(8)));
        break;
    case 4:
        file.FieldWriteFloat(Bits<float>(in.Word(4)));
        break;
    case 5:
        WriteArray<int64_t>(in, [&](int n, const int64_t* v) { file.FieldWriteArrayInt64(n, v); });
        break;
    case 6:
        WriteArray<float>(in, [&](int n, const float* v) { file.FieldWriteArrayFloat(n, v); });
        break;
    case 7:
        WriteArray<int32_t>(in, [&](int n, const int32_t* v) { file.FieldWriteArrayInt(n, v); });
        break;
    case 8:
        WriteArray<double>(in, [&](int n, const double* v) { file.FieldWriteArrayDouble(n, v); });
        break;
    default:
        // Time as a small step count, so key runs stay plausible.
        file.FieldWriteTime(ZevTime(static_cast<int64_t>(in.Byte()) * 1000));
        break;
    }
}

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckSound(const KFCurve& curve)
{
    Check(curve.IsValid());
    for (int i = 0; i < curve.KeyGetCount(); ++i) {
        Check(curve.KeyGetAttribute(i) != nullptr);
        if (i > 0)
            Check(curve.KeyGetTime(i) > curve.KeyGetTime(i - 1));
    }
}

struct Pools {
    Pools() { KFCurve::InitPools(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Pools pools;
    fuzz::LittleEndianBytes in(data, size);
    const uint8_t flags = in.Byte();
    const bool onlyDefault = (flags & 2) != 0;
    const bool withColor = (flags & 4) != 0;
    ZevMemoryFieldFile file((flags & 1) != 0);
    fuzz::WriteFieldTree(file, in, kNames, 7, 8, [&](uint8_t type) { WriteValue(file, in, type & 15); });
    file.Rewind();

    KFCurve curve;
    if (!curve.Retrieve(&file, onlyDefault, withColor))
        return 0;
    CheckSound(curve);
    const ZevStatus& status = file.GetStatus();
    Check(!status.IsError() ||
          (status.GetCode() == 1 && std::strcmp(status.GetErrorText(), "Corrupted animation data.") == 0));

    // What was read stores and reads back whole.
    ZevMemoryFieldFile again(true);
    curve.Store(&again, false, true, KFCurve::kKeyVersion);
    again.Rewind();
    KFCurve copy;
    Check(copy.Retrieve(&again, false, true));
    Check(!again.GetStatus().IsError());
    Check(copy.KeyGetCount() == curve.KeyGetCount());
    for (int i = 0; i < copy.KeyGetCount(); ++i)
        Check(copy.KeyGetTime(i) == curve.KeyGetTime(i) && copy.KeyGetFlags(i) == curve.KeyGetFlags(i));
    return 0;
}
