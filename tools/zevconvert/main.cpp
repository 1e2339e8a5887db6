// zevconvert [options] <in> <out>: imports a scene file with the reader its
// extension picks and exports the scene with the writer the output's
// extension picks.
#include "../zevimport/command_line.h"
#include "../zevimport/io_option_assignment.h"
#include "conversion_notes.h"
#include "output_guard.h"
#include "writable_content.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_convert.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zev_whole_export.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_scene.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// This name starts the lines main prints on standard error, and it is also handed to the refusal,
// import and progress helpers so that theirs start alike.
constexpr char kProgram[] = "zevconvert";

constexpr char kUsage[] = "zevconvert [options] <in> <out>";

constexpr char kOptions[] =
    "Reads the scene in <in> with the reader its extension picks and writes it to\n"
    "<out> with the writer the output's extension picks.\n"
    "\n"
    "options:\n"
    "  --opt path=value     set an import or export option of the IO settings\n"
    "                       (bool, number, text or enum item by text); repeatable\n"
    "  --file-version name  ZEV output: the file version, e.g. ZEV201900 (version 7)\n"
    "                       or ZEV201000 (version 6); the newest when left out\n"
    "  --form name          ZEV output: ascii, binary or encrypted (default binary)\n"
    "  --mkdir              create the output's folder and its missing parents\n"
    "  --formats            list the readers and writers and exit\n"
    "  --help               print this text and exit\n"
    "  --version            print the version and exit\n";

constexpr char kExitCodes[] =
    "exit codes:\n"
    "  0  converted; a line on standard error names each thing left out: frames a\n"
    "     short file announced but lacked, a texture file not found (or found only\n"
    "     under its name in another letter case), the scene files of a .zip not\n"
    "     read, what the reader or writer skipped, what the output format cannot\n"
    "     hold (the cameras of an OBJ output, the takes beside the one written)\n"
    "  1  the input could not be read (or its reader met an error and left part of\n"
    "     it out), the output is the input or would replace a file the input reads\n"
    "     (its MTL library), the scene holds nothing the output format holds, or the\n"
    "     output could not be written (or its writer met an error and left part of\n"
    "     the scene out); no output is left\n"
    "  2  a bad command line: an unknown option, a missing value, or an extension\n"
    "     no reader or writer takes; nothing is read or written\n";

constexpr char kFormatNotes[] =
    "ZEV files are read in versions 5, 6 and 7, binary, ASCII or enciphered, and\n"
    "written as version 7 (the newest writer version unless --file-version names\n"
    "another) or version 6 (--file-version ZEV201000, ZEV200900 or ZEV200611), binary\n"
    "unless --form asks for ascii or encrypted. An OBJ file gets its MTL library\n"
    "beside it when the scene has materials, and copies of the texture files. An AMC\n"
    "file is motion only: it is written with its skeleton beside it, an ASF file of\n"
    "the same name, and read with the ASF file of its name beside it. 3DS and\n"
    "Alembic (.abc) files are read only; a .zip is unpacked and the first file in it\n"
    "that a reader opens is read.\n";

// ZEV form names as the writers' descriptions give them.
const char* const kFormWords[] = {"ascii", "binary", "encrypted"};

// The list ends with a null pointer, and a null list counts as empty, so a writer without versions
// never matches a version asked for. The comparison is exact, letter case included: zev201000 does
// not match ZEV201000.
bool ListsVersion(const char* const* versions, const std::string& version)
{
    for (; versions && *versions; ++versions) {
        if (version == *versions)
            return true;
    }
    return false;
}

// The writer of the output's extension that writes the form and version
// asked for; -1 when none does.
int ChooseWriter(const ZevIOPluginRegistry& registry, int detected, int form, const std::string& version)
{
    // With neither a form nor a version asked for, the writer found by extension stands. Past this
    // point at least one of the two narrows the search.
    if (form < 0 && version.empty())
        return detected;
    const std::string extension = registry.GetWriterFormatExtension(detected);
    // Ids are tried in rising order and the first that passes each test wins. For --form ascii
    // --file-version ZEV201000, a writer must share the extension in any letter case, have "ascii"
    // in its description and list ZEV201000.
    for (int id = 0; id < registry.GetWriterFormatCount(); ++id) {
        const char* other = registry.GetWriterFormatExtension(id);
        const char* description = registry.GetWriterFormatDescription(id);
        if (!other || strcasecmp(other, extension.c_str()) != 0 || !description)
            continue;
        // The form is known only from the description's text, so a writer whose description lacks
        // the form word is passed over. form indexes kFormWords, hence the test for a negative
        // value first.
        if (form >= 0 && !strcasestr(description, kFormWords[form]))
            continue;
        // Reached with a version but no form: a native ZEV writer must then say "binary", which
        // keeps binary the default. Without this, an ascii or encrypted writer with a lower id
        // that lists the version would be taken. Writers of other formats are let through.
        if (form < 0 && !strcasestr(description, kFormWords[1]) && registry.IsNativeZevWriter(id))
            continue;
        if (!version.empty() && !ListsVersion(registry.GetWriterVersions(id), version))
            continue;
        return id;
    }
    return -1;
}

