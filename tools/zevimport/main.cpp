// zevimport [options] <file>: imports a scene file and prints the status and
// a line per object, or with --dump the canonical text of the scene.
#include "command_line.h"
#include "io_option_assignment.h"
#include "scene_dump.h"

#include "scene/core/zev_class_id.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kProgram[] = "zevimport";

// Written without "usage: " because the code that prints it, for a refusal or for help, is given
// only what follows that word.
constexpr char kUsage[] = "zevimport [options] <file>";

constexpr char kOptions[] =
    "Reads the scene in <file> with the reader its extension picks and prints the\n"
    "importer's status (\"status 0 imported\", followed by \"; <report>\" when the\n"
    "reader said something beside the scene, such as what it kept less of than the\n"
    "file holds, its notes after its report, or \"status <code> <reason>\") and one\n"
    "line per object of the scene: its class and name.\n"
    "\n"
    "options:\n"
    "  --opt path=value  set an import option of the IO settings (bool, number,\n"
    "                    text or enum item by text); repeatable\n"
    "  --dump            print the canonical text of the scene instead\n"
    "  --formats         list the readers and writers and exit\n"
    "  --help            print this text and exit\n"
    "  --version         print the version and exit\n";

constexpr char kExitCodes[] =
    "exit codes:\n"
    "  0  imported\n"
    "  1  the file is missing or could not be imported, or its reader met an error\n"
    "     and left part of it out (the status line says why)\n"
    "  2  a bad command line: an unknown option, a missing value, or an extension\n"
    "     no reader takes; nothing is read\n";

constexpr char kFormatNotes[] =
    "ZEV files are read in versions 5, 6 and 7, binary, ASCII or enciphered. A .zip\n"
    "is unpacked and the first file in it that a reader opens is read; when the\n"
    "archive holds other scene files, the status line names the file read and those\n"
    "left out.\n";

// Prints the refusal on standard error and hands back the exit code for it, so a caller can return
// or finish with the call itself.
int Refuse(const std::string& problem)
{
    return RefuseArgument(kProgram, problem, kUsage);
}

} // namespace

// Arguments are only collected at first; the checks then run from cheap to costly: common
// requests, number of files, extension, file access, options, import. The first that fails decides
// the exit code, so a missing file with a bad option ends with 1, not 2.
int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    std::vector<std::string> assignments;
    CommonRequests asked;
    bool dump = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--dump") {
            dump = true;
        } else if (argument == "--opt") {
            if (i + 1 >= argc)
                return Refuse("missing value after --opt");
            // The increment consumes the value, so the loop does not look at it again, even when
            // it starts with a dash: "--opt --dump" stores "--dump" as an assignment, which is
            // refused later for having no '='.
            assignments.push_back(argv[++i]);
        } else if (asked.Take(argument)) {
        } else if (argument.size() > 1 && argument[0] == '-') {
            // The length test lets a lone "-" through as a path; two or more characters starting
            // with a dash are an option nothing above knew.
            return Refuse("unknown option " + argument);
        } else {
            paths.push_back(argument);
        }
    }

    // Asked before the paths are checked and before a manager exists, so --help needs no file. A
    // value of 0 or more is the exit code; -1 means no such request and the run goes on.
    const int answered = asked.Answer({kProgram, kUsage, kOptions, kExitCodes, kFormatNotes, true});
    if (answered >= 0)
        return answered;

    ZevManager* manager = ZevManager::Create();
    const ZevIOPluginRegistry& registry = *manager->GetIOPluginRegistry();
    // From here on each return goes through finish, so the manager is destroyed on every path. Its
    // argument is evaluated first, which lets a refusal still read the registry while building its
    // message.
    const auto finish = [manager](int code) {
        manager->Destroy();
        return code;
    };
    if (paths.empty())
        return finish(Refuse("missing file"));
    if (paths.size() > 1)
        return finish(Refuse("unexpected argument " + paths[1]));
    const std::string& fileName = paths[0];
    // Decided by the name alone, so an extension without a reader gives 2 whether or not the file
    // exists; a file that cannot be read gives 1 below.
    if (ReaderForPath(registry, fileName) < 0)
        return finish(Refuse("no reader takes " + ExtensionNamed(fileName) + " (" + fileName +
                                                   "); readable: " + ReadableExtensions(registry)));
    const std::string unreadable = WhyUnreadableFile(fileName);
    if (!unreadable.empty()) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, fileName.c_str(), unreadable.c_str());
        return finish(kExitFailed);
    }

    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    // The import fetches its settings back from the manager, so they must be installed there for
    // the assignments below to reach the reader.
    manager->SetIOSettings(settings);
    // Applied in command line order, and the first that does not fit ends the run before an
    // importer is created.
    for (const std::string& assignment : assignments) {
        std::string problem;
        if (!SetIOOptionAssignment(*settings, assignment, &problem))
            return finish(Refuse("cannot set option " + assignment + ": " + problem));
    }

    ZevImporter* importer = ZevImporter::Create(manager, "");
    ZevScene* scene = ZevScene::Create(manager, "myScene");
    // The import keeps what readers report without failing (--dump prints it).
    const bool imported = ImportScene(*importer, fileName, manager->GetIOSettings(), *scene, kProgram);
    // What the reader said beside the scene (a report, notes) follows.
    const ZevStatus& status = importer->GetStatus();
    // An empty status text after a success means the reader had nothing to add, so the line then
    // ends without the "; ".
    if (!imported)
        std::printf("status %d %s\n", status.GetCode(), status.GetErrorText());
    else if (*status.GetErrorText())
        std::printf("status 0 imported; %s\n", status.GetErrorText());
    else
        std::printf("status 0 imported\n");
    // The status is a reference obtained from the importer, so it must be printed before this
    // call. The scene was created separately and is still used below.
    importer->Destroy();
    if (imported && dump) {
        DumpScene(stdout, *manager, *scene);
    } else if (imported) {
        const int count = scene->GetSrcObjectCount<ZevObject>();
        for (int i = 0; i < count; ++i) {
            const ZevObject* object = scene->GetSrcObject<ZevObject>(i);
            std::printf("%s %s\n", object->GetClassId().GetName(), object->GetName());
        }
    }
    // A failed import has printed its status line but neither objects nor a dump, because both
    // branches above ask for success.
    return finish(imported ? kExitDone : kExitFailed);
}
