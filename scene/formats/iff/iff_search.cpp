/*
 * Finds files by trying the directories of a search list in order, and keeps the folders that such
 * lists are built from. One process-wide state holds the current list, the move-to-front switch
 * and the two folder texts. FlParseSearchPath turns text into entries ending in "/", so that
 * FlFindFile can simply put an entry in front of the name. FlFindCommand and FlFindDriver reuse
 * FlFindFile by making a list of their own current for one lookup and then putting the previous
 * list back.
 */
#include "scene/formats/iff/iff_search.h"

#include "scene/core/zev_alloc.h"
#include "scene/formats/iff/iff_error.h"
#include "scene/formats/iff/iff_names.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kIffSearchTextLimit = 4095;
// Measured before trailing slashes are trimmed; an entry of exactly 260 characters is kept.
constexpr size_t kIffSearchEntryLimit = 260;

// The folder texts stay null until first asked for or set, and are owned here.
struct IffSearchState {
    FlSearchList* current = nullptr;
    bool moveToFront = false;
    char* graph = nullptr;
    char* project = nullptr;
};

IffSearchState& IffSearch()
{
    static IffSearchState state;
    return state;
}

// The memory is raw, so each field of the list has to be set here. Flags of 0 make the list
// library-owned, which lets FlUseSearchList release it.
FlSearchList* IffNewSearchList(uint32_t flags)
{
    auto* list = static_cast<FlSearchList*>(ZevMalloc(sizeof(FlSearchList)));
    FlListInit(&list->list);
    list->flags = flags;
    return list;
}

void IffReleaseUnlessOwned(FlSearchList* list)
{
    if (list && !(list->flags & kFlSearchListCallerOwned))
        FlFreeSearchList(list);
}

// The first test keeps name[1] from being read past the end of an empty name.
bool IffHasDriveLetter(const char* name) { return name[0] != '\0' && name[1] == ':'; }

// A readable (for "r+" also writable) existing file that is not a folder;
// errno tells why not.
bool IffUsableFile(const std::string& path, int accessMode)
{
    if (FlAccess(path.c_str(), accessMode) != 0)
        return false;
    struct stat status {};
    if (FlStat(path.c_str(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode)) {
        // The status call succeeded, so errno must be set by hand; FlFindFile reads it after a
        // refusal.
        errno = EISDIR;
        return false;
    }
    return true;
}

void IffFoundFile()
{
    FlSetError(0);
    FlSetSavedErrno(0);
}

FlSearchList* IffPathSearchList()
{
    // Built once, on the first call, so later changes of "PATH" are not seen. The caller-owned
    // mark keeps the list from being released when another replaces it.
    static FlSearchList* list = [] {
        FlSearchList* made = IffNewSearchList(kFlSearchListCallerOwned);
        const char* path = std::getenv("PATH");
        if (path) {
            // Directories on "PATH" are separated by colons here.
            std::string text(path);
            // The parser splits at ';', not ':'. "/bin:/usr/bin" becomes the entries "/bin/" and
            // "/usr/bin/".
            for (char& c : text)
                if (c == ':')
                    c = ';';
            FlParseSearchPath(made, text.c_str());
        }
        return made;
    }();
    return list;
}

} // namespace

FlSearchList* FlNewSearchList(const char* text)
{
    FlSearchList* list = IffNewSearchList(kFlSearchListCallerOwned);
    FlParseSearchPath(list, text);
    return list;
}

void FlFreeSearchList(FlSearchList* list)
{
    if (!list)
        return;
    // Freeing the current list leaves none current, rather than a pointer to released memory.
    if (IffSearch().current == list)
        IffSearch().current = nullptr;
    FlListClear(&list->list);
    ZevFree(list);
}

// The new list is complete before the old one is released, so the text may even come from an entry
// of the old list.
void FlSetSearchPath(const char* text)
{
    FlSearchList* list = IffNewSearchList(0);
    FlParseSearchPath(list, text);
    FlUseSearchList(list);
}

// Appends to whatever list is current, including a caller-owned one.
void FlAddSearchPath(const char* text)
{
    if (!IffSearch().current)
        IffSearch().current = IffNewSearchList(0);
    FlParseSearchPath(IffSearch().current, text);
}

void FlUseSearchList(FlSearchList* list)
{
    FlSearchList* previous = IffSearch().current;
    IffSearch().current = list;
    // Making the current list current again must not release it.
    if (previous != list)
        IffReleaseUnlessOwned(previous);
}

// Ownership does not change, so a caller that swaps for a single lookup must swap the previous
// list back.
FlSearchList* FlSwapSearchList(FlSearchList* list)
{
    FlSearchList* previous = IffSearch().current;
    IffSearch().current = list;
    return previous;
}

FlSearchList* FlCurrentSearchList() { return IffSearch().current; }

void FlParseSearchPath(FlSearchList* list, const char* text)
{
    if (!list || !text)
        return;
    // Works on a bounded copy; text past the limit is cut off, even in the middle of an entry.
    const std::string whole(text, strnlen(text, kIffSearchTextLimit));
    size_t start = 0;
    // Ends because the last entry sets start to size + 1. "a//;;b" gives "a/" and "b/", the empty
    // piece between being skipped.
    while (start <= whole.size()) {
        size_t end = whole.find_first_of("\t;", start);
        if (end == std::string::npos)
            end = whole.size();
        std::string entry = whole.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        if (entry.size() > kIffSearchEntryLimit) {
            FlSetSystemError(ENAMETOOLONG);
            continue;
        }
        // An entry "/" is trimmed to nothing and gets its slash back, so the root stays usable.
        while (!entry.empty() && entry.back() == '/')
            entry.pop_back();
        entry += '/';
        FlListAddTail(&list->list, FlNodeNew(sizeof(FlNode), entry.c_str(), 0));
    }
}

