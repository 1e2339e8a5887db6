/*
 * Shares among the command line tools what they do alike: finding readers and writers by a path's
 * extension, answering requests for help, version and formats, refusing arguments, and importing a
 * scene with progress shown. Lookups and listings draw on the plugin registry, which belongs to a
 * manager and is used only while that exists. Requests are first collected during parsing and
 * answered afterwards in one go. Progress is drawn by a separate thread that shares a percentage
 * with the importing or exporting one and is stopped by the display's destructor.
 */
#include "command_line.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_string.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_whole_import.h"
#include "scene/model/zev_scene.h"

#include <cctype>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

std::string Lower(std::string text)
{
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char above 127 can have.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Several formats may share an extension, so each is listed once, in lower case and in the order
// of first appearance: OBJ, zev, ZEV gives ".obj .zev". A missing or empty extension is skipped.
std::string ExtensionList(int count, const ZevIOPluginRegistry& registry, bool writers)
{
    std::vector<std::string> seen;
    std::string list;
    for (int id = 0; id < count; ++id) {
        const char* extension =
            writers ? registry.GetWriterFormatExtension(id) : registry.GetReaderFormatExtension(id);
        if (!extension || !*extension)
            continue;
        const std::string lower = Lower(extension);
        bool known = false;
        for (const std::string& earlier : seen)
            known = known || earlier == lower;
        if (known)
            continue;
        seen.push_back(lower);
        list += (list.empty() ? "." : " .") + lower;
    }
    return list;
}

} // namespace

// Only the last path component is searched, so dots in folder names do not count: v1.2/scene gives
// "". Scene.OBJ gives "obj", a.tar.gz gives "gz", and a name ending in a dot gives "".
std::string FileExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return std::string();
    return Lower(name.substr(dot + 1));
}

std::string ExtensionNamed(const std::string& path)
{
    const std::string extension = FileExtension(path);
    return extension.empty() ? "a name without extension" : "the extension ." + extension;
}

int ReaderForPath(const ZevIOPluginRegistry& registry, const std::string& path)
{
    const std::string extension = FileExtension(path);
    // A name without an extension gives -1 without asking the registry, the same result callers
    // treat as no reader.
    return extension.empty() ? -1 : registry.FindReaderIdByExtension(extension.c_str());
}

int WriterForPath(const ZevIOPluginRegistry& registry, const std::string& path)
{
    const std::string extension = FileExtension(path);
    return extension.empty() ? -1 : registry.FindWriterIdByExtension(extension.c_str());
}

std::string ReadableExtensions(const ZevIOPluginRegistry& registry)
{
    return ExtensionList(registry.GetReaderFormatCount(), registry, false);
}

std::string WritableExtensions(const ZevIOPluginRegistry& registry)
{
    return ExtensionList(registry.GetWriterFormatCount(), registry, true);
}

std::string ReaderListing(const ZevIOPluginRegistry& registry)
{
    std::string text = "readers:\n";
    char line[512];
    for (int id = 0; id < registry.GetReaderFormatCount(); ++id) {
        const char* extension = registry.GetReaderFormatExtension(id);
        const char* description = registry.GetReaderFormatDescription(id);
        std::snprintf(line, sizeof(line), "  %2d  %-4s %s\n", id, extension ? extension : "",
                      description ? description : "");
        text += line;
    }
    return text;
}

std::string FormatListing(const ZevIOPluginRegistry& registry)
{
    std::string text = ReaderListing(registry);
    char line[512];
    text += "writers:\n";
    for (int id = 0; id < registry.GetWriterFormatCount(); ++id) {
        const char* extension = registry.GetWriterFormatExtension(id);
        const char* description = registry.GetWriterFormatDescription(id);
        std::snprintf(line, sizeof(line), "  %2d  %-4s %s", id, extension ? extension : "",
                      description ? description : "");
        text += line;
        // A writer without a version list gets no such part on its line. The list itself ends with
        // a null pointer.
        if (const char* const* versions = registry.GetWriterVersions(id)) {
            text += " versions";
            for (; *versions; ++versions)
                text += std::string(" ") + *versions;
        }
        text += "\n";
    }
    return text;
}

// Only remembers the request and says whether the argument was one, so the caller can go on to
// test its own options after false.
bool CommonRequests::Take(const std::string& argument)
{
    if (argument == "--help" || argument == "-h")
        return mHelp = true;
    if (argument == "--version")
        return mVersion = true;
    if (argument == "--formats")
        return mFormats = true;
    return false;
}

