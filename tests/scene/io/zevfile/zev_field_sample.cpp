/*
 * Fills a sample with known field values, writes it to a field file and rebuilds it from one, so
 * the two can be compared after a round trip. Write sends the fields in a fixed order and Read
 * asks for the same names in that order, so a field added to one has to be added to the other and
 * to operator==. The array fields sit in a block of their own that is handled only on request. A
 * sample made with arrays but read without them compares unequal, because its vectors come back
 * empty.
 */
#include "zev_field_sample.h"

#include <cstring>

// Starts from the values set in the type and adds what has to be computed. With arrays, each typed
// vector gets 600 elements that vary with the index, so an array cut short or moved by one element
// shows up in the comparison.
ZevFieldSample ZevFieldSample::Make(bool withArrays)
{
    ZevFieldSample sample;
    // The cast keeps the low eight bits: i = 36 gives 252, and i = 37 gives 259, which is stored
    // as 3.
    for (int i = 0; i < 100; ++i)
        sample.raw.push_back(static_cast<uint8_t>(i * 7));
    sample.arrays = withArrays;
    if (!withArrays)
        return sample;
    // Large enough that the 4-byte and 8-byte arrays are compressed.
    for (int i = 0; i < 600; ++i) {
        // Runs from -100 to 99 and repeats every 200 elements, which stays inside int8_t and
        // covers both signs.
        sample.chars.push_back(static_cast<int8_t>(i % 200 - 100));
        sample.uchars.push_back(static_cast<uint8_t>(i % 256));
        // Goes from -9000 to 599 * 37 - 9000 = 13163, so no element overflows int16_t.
        sample.shorts.push_back(static_cast<int16_t>(i * 37 - 9000));
        // The last value is 599 * 101 = 60499, still below 65536. From i = 325 (32825) on, the
        // values would turn negative if they were handled as signed shorts.
        sample.ushorts.push_back(static_cast<uint16_t>(i * 101));
        sample.ints.push_back(i * 1000 - 300000);
        // The index is cast first so that the product is unsigned: 599 * 7000000 = 4193000000 fits
        // uint32_t but would overflow a signed int.
        sample.uints.push_back(static_cast<uint32_t>(i) * 7000000u);
        // From i = 1 on, the values need more than 32 bits, so a lost upper half would change
        // them.
        sample.int64s.push_back(static_cast<int64_t>(i) * -123456789012LL);
        sample.uint64s.push_back(static_cast<uint64_t>(i) * 98765432109ULL);
        // Steps of a quarter have an exact binary form, so the values from -10 to 139.75 carry no
        // rounding error into the comparison.
        sample.floatArray.push_back(static_cast<float>(i) * 0.25f - 10.0f);
        sample.doubleArray.push_back(static_cast<double>(i) * 0.125 - 3.5);
        // Stores 1 for 0, 3, 6 and so on, and 0 otherwise. Keep to these two values, since Write
        // hands the bytes over as bool.
        sample.bools.push_back(static_cast<uint8_t>(i % 3 == 0));
    }
    return sample;
}

