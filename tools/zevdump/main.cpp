// zevdump [options] <file>: lists a scene file's header, sections and fields.
#include "../zevimport/readable_file.h"
#include "scene/io/zevfile/zev_field_dump.h"

#include "scene/core/zev_manager.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char kHelp[] =
    "usage: zevdump [options] <file>\n"
    "\n"
    "Prints a ZEV file's header (form, record width, version, creation time,\n"
    "creator), its sections and every field with its values, nested blocks\n"
    "indented. It reads ZEV files of versions 5, 6 and 7, binary, ASCII or\n"
    "enciphered, whatever their extension.\n"
    "\n"
    "options:\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "exit codes:\n"
    "  0  listed\n"
    "  1  the file is missing or no ZEV file (the reason on standard error)\n"
    "  2  a bad command line: an unknown option or not one file\n";

// Returns the exit code the help text gives for a bad command line, so main can return the call
// directly.
int Refuse(const std::string& problem)
{
    std::fprintf(stderr, "zevdump: %s; usage: zevdump [options] <file>\n", problem.c_str());
    return 2;
}

} // namespace

// Arguments are handled in order, and --help or --version ends the run as soon as it is met:
// --help --bogus prints the help and returns 0, while --bogus --help is refused. The file itself
// is looked at only after exactly one path is left.
int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("zevdump (scene toolkit %s)\n", ZevManager::GetVersion(true));
            return 0;
        }
        // A lone "-" is no option here but a file name like any other.
        if (argument.size() > 1 && argument[0] == '-')
            return Refuse("unknown option " + argument);
        paths.push_back(argument);
    }
    if (paths.empty())
        return Refuse("missing file");
    if (paths.size() > 1)
        return Refuse("unexpected argument " + paths[1]);
    // The path as given, and the system's reason, before the field file
    // turns it into a path of its own.
    const std::string unreadable = WhyUnreadableFile(paths[0]);
    if (!unreadable.empty()) {
        std::fprintf(stderr, "zevdump: cannot read %s: %s\n", paths[0].c_str(), unreadable.c_str());
        return 1;
    }
    // Serves both outcomes: the listing when the dump succeeds, the reason when it fails. So it
    // may go to standard output only after the result is checked.
    std::string out;
    const bool opened = ZevDumpFieldFile(paths[0].c_str(), out);
    if (!opened) {
        std::fprintf(stderr, "zevdump: cannot read %s: %s\n", paths[0].c_str(), out.c_str());
        return 1;
    }
    // Written with fputs, since text from the file may hold percent signs that printf would take
    // for formats.
    std::fputs(out.c_str(), stdout);
    return 0;
}
