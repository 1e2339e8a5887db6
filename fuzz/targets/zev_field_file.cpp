// A scene file's bytes opened by the field file with 32-bit and with 64-bit
// records (binary and ASCII files alike; the bytes decide which), every
// section opened and every field and value of it read with the reader of
// its type. The reader must refuse or read, never crash, hang or read
// outside the bytes; and a section read twice lists the same.
#include "fuzz/support/fuzz_input.h"
#include "scene/io/zevfile/zev_field_dump.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void ReadEverySection(const uint8_t* data, size_t size, bool wide, bool checkCrc)
{
    ZevStreamFieldFile file(wide);
    file.SetZev7Mode(true);
    if (!file.OpenMemory(data, static_cast<int64_t>(size), checkCrc, false))
        return;
    for (int section = 0; section <= file.GetExtraSectionCount(); ++section) {
        if (!file.OpenSection(section))
            continue;
        std::string first;
        ZevDumpFields(file, first);
        file.CloseSection();
        if (!file.OpenSection(section)) {
            fuzz::Check(false, "a section that opened once does not open again");
            continue;
        }
        std::string second;
        ZevDumpFields(file, second);
        file.CloseSection();
        fuzz::Check(first == second, "a section reads differently the second time");
    }
    file.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadEverySection(data, size, false, false);
    ReadEverySection(data, size, true, false);
    ReadEverySection(data, size, false, true);
    return 0;
}
