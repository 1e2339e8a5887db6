#pragma once

// Finds the records a ZEV 6 write left in the "Objects" section by their
// kind and class-qualified name, and reads their fields back.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include <string>
#include <vector>

// Enters the block of the first record of that kind whose first value is
// the name; the current block is searched from its start.
inline bool Zev6EnterRecord(ZevStreamFieldFile& file, const char* kind, const char* name)
{
    file.FieldReadRewind();
    while (file.FieldReadBegin(kind)) {
        const std::string first = file.FieldReadString();
        if (first == name) {
            if (file.FieldReadBlockBegin())
                return true;
            file.FieldReadEnd();
            return false;
        }
        file.FieldReadEnd();
    }
    return false;
}

// The values of the current block's field, each read by the given call;
// empty when the field is absent.
template <typename Value, typename Read>
std::vector<Value> Zev6FieldValues(ZevStreamFieldFile& file, const char* field, Read read)
{
    std::vector<Value> values;
    file.FieldReadRewind();
    if (!file.FieldReadBegin(field))
        return values;
    while (file.FieldReadGetRemainingCount() > 0)
        values.push_back(read(file));
    file.FieldReadEnd();
    return values;
}

inline std::vector<std::string> Zev6FieldStrings(ZevStreamFieldFile& file, const char* field)
{
    return Zev6FieldValues<std::string>(file, field, [](ZevStreamFieldFile& f) { return f.FieldReadString(); });
}

inline std::vector<double> Zev6FieldDoubles(ZevStreamFieldFile& file, const char* field)
{
    return Zev6FieldValues<double>(file, field, [](ZevStreamFieldFile& f) { return f.FieldReadDouble(); });
}

inline std::vector<int> Zev6FieldInts(ZevStreamFieldFile& file, const char* field)
{
    return Zev6FieldValues<int>(file, field, [](ZevStreamFieldFile& f) { return f.FieldReadInt(); });
}

inline bool Zev6HasField(ZevStreamFieldFile& file, const char* field) { return file.FieldGetInstanceCount(field) > 0; }

inline int Zev6FieldInt(ZevStreamFieldFile& file, const char* field, int missing = -999)
{
    file.FieldReadRewind();
    return file.FieldReadNamedInt(field, missing);
}

// The class-qualified names of every record of the kind in the current
// block, in file order.
inline std::vector<std::string> Zev6RecordNames(ZevStreamFieldFile& file, const char* kind)
{
    std::vector<std::string> names;
    file.FieldReadRewind();
    while (file.FieldReadBegin(kind)) {
        names.emplace_back(file.FieldReadString());
        file.FieldReadEnd();
    }
    return names;
}

// Writes the test's scene as a ZEV 6 file and reads back its "Objects".
class Zev6ObjectsTest : public Zev6Test {
protected:
    // Writes the scene (0 ASCII, 1 binary) and enters its "Objects" block.
    void WriteAndOpen(const std::string& name, int form = 1)
    {
        read.reset();
        ASSERT_EQ(WriteFile(scene, name, "ZEV201000", form), "");
        read = OpenWritten(name);
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(Zev6EnterField(*read, "Objects"));
    }

    // The field file's memory is the toolkit's, counted at tear-down.
    void TearDown() override
    {
        read.reset();
        Zev6Test::TearDown();
    }

    std::unique_ptr<ZevStreamFieldFile> read;
};
