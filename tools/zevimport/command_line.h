#pragma once

// What the scene programs share on their command lines: the formats as the
// plug-in registry has them, the choice of reader and writer by a file's
// extension, the answer to a bad argument, and progress on a terminal.

#include <chrono>
#include <string>

class ZevIOPluginRegistry;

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

// The forms and versions behind the listing, for --help.
extern const char kFormatNotes[];

// "<program>: <problem>; usage: <usage>" as one line on standard error;
// the exit code of a refused command line.
int RefuseArgument(const char* program, const std::string& problem, const char* usage);

// Prints the toolkit's and the program's version on standard output.
int PrintVersion(const char* program);

// Shows "<program>: <task> NN%" on standard error while a read or write
// runs, once it has run for a second, and only when standard error is a
// terminal; the line is ended when the task is.
class TerminalProgress {
public:
    TerminalProgress(const char* program, const char* task);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // The importer's and exporter's progress callback; user data is this.
    static bool Report(void* userData, float percent, const char* status);

private:
    std::string mProgram;
    std::string mTask;
    bool mTerminal = false;
    bool mShown = false;
    int mLastPercent = -1;
    std::chrono::steady_clock::time_point mStart;
};