void FlSetMoveToFront(bool on) { IffSearch().moveToFront = on; }

const char* FlFindFile(const char* name, const char* mode)
{
    if (!name || !*name) {
        FlSetError(kFlEmptyName);
        return nullptr;
    }
    if (!mode || mode[0] != 'r') {
        FlSetError(kFlInvalidArguments);
        return nullptr;
    }
    // Only the exact mode "r+" also requires write permission.
    const int accessMode = std::strcmp(mode, "r+") == 0 ? (R_OK | W_OK) : R_OK;
    FlSearchList* list = IffSearch().current;
    const bool searched = name[0] != '0' && name[0] != '/' && name[0] != '\\' && !IffHasDriveLetter(name);
    if (list && searched) {
        bool permissionDenied = false;
        // The list closes with a node whose next is null; that node is not an entry and is not
        // tried.
        for (FlNode* entry = list->list.front.next; entry->next; entry = entry->next) {
            if (IffUsableFile(std::string(entry->name ? entry->name : "") + name, accessMode)) {
                IffFoundFile();
                // The loop's position no longer matters after the move, because the function
                // returns at once.
                if (IffSearch().moveToFront)
                    FlListAddHead(&list->list, entry);
                return entry->name ? entry->name : "";
            }
            if (errno == EPERM)
                permissionDenied = true;
        }
        // Without a recorded EPERM, the number reported is the one left by the last directory
        // tried.
        FlSetSystemError(permissionDenied ? EPERM : (errno ? errno : ENOENT));
        return nullptr;
    }
    if (IffUsableFile(name, accessMode)) {
        IffFoundFile();
        return "";
    }
    FlSetSystemError(errno ? errno : ENOENT);
    return nullptr;
}

// Looks up only the first word of the line. The result points into the "PATH" list, which stays
// alive for the process, so it remains valid after the swap back.
const char* FlFindCommand(const char* commandLine)
{
    if (!commandLine)
        return nullptr;
    const char* start = commandLine + std::strspn(commandLine, " \t");
    const std::string program(start, std::strcspn(start, " \t"));
    FlSearchList* previous = FlSwapSearchList(IffPathSearchList());
    const char* found = FlFindFile(program.c_str(), "r");
    FlSwapSearchList(previous);
    return found;
}

int FlLibraryPath(char* buffer, size_t size, const char* name)
{
    const char* home = std::getenv("HOME");
    const char* flib = std::getenv("FLIB");
    const char* psoft = std::getenv("PSOFT");
    // An unset variable becomes empty text, so without "HOME" the second entry for "drivers" reads
    // "/.flib/drivers".
    home = home ? home : "";
    flib = flib ? flib : "";
    psoft = psoft ? psoft : "";
    const char* graph = FlGetGraphProj(nullptr);
    name = name ? name : "";
    return std::snprintf(buffer, size,
                         ". %s/.flib/%s %s/.psoft/%s %s/flib/%s %s/psoft/%s %s/%s %s/%s /usr/lib/flib/%s "
                         "/usr/lib/psoft/%s /usr/local/psoft/lib/%s /usr/local/spi/lib/%s",
                         home, name, home, name, graph, name, graph, name, flib, name, psoft, name, name, name, name,
                         name);
}

char* FlFindDriver(const char* driverName)
{
    if (!driverName || !*driverName)
        return nullptr;
    // A call without a buffer only measures; the text then gets that length plus one for the
    // terminator.
    const int length = FlLibraryPath(nullptr, 0, "drivers");
    if (length < 0)
        return nullptr;
    std::vector<char> text(static_cast<size_t>(length) + 1);
    FlLibraryPath(text.data(), text.size(), "drivers");
    // The library path is separated by spaces, while the parser expects ';'.
    for (char& c : text)
        if (c == ' ')
            c = ';';
    FlSearchList* drivers = IffNewSearchList(kFlSearchListCallerOwned);
    FlParseSearchPath(drivers, text.data());
    FlSearchList* previous = FlSwapSearchList(drivers);
    const char* found = FlFindFile(driverName, "r");
    FlSwapSearchList(previous);
    char* result = nullptr;
    // The found text lies in an entry of the temporary list, so it is copied before that list is
    // freed.
    if (found && FlAccess((std::string(found) + driverName).c_str(), F_OK) == 0)
        result = ZevStrDup(found);
    FlFreeSearchList(drivers);
    return result;
}

// The environment is read once per folder and then remembered; later changes reach this state only
// through FlSetGraphProj. The returned texts stay owned here.
const char* FlGetGraphProj(const char** project)
{
    IffSearchState& state = IffSearch();
    if (!state.graph) {
        const char* graph = std::getenv("GRAPH");
        state.graph = ZevStrDup(graph ? graph : ".");
    }
    if (project) {
        if (!state.project) {
            const char* value = std::getenv("PROJ");
            state.project = ZevStrDup(value ? value : ".");
        }
        *project = state.project;
    }
    return state.graph;
}

// Texts handed out by FlGetGraphProj for a replaced folder are no longer valid afterwards.
// Commands started later inherit the new values through the environment.
void FlSetGraphProj(const char* graph, const char* project)
{
    IffSearchState& state = IffSearch();
    if (graph) {
        ZevFree(state.graph);
        state.graph = ZevStrDup(graph);
        ::setenv("GRAPH", graph, 1);
    }
    if (project) {
        ZevFree(state.project);
        state.project = ZevStrDup(project);
        ::setenv("PROJ", project, 1);
    }
}
