#pragma once

// What the scene programs share on their command lines: the formats as the
// plug-in registry has them, the choice of reader and writer by a file's
// extension, the answer to a bad argument, and progress on a terminal.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "readable_file.h"

class ZevImporter;
class ZevIOPluginRegistry;
class ZevIOSettings;
class ZevScene;

// The exit codes every scene program documents.
enum ProgramExit { kExitDone = 0, kExitFailed = 1, kExitRefused = 2 };

// The extension of the path's file name (not of a folder), lower-case and
// without the dot; empty when the name has none.
std::string FileExtension(const std::string& path);

// "the extension .obj" or "a name without extension", for messages.
std::string ExtensionNamed(const std::string& path);

// Reader or writer id for the path's extension; -1 when none takes it.
int ReaderForPath(const ZevIOPluginRegistry& registry, const std::string& path);
int WriterForPath(const ZevIOPluginRegistry& registry, const std::string& path);

// Each extension once, in id order, as ".zev .dxf ...".
std::string ReadableExtensions(const ZevIOPluginRegistry& registry);
std::string WritableExtensions(const ZevIOPluginRegistry& registry);

// One line per reader and per writer: id, extension, description and, for
// writers, the file versions they write.
std::string FormatListing(const ZevIOPluginRegistry& registry);
// The reader lines of that listing alone.
std::string ReaderListing(const ZevIOPluginRegistry& registry);

// What a scene program says of itself in --help.
struct ProgramText {
    const char* name;
    const char* usage;        // without "usage: "
    const char* options;      // what it does and its options
    const char* exitCodes;
    const char* formatNotes;  // what it reads (and writes) of the formats listed
    bool readsOnly;           // --help lists the readers alone
};

// --help (or -h), --version and --formats, which every scene program
// answers before anything else it was given.
class CommonRequests {
public:
    // True when the argument is one of them.
    bool Take(const std::string& argument);
    // Prints what was asked (help before version before formats) and
    // gives the exit code; -1 when none was asked.
    int Answer(const ProgramText& text) const;

private:
    bool mHelp = false;
    bool mVersion = false;
    bool mFormats = false;
};

// Reads the file into the scene through the importer, with progress on a
// terminal. False also when the reader went on past an error, named in its
// status (a mesh whose faces name points it lacks, records it could not
// read) or in a file notification (a COLLADA index list cut short): the
// scene lacks what the error cost, so every scene program refuses it as it
// refuses a failed read (ZevImportWhole). The importer's status says why,
// or on success what the reader said beside the scene: its own report and
// its notes, which `report`, when given, receives apart from the notes.
bool ImportScene(ZevImporter& importer, const std::string& path, ZevIOSettings* settings, ZevScene& scene,
                 const char* program, std::string* report = nullptr);

// "<program>: <problem>; usage: <usage>" as one line on standard error;
// the exit code of a refused command line.
int RefuseArgument(const char* program, const std::string& problem, const char* usage);

// Prints the toolkit's and the program's version on standard output.
int PrintVersion(const char* program);

// Shows "<program>: <task> NN%" on standard error while a read or write
// runs, once it has run for a second, and only when standard error is a
// terminal, with the seconds gone (readers that report no steps show only
// those). The line is ended when the task is.
class TerminalProgress {
public:
    TerminalProgress(const char* program, const char* task);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // The importer's and exporter's progress callback; user data is this.
    static bool Report(void* userData, float percent, const char* status);

private:
    // The line as it stands: percent once one was reported, seconds gone.
    void Print();

    std::string mLine;
    std::atomic<int> mPercent{-1};
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mFinished = false;
    bool mShown = false;
    long mSeconds = 0;
    std::thread mTicker;
};
