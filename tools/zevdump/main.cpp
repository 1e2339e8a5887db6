// zevdump <file>: lists a scene file's header, sections and fields.
#include "scene/io/zevfile/zev_field_dump.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zevdump <file>\n");
        return 2;
    }
    std::string out;
    const bool opened = ZevDumpFieldFile(argv[1], out);
    std::fputs(out.c_str(), opened ? stdout : stderr);
    if (!opened)
        std::fputc('\n', stderr);
    return opened ? 0 : 1;
}