// Uses the named calls for fields that hold one value, and explicit begin and end calls where a
// field holds several values or a block. Each begin must be closed before the next sibling field
// starts, or the tree that Read walks would be nested differently.
void ZevFieldSample::Write(ZevStreamFieldFile& file) const
{
    // The three characters become three values of one field, so Read must take exactly as many, in
    // the same order.
    file.FieldWriteBegin("Characters");
    for (char c : characters)
        file.FieldWriteCharacter(c);
    file.FieldWriteEnd();
    file.FieldWriteNamedBool("Flag", flag);
    file.FieldWriteNamedByte("Byte", byte);
    file.FieldWriteNamedUByte("UByte", ubyte);
    file.FieldWriteNamedShort("Short", shortValue);
    file.FieldWriteNamedUShort("UShort", ushortValue);
    file.FieldWriteNamedInt("Int", intValue);
    file.FieldWriteNamedUInt("UInt", uintValue);
    file.FieldWriteNamedInt64("Int64", int64Value);
    file.FieldWriteNamedUInt64("UInt64", uint64Value);
    file.FieldWriteNamedFloat3("Floats", floats);
    file.FieldWriteNamedDouble3("Doubles", doubles);
    file.FieldWriteNamedTime("Time", ZevTime(ticks));
    file.FieldWriteNamedCharacter("Letter", letter);
    file.FieldWriteNamedTimeSpan("Span", ZevTime(spanStart), ZevTime(spanStop));
    // Passing c_str() means that a label with a zero byte inside would be cut there. The raw field
    // below carries its length instead.
    file.FieldWriteNamedString("Label", label.c_str());
    file.FieldWriteNamedFloat4("FloatQuad", floatQuad);
    file.FieldWriteNamedDouble4("DoubleQuad", doubleQuad);
    file.FieldWriteBegin("Strings");
    for (const std::string& text : strings)
        file.FieldWriteString(text.c_str());
    file.FieldWriteEnd();
    file.FieldWriteNamedRawData("Raw", raw.data(), static_cast<int>(raw.size()));
    // Read finds "Model::Cube" as the first string of this field and "Mesh" as the field "Type"
    // inside its block.
    file.FieldWriteObjectBegin("Object", "Model::Cube", "Mesh");
    for (const std::string& child : children) {
        file.FieldWriteBegin("Child");
        file.FieldWriteString(child.c_str());
        // An empty block follows the string, so Read also meets a child that has a block with
        // nothing in it.
        file.FieldWriteBlockBegin();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteObjectEnd();
    // Without arrays the file ends after the object and has no "Arrays" field at all.
    if (!arrays)
        return;
    file.FieldWriteBegin("Arrays");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Char");
    file.FieldWriteArrayChar(static_cast<int>(chars.size()), chars.data());
    file.FieldWriteEnd();
    file.FieldWriteBegin("UChar");
    file.FieldWriteArrayUChar(static_cast<int>(uchars.size()), uchars.data());
    file.FieldWriteEnd();
    file.FieldWriteBegin("Short");
    file.FieldWriteArrayShort(static_cast<int>(shorts.size()), shorts.data());
    file.FieldWriteEnd();
    file.FieldWriteBegin("UShort");
    file.FieldWriteArrayUShort(static_cast<int>(ushorts.size()), ushorts.data());
    file.FieldWriteEnd();
    file.FieldWriteBegin("Int");
    file.FieldWriteArrayInt(static_cast<int>(ints.size()), ints.data());
    file.FieldWriteEnd();
    file.FieldWriteBegin("UInt");
    file.FieldWriteArrayUInt(static_cast<int>(uints.size()), uints.data());
    file.FieldWriteEnd();
    file.FieldWriteBegin("Int64");
    file.FieldWriteArrayInt64(static_cast<int>(int64s.size()), int64s.data());
    file.FieldWriteEnd();
    file.FieldWriteBegin("UInt64");
    file.FieldWriteArrayUInt64(static_cast<int>(uint64s.size()), uint64s.data());
    file.FieldWriteEnd();
    // Two values in one field: the array of 3-component items, then a count.
    file.FieldWriteBegin("Float");
    // The count is in items of three, so 600 floats are passed as 200. The vector's size must be a
    // multiple of 3, or the division drops the rest and the count written next no longer matches
    // what Read gets.
    file.FieldWriteArrayFloat(static_cast<int>(floatArray.size() / 3), floatArray.data(), 3);
    file.FieldWriteInt(static_cast<int>(floatArray.size()));
    file.FieldWriteEnd();
    file.FieldWriteBegin("Double");
    file.FieldWriteArrayDouble(static_cast<int>(doubleArray.size()), doubleArray.data());
    file.FieldWriteEnd();
    file.FieldWriteBegin("Bool");
    file.FieldWriteArrayBool(static_cast<int>(bools.size()), reinterpret_cast<const bool*>(bools.data()));
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

namespace {

// Copies count elements into a vector of the pointer's own element type, so the sample does not
// depend on the memory the reader returned. The pointer must cover count elements; a null pointer
// is fine only with a count of 0.
template <typename T>
std::vector<T> ZevSampleArray(const T* data, int count)
{
    return std::vector<T>(data, data + count);
}

} // namespace

// Rebuilds a sample by looking up each field by name. The caller says whether to look for arrays;
// the choice is stored in the result and is not worked out from the file.
ZevFieldSample ZevFieldSample::Read(ZevStreamFieldFile& file, bool withArrays)
{
    ZevFieldSample sample;
    sample.raw.clear();
    // The type starts with three children and the loop below appends, so without this a full read
    // would end with six.
    sample.children.clear();
    sample.arrays = withArrays;
    if (file.FieldReadBegin("Characters")) {
        for (char& c : sample.characters)
            c = file.FieldReadCharacter();
        file.FieldReadEnd();
    }
    // The fallbacks here and below differ from the values the type starts with, such as false
    // against true and 0 against -5. A field that is missing therefore gives an unequal sample
    // instead of passing unnoticed.
    sample.flag = file.FieldReadNamedBool("Flag", false);
    sample.byte = file.FieldReadNamedByte("Byte", 0);
    sample.ubyte = file.FieldReadNamedUByte("UByte", 0);
    sample.shortValue = file.FieldReadNamedShort("Short", 0);
    sample.ushortValue = file.FieldReadNamedUShort("UShort", 0);
    sample.intValue = file.FieldReadNamedInt("Int", 0);
    sample.uintValue = file.FieldReadNamedUInt("UInt", 0);
    sample.int64Value = file.FieldReadNamedInt64("Int64", 0);
    sample.uint64Value = file.FieldReadNamedUInt64("UInt64", 0);
    // All zeros, unlike the sample's own floats, so a missing field is noticed here too.
    const float noFloats[3] = {};
    file.FieldReadNamedFloat3("Floats", sample.floats, noFloats);
    const double noDoubles[3] = {};
    file.FieldReadNamedDouble3("Doubles", sample.doubles, noDoubles);
    sample.ticks = file.FieldReadNamedTime("Time").Get();
    sample.letter = file.FieldReadNamedCharacter("Letter", 0);
    ZevTime start, stop;
    file.FieldReadNamedTimeSpan("Span", start, stop);
    sample.spanStart = start.Get();
    sample.spanStop = stop.Get();
    sample.label = file.FieldReadNamedString("Label", "");
    const float noFloatQuad[4] = {};
    file.FieldReadNamedFloat4("FloatQuad", sample.floatQuad, noFloatQuad);
    const double noDoubleQuad[4] = {};
    file.FieldReadNamedDouble4("DoubleQuad", sample.doubleQuad, noDoubleQuad);
    if (file.FieldReadBegin("Strings")) {
        for (std::string& text : sample.strings)
            text = file.FieldReadString();
        file.FieldReadEnd();
    }
    int size = 0;
    const auto* raw = static_cast<const uint8_t*>(file.FieldReadNamedRawData("Raw", size));
    // A null result leaves raw empty. Otherwise size, set by the call above, gives the number of
    // bytes to copy.
    if (raw)
        sample.raw.assign(raw, raw + size);
    if (file.FieldReadBegin("Object")) {
        // The order matters: the string is the field's first value, and the block is opened only
        // when the name matches. That is why the block's end call sits inside this branch, while
        // the field's end call is outside it.
        if (std::string(file.FieldReadString()) == "Model::Cube" && file.FieldReadBlockBegin()) {
            if (std::string(file.FieldReadNamedString("Type", "")) == "Mesh") {
                // Each pass takes one child, and ending the field lets the next call look for the
                // following one. With three children, the fourth call fails and ends the loop.
                while (file.FieldReadBegin("Child")) {
                    sample.children.push_back(file.FieldReadString());
                    if (file.FieldReadBlockBegin())
                        file.FieldReadBlockEnd();
                    file.FieldReadEnd();
                }
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    // The tests run from left to right, so without arrays the file is not asked for them and the
    // vectors stay empty.
    if (!withArrays || !file.FieldReadBegin("Arrays") || !file.FieldReadBlockBegin())
        return sample;
    // Shared by the array reads below. Each call sets it anew, so it has to be used before the
    // next array is read.
    int count = 0;
    if (file.FieldReadBegin("Char")) {
        const int8_t* data = file.FieldReadArrayChar(count);
        sample.chars = ZevSampleArray(data, count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("UChar")) {
        const uint8_t* data = file.FieldReadArrayUChar(count);
        sample.uchars = ZevSampleArray(data, count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Short")) {
        const int16_t* data = file.FieldReadArrayShort(count);
        sample.shorts = ZevSampleArray(data, count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("UShort")) {
        const uint16_t* data = file.FieldReadArrayUShort(count);
        sample.ushorts = ZevSampleArray(data, count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Int")) {
        const int32_t* data = file.FieldReadArrayInt(count);
        sample.ints = ZevSampleArray(data, count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("UInt")) {
        const uint32_t* data = file.FieldReadArrayUInt(count);
        sample.uints = ZevSampleArray(data, count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Int64")) {
        const int64_t* data = file.FieldReadArrayInt64(count);
        sample.int64s = ZevSampleArray(data, count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("UInt64")) {
        const uint64_t* data = file.FieldReadArrayUInt64(count);
        sample.uint64s = ZevSampleArray(data, count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Float")) {
        const float* data = file.FieldReadArrayFloat(count);
        sample.floatArray = ZevSampleArray(data, count);
        // The count from the array read is in single floats, not items: 200 items of 3 come back
        // as 600 and must equal the integer stored after them. On a mismatch the array is emptied,
        // which makes the comparison fail.
        if (file.FieldReadInt() != count)
            sample.floatArray.clear();
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Double")) {
        const double* data = file.FieldReadArrayDouble(count);
        sample.doubleArray = ZevSampleArray(data, count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Bool")) {
        const bool* data = file.FieldReadArrayBool(count);
        // Viewed as bytes so that the helper builds a vector of uint8_t. From a bool pointer it
        // would build std::vector<bool>, which can't be assigned to bools.
        const auto* bytes = reinterpret_cast<const uint8_t*>(data);
        sample.bools = ZevSampleArray(bytes, count);
        file.FieldReadEnd();
    }
    // Closes the block before the field that holds it, the reverse of the order in which they were
    // opened.
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    return sample;
}

// The fixed float and double arrays are compared by their bytes, so -0.0 and 0.0 count as
// different, while the vectors compare element by element with ==. The arrays flag is left out:
// two samples with equal contents are equal whatever their flags say.
bool ZevFieldSample::operator==(const ZevFieldSample& o) const
{
    return std::memcmp(characters, o.characters, 3) == 0 && flag == o.flag && byte == o.byte && ubyte == o.ubyte &&
           shortValue == o.shortValue && ushortValue == o.ushortValue && intValue == o.intValue &&
           uintValue == o.uintValue && int64Value == o.int64Value && uint64Value == o.uint64Value &&
           std::memcmp(floats, o.floats, sizeof(floats)) == 0 && std::memcmp(doubles, o.doubles, sizeof(doubles)) == 0 &&
           ticks == o.ticks && letter == o.letter && spanStart == o.spanStart && spanStop == o.spanStop &&
           label == o.label && std::memcmp(floatQuad, o.floatQuad, sizeof(floatQuad)) == 0 &&
           std::memcmp(doubleQuad, o.doubleQuad, sizeof(doubleQuad)) == 0 && strings[0] == o.strings[0] && strings[1] == o.strings[1] &&
           strings[2] == o.strings[2] && raw == o.raw && children == o.children && chars == o.chars &&
           uchars == o.uchars && shorts == o.shorts && ushorts == o.ushorts && ints == o.ints && uints == o.uints &&
           int64s == o.int64s && uint64s == o.uint64s && floatArray == o.floatArray && doubleArray == o.doubleArray &&
           bools == o.bools;
}
