// zevrt <in> <out> [version] [form]: reads a ZEV 7 file and writes it again.
#include "scene/formats/zev7/zev7_convert.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: zevrt <in> <out> [version] [ascii|binary|encrypted]\n");
        return 2;
    }
    const char* version = argc > 3 ? argv[3] : "";
    // Without a fourth argument the form is 1; a name that is not known comes back negative and is
    // refused before a file is touched.
    const int form = argc > 4 ? Zev7FormFromName(argv[4]) : 1;
    if (form < 0) {
        std::fprintf(stderr, "zevrt: unknown form %s\n", argv[4]);
        return 2;
    }
    // An empty text means success. A failed conversion exits with 1, a bad command line with 2.
    const std::string error = Zev7ConvertFile(argv[1], argv[2], version, form);
    if (!error.empty()) {
        std::fprintf(stderr, "zevrt: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