// Tells only whether the output's folder does not exist, and leaves its name in folder for the
// message. For a/b/out.obj the folder is a/b; out.obj and /out.obj have no folder to check and
// give false.
bool FolderMissing(const std::string& path, std::string& folder)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    folder = path.substr(0, slash);
    struct stat status;
    // Only ENOENT counts. A folder that cannot be examined for another reason, such as a denied
    // permission, is left for the exporter to report.
    return ::stat(folder.c_str(), &status) != 0 && errno == ENOENT;
}

// Binds the program name and usage line to the shared refusal, whose exit code is returned for
// main to pass on.
int Refuse(const std::string& problem)
{
    return RefuseArgument(kProgram, problem, kUsage);
}

// The scene written keeps the file it was first read from as its original
// one, so that a reader of the output knows where it came from (the game
// names the 3DS reader's units for a model made from a 3DS file).
void KeepOriginalFile(ZevScene& scene)
{
    // Only an empty original name is filled in, so a scene that already carries one from an
    // earlier conversion keeps it. A scene without document info is left alone.
    ZevDocumentInfo* info = scene.GetDocumentInfo();
    if (info && info->Original_FileName.Get().IsEmpty())
        info->Original_FileName.Set(info->SrcDocumentUrl.Get());
}

// Each note becomes a line of its own, prefixed with the program and the file it concerns, the
// input or the output.
void SayNotes(const std::string& file, const std::vector<std::string>& notes)
{
    for (const std::string& note : notes)
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), note.c_str());
}

} // namespace