// Help wins over version, and version over formats, whatever their order on the command line. With
// none asked for, the result is -1 and the caller carries on.
int CommonRequests::Answer(const ProgramText& text) const
{
    if (mVersion && !mHelp)
        return PrintVersion(text.name);
    if (!mHelp && !mFormats)
        return -1;
    ZevManager* manager = ZevManager::Create();
    const ZevIOPluginRegistry& registry = *manager->GetIOPluginRegistry();
    const std::string listing = FormatListing(registry);
    const std::string readers = ReaderListing(registry);
    // Both listings are finished strings by now, so the registry is no longer needed when they are
    // printed.
    manager->Destroy();
    if (mHelp)
        std::printf("usage: %s\n\n%s\n%s\n%s\n%s\n%s", text.usage, text.options,
                    text.readsOnly ? "formats (extension, description):"
                                   : "formats (extension, description, versions written):",
                    text.readsOnly ? readers.c_str() : listing.c_str(), text.formatNotes, text.exitCodes);
    else
        std::fputs(listing.c_str(), stdout);
    return kExitDone;
}

int RefuseArgument(const char* program, const std::string& problem, const char* usage)
{
    std::fprintf(stderr, "%s: %s; usage: %s\n", program, problem.c_str(), usage);
    return kExitRefused;
}

int PrintVersion(const char* program)
{
    std::printf("%s (scene toolkit %s)\n", program, ZevManager::GetVersion(true));
    return kExitDone;
}

TerminalProgress::TerminalProgress(const char* program, const char* task)
    : mLine(std::string(program) + ": " + task)
{
    // Without a terminal no thread is started, so redirected error output stays free of progress
    // lines.
    if (::isatty(STDERR_FILENO) != 1)
        return;
    mTicker = std::thread([this] {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mMutex);
        // A task that ends within the first second shows nothing. The wait also checks mFinished,
        // so an end signalled before the thread began waiting is not missed.
        if (mDone.wait_for(lock, std::chrono::seconds(1), [this] { return mFinished; }))
            return;
        // Redraws about four times a second until the end is signalled. The mutex is held while
        // printing and released during each wait, which lets the destructor set mFinished.
        do {
            mSeconds = static_cast<long>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
            Print();
            mShown = true;
        } while (!mDone.wait_for(lock, std::chrono::milliseconds(250), [this] { return mFinished; }));
    });
}

TerminalProgress::~TerminalProgress()
{
    if (!mTicker.joinable())
        return;
    {
        // The flag is set under the mutex so that the change cannot fall between the thread's
        // check and its wait, which would delay the end by a full interval.
        std::lock_guard<std::mutex> lock(mMutex);
        mFinished = true;
    }
    mDone.notify_all();
    mTicker.join();
    // After the join this thread alone uses the members. The line is drawn once more with the last
    // percentage and then closed, but only if it was ever shown.
    if (mShown) {
        Print();
        std::fputc('\n', stderr);
    }
}

void TerminalProgress::Print()
{
    const int percent = mPercent.load();
    // Zero is left out, since it may mean that nothing has been reported yet. The leading carriage
    // return draws over the previous line.
    if (percent > 0)
        std::fprintf(stderr, "\r%s %3d%% %lds", mLine.c_str(), percent, mSeconds);
    else
        std::fprintf(stderr, "\r%s %lds", mLine.c_str(), mSeconds);
    std::fflush(stderr);
}

// Called by the importer or exporter, it only stores the percentage, cut to a whole number, and
// leaves the printing to the thread. A null userData is ignored.
bool TerminalProgress::Report(void* userData, float percent, const char*)
{
    if (auto* self = static_cast<TerminalProgress*>(userData))
        self->mPercent.store(static_cast<int>(percent));
    return true;
}

bool ImportScene(ZevImporter& importer, const std::string& path, ZevIOSettings* settings, ZevScene& scene,
                 const char* program, std::string* report)
{
    TerminalProgress progress(program, "reading");
    importer.SetProgressCallback(&TerminalProgress::Report, &progress);
    ZevString own;
    // The whole import runs only if Initialize succeeds; otherwise the report stays empty. The
    // report is handed over on failure too, and the importer stays with the caller, who reads the
    // error from its status.
    const bool imported = importer.Initialize(path.c_str(), -1, settings) && ZevImportWhole(importer, &scene, &own);
    if (report)
        *report = own.Buffer();
    return imported;
}
