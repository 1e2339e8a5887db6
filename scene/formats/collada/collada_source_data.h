#pragma once

// A COLLADA "source" as the reader takes it: the accessor's count, stride
// and offset and the owned text of its array, read with a moving cursor.
// Two kinds: reals ("float_array") and names ("Name_array", else
// "IDREF_array").

#include "scene/formats/collada/collada_element_text.h"

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

enum class ColladaSourceKind { Reals, Names };

class ColladaSourceData : public ColladaElementText {
public:
    ColladaSourceData(const xmlNode* source, ColladaSourceKind kind);

    int count = 0;
    int stride = 1;
    int offset = 0;
    // The array element read (null when the source has none).
    const xmlNode* array = nullptr;
    // Whether the names came from an "IDREF_array".
    bool idrefs = false;

    // count x stride, or -1 when negative or past what the array text can
    // hold (each number takes a byte and a separator). The text is measured
    // whole, once: its reading follows.
    long long CheckedValueCount() const;
};

// The next real (or word) of a text; false at the end or at text that is
// no number.
namespace ColladaSupport {

// Every number of the text in order into exactly wanted values; false when
// the text holds another number of them (nothing is read past wanted + 1).
// The storage of values is kept for the next array.
bool ParseDoubleArray(const char* text, ZevArray<double>& values, int wanted);
// The same reading of a text of known length into plain storage of wanted
// values (any thread: it touches nothing else).
bool ParseDoublesInto(const char* text, size_t length, double* out, int wanted);
// The strided copy: values whose position in a stride group lies in
// [first, first + taken) are written, each output element starting with
// lead fill values and completed with fills up to width after per values.
// 0 when writing would pass capacity; else the values written.
int CopyReals(const char* text, double* out, long long capacity, int first, int taken, int stride, int lead,
              int per, int width, double fill);
// The same over a text whose length (the position of its terminating zero)
// is known, so that it is not measured again.
int CopyReals(const char* text, size_t length, double* out, long long capacity, int first, int taken, int stride,
              int lead, int per, int width, double fill);
// Allocated with its count in front so that it can be destroyed whole.
ZevString* NewStringArray(int count);
void DeleteStringArray(ZevString* strings);
int StringArrayCount(const ZevString* strings);

} // namespace ColladaSupport