// Works in stages that each end the run on failure: parse, answer the information requests, choose
// reader and writer, check the files, import, check the content, export. The command line and the
// paths are judged before the import, and the output is first touched by the exporter, so an early
// refusal leaves an existing output as it was.
int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    std::vector<std::string> assignments;
    std::string version;
    int form = -1;
    CommonRequests asked;
    bool makeFolders = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--opt" || argument == "--file-version" || argument == "--form") {
            if (!hasValue)
                return Refuse("missing value after " + argument);
            // The next argument is taken as the value whatever it looks like, so --opt --mkdir
            // reads --mkdir as an assignment and creates no folders.
            const std::string value = argv[++i];
            if (argument == "--opt") {
                assignments.push_back(value);
            } else if (argument == "--file-version") {
                // Any text is accepted here; whether a writer lists it is known only once the
                // output's extension is, in ChooseWriter. A repeated --file-version or --form
                // replaces the earlier one, while --opt adds up.
                version = value;
            } else if ((form = Zev7FormFromName(value.c_str())) < 0) {
                return Refuse("unknown form " + value + " (ascii, binary or encrypted)");
            }
        } else if (asked.Take(argument)) {
        } else if (argument == "--mkdir") {
            makeFolders = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not come here, being one character long; it is kept as a path.
            return Refuse("unknown option " + argument);
        } else {
            paths.push_back(argument);
        }
    }

    // Answered only after the whole line is parsed, so an unknown option beside --help is still
    // refused. A negative result means nothing was asked and the conversion goes on; it comes
    // before the manager is created because Answer makes and destroys its own.
    const int answered = asked.Answer({kProgram, kUsage, kOptions, kExitCodes, kFormatNotes, false});
    if (answered >= 0)
        return answered;

    ZevManager* manager = ZevManager::Create();
    const ZevIOPluginRegistry& registry = *manager->GetIOPluginRegistry();
    // Every return below goes through this, so the manager is destroyed on each way out. The exit
    // code is worked out first, as the argument of the call, so messages built from the registry
    // are printed while it still exists.
    const auto finish = [manager](int code) {
        manager->Destroy();
        return code;
    };
    if (paths.size() < 2)
        return finish(Refuse(paths.empty() ? "missing input and output files" : "missing output file"));
    if (paths.size() > 2)
        return finish(Refuse("unexpected argument " + paths[2]));
    const std::string& in = paths[0];
    const std::string& out = paths[1];

    // Only the existence of a reader is tested here; its id is not kept, and the import is given
    // the path alone.
    if (ReaderForPath(registry, in) < 0)
        return finish(Refuse("no reader takes " + ExtensionNamed(in) + " (" + in +
                                                   "); readable: " + ReadableExtensions(registry)));
    const int detected = WriterForPath(registry, out);
    if (detected < 0)
        return finish(Refuse("no writer takes " + ExtensionNamed(out) + " (" + out +
                                                   "); writable: " + WritableExtensions(registry)));
    const int writer = ChooseWriter(registry, detected, form, version);
    if (writer < 0)
        return finish(Refuse("no ." + FileExtension(out) + " writer writes" +
                                                   (form >= 0 ? std::string(" form ") + kFormWords[form] : "") +
                                                   (version.empty() ? "" : " version " + version)));
    // Comes before the comparison of files, which needs both to exist: a missing input gets the
    // system's reason here.
    const std::string unreadable = WhyUnreadableFile(in);
    if (!unreadable.empty()) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, in.c_str(), unreadable.c_str());
        return finish(kExitFailed);
    }
    // Refused before anything is read or written: the input stays whole.
    const std::string replaced = WhyOutputReplacesInput(in, out);
    if (!replaced.empty()) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, out.c_str(), replaced.c_str());
        return finish(kExitFailed);
    }
    std::string folder;
    // With --mkdir the missing folder is no obstacle, since the exporter is told below to create
    // it. Without it the run stops before a possibly long import.
    if (!makeFolders && FolderMissing(out, folder)) {
        std::fprintf(stderr, "%s: cannot write %s: folder %s: %s (--mkdir creates it)\n", kProgram, out.c_str(),
                     folder.c_str(), std::strerror(ENOENT));
        return finish(kExitFailed);
    }

    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    // Assignments are applied in command line order before the import, and the same settings serve
    // reader and writer. The first one that cannot be set ends the run as a bad command line.
    for (const std::string& assignment : assignments) {
        std::string problem;
        if (!SetIOOptionAssignment(*settings, assignment, &problem))
            return finish(Refuse("cannot set option " + assignment + ": " + problem));
    }

    // Must exist before the import and the export, since it opens the notification that collects
    // what both report.
    ConversionNotes notes(*manager);
    ZevScene* scene = ZevScene::Create(manager, "");
    ZevImporter* importer = ZevImporter::Create(manager, "");
    // What a reader reports on success (frames a file lacks, entities it
    // skipped) is said once the output is written, its notes one a line.
    std::string readReport;
    bool done = ImportScene(*importer, in, settings, *scene, kProgram, &readReport);
    // The reason is held by the importer's status, so it is printed before the importer is
    // destroyed.
    if (!done)
        std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, in.c_str(), importer->GetStatus().GetErrorText());
    importer->Destroy();
    if (!done)
        return finish(kExitFailed);
    // Runs before the export so that a texture pointed at another file is written that way. The
    // reader's notes are taken before the exporter exists; taken later, they would be mixed with
    // the writer's.
    notes.CheckTextureFiles(*scene);
    notes.TakeReaderNotes();
    KeepOriginalFile(*scene);

    // A write that would keep nothing of the scene is refused before the
    // output is touched.
    const std::string nothing = WhyNothingToWrite(*scene, FileExtension(out), in);
    if (!nothing.empty()) {
        std::fprintf(stderr, "%s: nothing written to %s: %s\n", kProgram, out.c_str(), nothing.c_str());
        return finish(kExitFailed);
    }

    ZevExporter* exporter = ZevExporter::Create(manager, "");
    exporter->SetCreateMissingFolders(makeFolders);
    done = exporter->Initialize(out.c_str(), writer, settings);
    // The version is set after Initialize has picked the writer. ChooseWriter has already made
    // sure that this writer lists it.
    if (done && !version.empty())
        done = exporter->SetFileExportVersion(ZevString(version.c_str()), 0);
    {
        // The block ends the progress display before any message is printed: its destructor stops
        // the thread and closes the line, which would otherwise run into the error text.
        TerminalProgress progress(kProgram, "writing");
        exporter->SetProgressCallback(&TerminalProgress::Report, &progress);
        // A writer that went on past an error wrote less than the scene.
        done = done && ZevExportWhole(*exporter, scene);
    }
    if (!done) {
        // The exporter's reasons for a file it could not create or write
        // name it ("cannot write <out>: <reason>").
        const char* reason = exporter->GetStatus().GetErrorText();
        // A reason that names the output or starts with "cannot write " (13 characters) is printed
        // as it is; wrapping it would say "cannot write" twice.
        if (std::strstr(reason, out.c_str()) || std::strncmp(reason, "cannot write ", 13) == 0)
            std::fprintf(stderr, "%s: %s\n", kProgram, reason);
        else
            std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, out.c_str(), reason);
    }
    exporter->Destroy();
    notes.TakeWriterNotes();
    // The reader's report and the notes appear only after a successful write. A failed one prints
    // just its error, so the cause is not lost among the notes.
    if (done && !readReport.empty())
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, in.c_str(), readReport.c_str());
    if (done) {
        SayNotes(in, notes.InputNotes(readReport));
        SayNotes(out, notes.OutputNotes());
    }
    return finish(done ? kExitDone : kExitFailed);
}
