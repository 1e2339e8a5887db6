#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

struct ThreeDsReadView {
    // Reading: what the file holds from `start` on, `filled` bytes of it.
    // Writing: bytes from `start` on that the file does not have yet.
    uint8_t* bytes;
    // Bytes the window holds at most.
    uint64_t capacity;
    int64_t start;
    uint64_t filled;
    int64_t position;
    // -1 until asked: the file does not change while it is read.
    int64_t size;
    bool writing;
};

namespace {

// Large enough that a scene's small chunks come out of one fill (and that a
// mesh's chunk lengths are patched in memory), small enough to stay in the
// cache next to the records being read or written.
constexpr uint64_t kThreeDsViewBytes = 64 * 1024;

struct ThreeDsFileTable {
    ThreeDsFile** slots = nullptr;
    uint8_t slotsInUse = 0;
    ThreeDsFile* current = nullptr;
    uint8_t currentSlot = 0;
};

ThreeDsFileTable& FileTable()
{
    static thread_local ThreeDsFileTable table;
    return table;
}

// Puts a writing window's bytes in the file; false when they did not all go.
bool FlushView(ZevFile* file, ThreeDsReadView* view)
{
    if (!view->writing || view->filled == 0)
        return true;
    const uint64_t filled = view->filled;
    const int64_t start = view->start;
    view->filled = 0;
    view->start = view->position;
    return file->Seek(start, 0) && file->Write(view->bytes, filled) == filled;
}

void DropView(ThreeDsFile* record)
{
    if (!record->view)
        return;
    ZevFree(record->view->bytes);
    ZevFree(record->view);
    record->view = nullptr;
}

// The window of a record open for reading only or for writing only, made on
// first use; the position starts where the file is.
ThreeDsReadView* MakeView(ThreeDsFile* record)
{
    if ((record->mode != kThreeDsModeRead && record->mode != kThreeDsModeWrite) || !record->file)
        return nullptr;
    auto* view = static_cast<ThreeDsReadView*>(ZevMalloc(sizeof(ThreeDsReadView)));
    view->writing = record->mode == kThreeDsModeWrite;
    view->size = -1;
    view->capacity = kThreeDsViewBytes;
    if (!view->writing) {
        // A small file gets a window of its own size (asked once: reading
        // needs the size anyway); a file that cannot tell keeps the full one.
        view->size = record->file->GetSize();
        if (view->size > 0 && uint64_t(view->size) < kThreeDsViewBytes)
            view->capacity = uint64_t(view->size);
    }
    view->bytes = static_cast<uint8_t*>(ZevMalloc(view->capacity));
    view->position = record->file->Tell();
    view->start = view->position;
    view->filled = 0;
    record->view = view;
    return view;
}

// Asked before every read, seek and tell: the window made once answers at once.
inline ThreeDsReadView* ViewOf(ThreeDsFile* record) { return record->view ? record->view : MakeView(record); }

// Writes at the view's position: into the window while the bytes join or
// overwrite what it holds (a patched chunk length, say) and fit; otherwise
// the window goes to the file first. A block as large as the window goes
// straight out.
uint64_t WriteThroughView(ZevFile* file, ThreeDsReadView* view, const uint8_t* data, uint64_t size)
{
    const int64_t offset = view->position - view->start;
    const bool joins = offset >= 0 && uint64_t(offset) <= view->filled;
    if (!joins || uint64_t(offset) + size > kThreeDsViewBytes) {
        if (!FlushView(file, view))
            return 0;
        view->start = view->position;
        if (size >= kThreeDsViewBytes) {
            if (!file->Seek(view->position, 0))
                return 0;
            const uint64_t written = file->Write(data, size);
            view->position += int64_t(written);
            view->start = view->position;
            return written;
        }
    }
    const uint64_t at = uint64_t(view->position - view->start);
    std::memcpy(view->bytes + at, data, size);
    view->filled = std::max(view->filled, at + size);
    view->position += int64_t(size);
    return size;
}

// The next size bytes of a reading window when it holds them all, the
// position moved past them; null otherwise.
const uint8_t* TakeFromWindow(ThreeDsReadView* view, uint64_t size)
{
    const int64_t offset = view->position - view->start;
    if (offset < 0 || uint64_t(offset) > view->filled || size > view->filled - uint64_t(offset))
        return nullptr;
    view->position += int64_t(size);
    return view->bytes + offset;
}

// Reads at the view's position: from the window, refilled (one seek, one
// read) where it ends; a block as large as the window goes straight in.
uint64_t ReadThroughView(ZevFile* file, ThreeDsReadView* view, uint8_t* out, uint64_t size)
{
    uint64_t done = 0;
    while (done < size) {
        const int64_t offset = view->position - view->start;
        if (offset >= 0 && uint64_t(offset) < view->filled) {
            const uint64_t step = std::min<uint64_t>(size - done, view->filled - uint64_t(offset));
            std::memcpy(out + done, view->bytes + offset, step);
            done += step;
            view->position += int64_t(step);
            continue;
        }
        // The file's own position may have been moved by anyone holding it;
        // a stream that cannot seek reads on where it stands.
        if (!file->Seek(view->position, 0) && file->Tell() != view->position)
            break;
        if (size - done >= view->capacity) {
            const uint64_t got = file->Read(out + done, size - done);
            done += got;
            view->position += int64_t(got);
            break;
        }
        view->start = view->position;
        view->filled = file->Read(view->bytes, view->capacity);
        if (view->filled == 0)
            break;
    }
    return done;
}

void DestroyFileRecord(ThreeDsFile* record)
{
    ThreeDsFileTable& table = FileTable();
    if (table.current == record)
        table.current = nullptr;
    ThreeDsUnregisterFile(record);
    DropView(record);
    delete record->file;
    ZevFree(record->path);
    ZevFree(record->temporaryPath);
    ZevFree(record);
}

// A new file beside the path (exclusive, 0600) that a write record fills
// and closing puts in place. Its mode follows the file it replaces.
bool OpenTemporaryBeside(const char* path, ZevFile* file, ZevString& temporary)
{
    const std::string target(path);
    const size_t cut = target.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".") : target.substr(0, cut + 1);
    FILE* created = ZevFileUtils::CreateTemporary(folder.c_str(), ".tds-write-", temporary);
    if (!created)
        return false;
    fclose(created);
    struct stat existing;
    chmod(temporary, stat(path, &existing) == 0 ? (existing.st_mode & 07777) : 0644);
    if (file->Open(temporary, ZevFile::eWrite, true))
        return true;
    remove(temporary);
    return false;
}

// The write record's file replaces its path, or goes when an error is
// pending (the old file stays as it was).
void FinishWrittenFile(ThreeDsFile* record, bool closed)
{
    if (!record->temporaryPath)
        return;
    if (closed && !ThreeDsErrorsPending() && rename(record->temporaryPath, record->path) == 0)
        return;
    remove(record->temporaryPath);
    if (!closed)
        ThreeDsPushError(ERR_CLOSING_FILE);
}

}  // namespace

bool ThreeDsInitFileTable()
{
    ThreeDsFileTable& table = FileTable();
    table.slots = static_cast<ThreeDsFile**>(ZevCalloc(kThreeDsMaxFiles, sizeof(ThreeDsFile*)));
    table.slotsInUse = 0;
    table.currentSlot = 0;
    return true;
}

void ThreeDsReleaseFileTable()
{
    ThreeDsFileTable& table = FileTable();
    ZevFree(table.slots);
    table.slots = nullptr;
    table.slotsInUse = 0;
    table.currentSlot = 0;
    table.current = nullptr;
}

bool ThreeDsRegisterFile(ThreeDsFile* record)
{
    if (!record) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return false;
    }
    ThreeDsFileTable& table = FileTable();
    if (!table.slots)
        ThreeDsInitFileTable();
    int candidate = table.slotsInUse;
    for (int i = 0; i < table.slotsInUse; ++i) {
        if (!table.slots[i]) {
            candidate = i;
            break;
        }
    }
    if (candidate >= kThreeDsMaxFiles) {
        ThreeDsPushError(ERR_TOO_MANY_FILES);
        record->slot = kThreeDsNoSlot;
        return false;
    }
    table.slots[candidate] = record;
    record->slot = uint8_t(candidate);
    if (candidate == table.slotsInUse)
        ++table.slotsInUse;
    return true;
}

void ThreeDsUnregisterFile(ThreeDsFile* record)
{
    ThreeDsFileTable& table = FileTable();
    if (!record || !table.slots || record->slot >= table.slotsInUse)
        return;
    if (table.slots[record->slot] == record) {
        table.slots[record->slot] = nullptr;
        record->slot = kThreeDsNoSlot;
    }
}

bool ThreeDsIsFileSlotValid(uint8_t slot)
{
    return ThreeDsFileOfSlot(slot) != nullptr;
}

ThreeDsFile* ThreeDsFileOfSlot(uint8_t slot)
{
    const ThreeDsFileTable& table = FileTable();
    if (slot == kThreeDsNoSlot || !table.slots || slot >= table.slotsInUse)
        return nullptr;
    return table.slots[slot];
}

void ThreeDsSetCurrentFileBySlot(uint8_t slot)
{
    if (ThreeDsFile* record = ThreeDsFileOfSlot(slot))
        ThreeDsSetCurrentFile(record);
}

void ThreeDsSetCurrentFile(ThreeDsFile* record)
{
    ThreeDsFileTable& table = FileTable();
    table.current = record;
    table.currentSlot = record ? record->slot : 0;
}

ThreeDsFile* ThreeDsCurrentFile() { return FileTable().current; }

uint8_t ThreeDsCurrentFileSlot() { return FileTable().currentSlot; }

ZevFile* ThreeDsCurrentStream()
{
    ThreeDsFile* current = FileTable().current;
    return current ? current->file : nullptr;
}

void ThreeDsSetCurrentStream(ZevFile* file)
{
    ThreeDsFile* current = FileTable().current;
    if (!file || !current) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (current->view && !FlushView(current->file, current->view))
        ThreeDsPushError(ERR_WRITING_FILE);
    DropView(current);
    current->file = file;
}

const char* ThreeDsCurrentFilePath()
{
    ThreeDsFile* current = FileTable().current;
    return current ? current->path : nullptr;
}

void ThreeDsSetCurrentFilePath(const char* path)
{
    ThreeDsFile* current = FileTable().current;
    if (!current) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (ThreeDsCheckStringLength(path, kThreeDsMaxPathLength - 1) == 0 && ThreeDsErrorsPending())
        return;
    ZevFree(current->path);
    current->path = ThreeDsStrDup(path);
}

int64_t ThreeDsTell()
{
    ThreeDsFile* current = FileTable().current;
    if (!current || !current->file)
        return 0;
    if (ThreeDsReadView* view = ViewOf(current))
        return view->position;
    return current->file->Tell();
}

void ThreeDsSeek(int64_t offset)
{
    ThreeDsFile* current = FileTable().current;
    if (!current || !current->file)
        return;
    ThreeDsReadView* view = ViewOf(current);
    // A position before the start is refused, as the file refuses it.
    if (view && offset >= 0)
        view->position = offset;
    else if (!view)
        current->file->Seek(offset, 0);
}

uint64_t ThreeDsReadCurrent(void* data, uint64_t size)
{
    ThreeDsFile* current = FileTable().current;
    if (!current || !current->file || !data)
        return 0;
    ThreeDsReadView* view = ViewOf(current);
    if (view && !view->writing) {
        // Most reads are a value or a header inside the window.
        if (const uint8_t* held = TakeFromWindow(view, size)) {
            std::memcpy(data, held, size);
            return size;
        }
        return ReadThroughView(current->file, view, static_cast<uint8_t*>(data), size);
    }
    if (view) {
        // A file open for writing only reads nothing; it is asked all the same.
        if (!FlushView(current->file, view) || !current->file->Seek(view->position, 0))
            return 0;
        const uint64_t got = current->file->Read(data, size);
        view->position += int64_t(got);
        view->start = view->position;
        return got;
    }
    return current->file->Read(data, size);
}

const uint8_t* ThreeDsTakeWindowBytes(uint64_t size)
{
    ThreeDsFile* current = FileTable().current;
    if (!current || !current->file)
        return nullptr;
    ThreeDsReadView* view = ViewOf(current);
    return view && !view->writing ? TakeFromWindow(view, size) : nullptr;
}

const uint8_t* ThreeDsPeekWindowBytes(uint64_t* held)
{
    *held = 0;
    ThreeDsFile* current = FileTable().current;
    if (!current || !current->file)
        return nullptr;
    ThreeDsReadView* view = ViewOf(current);
    if (!view || view->writing)
        return nullptr;
    const int64_t offset = view->position - view->start;
    if (offset < 0 || uint64_t(offset) > view->filled)
        return nullptr;
    *held = view->filled - uint64_t(offset);
    return view->bytes + offset;
}

uint64_t ThreeDsWriteCurrent(const void* data, uint64_t size)
{
    ThreeDsFile* current = FileTable().current;
    if (!current || !current->file || !data)
        return 0;
    ThreeDsReadView* view = ViewOf(current);
    if (view && view->writing)
        return WriteThroughView(current->file, view, static_cast<const uint8_t*>(data), size);
    if (view) {
        // Written where the view stands; the window may no longer hold the
        // file's bytes.
        current->file->Seek(view->position, 0);
        const uint64_t written = current->file->Write(data, size);
        view->position += int64_t(written);
        view->filled = 0;
        view->size = -1;
        return written;
    }
    return current->file->Write(data, size);
}

int64_t ThreeDsFileSize(ThreeDsFile* record)
{
    if (!record || !record->file)
        return 0;
    ThreeDsReadView* view = ViewOf(record);
    if (!view)
        return record->file->GetSize();
    if (view->writing)
        return FlushView(record->file, view) ? record->file->GetSize() : 0;
    if (view->size < 0)
        view->size = record->file->GetSize();
    return view->size;
}

int64_t ThreeDsCurrentFileSize() { return ThreeDsFileSize(FileTable().current); }

bool ThreeDsFlushFile(ThreeDsFile* record)
{
    return !record || !record->view || !record->file || FlushView(record->file, record->view);
}

void ThreeDsInitFile(ThreeDsFile** out)
{
    if (!out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsFile* record = static_cast<ThreeDsFile*>(ZevMalloc(sizeof(ThreeDsFile)));
    record->file = nullptr;
    record->path = nullptr;
    record->mode = 0;
    record->slot = kThreeDsNoSlot;
    record->removeOnClose = 0;
    record->temporaryPath = nullptr;
    record->view = nullptr;
    *out = record;
}

ThreeDsFile* ThreeDsFindOpenFile(const char* path)
{
    const ThreeDsFileTable& table = FileTable();
    if (!path || !table.slots)
        return nullptr;
    for (int i = 0; i < table.slotsInUse; ++i) {
        ThreeDsFile* record = table.slots[i];
        if (record && !record->removeOnClose && record->path && strcmp(record->path, path) == 0)
            return record;
    }
    return nullptr;
}

ThreeDsFile* ThreeDsOpenFile(const char* path, const char* mode)
{
    if (!path || !mode) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    if (ThreeDsErrorsPending()) {
        ThreeDsPushError(ERR_INIT_FAILED);
        return nullptr;
    }
    if (ThreeDsCheckStringLength(path, kThreeDsMaxPathLength - 1) == 0 && ThreeDsErrorsPending())
        return nullptr;
    uint32_t fileMode = 0;
    if (ThreeDsCheckStringLength(mode, 30) > 0) {
        for (const char* c = mode; *c; ++c) {
            if (*c == 'r' || *c == 'w') {
                fileMode = *c == 'r' ? kThreeDsModeRead : kThreeDsModeWrite;
                break;
            }
        }
    }
    if (fileMode == 0) {
        ThreeDsPushError(ERR_INIT_FAILED);
        return nullptr;
    }
    if (ThreeDsFile* existing = ThreeDsFindOpenFile(path)) {
        if (existing->mode == fileMode)
            return existing;
        if (existing->mode & kThreeDsModeRead) {
            if (!ThreeDsMoveReadFileAside(existing))
                return nullptr;
        } else {
            // The writer finishes first; the reader then sees what it wrote.
            ThreeDsCloseFile(existing);
            if (ThreeDsErrorsPending())
                return nullptr;
        }
    }
    ZevFile* file = new ZevFile;
    ZevString temporary;
    const bool opened = fileMode == kThreeDsModeRead ? file->Open(path, ZevFile::eRead, true)
                                                     : OpenTemporaryBeside(path, file, temporary);
    if (!opened) {
        delete file;
        ThreeDsPushError(ERR_OPENING_FILE);
        return nullptr;
    }
    ThreeDsFile* record = ThreeDsOpenFileObject(file, path, fileMode);
    if (!record) {
        if (fileMode == kThreeDsModeWrite)
            remove(temporary);
        return nullptr;
    }
    if (fileMode == kThreeDsModeWrite)
        record->temporaryPath = ThreeDsStrDup(temporary);
    return record;
}

bool ThreeDsMoveReadFileAside(ThreeDsFile* record)
{
    if (!record) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return false;
    }
    // Nothing on disk moves: the open stream keeps the old file even after
    // the writer's file is renamed over the path.
    record->removeOnClose = 1;
    return true;
}

ThreeDsFile* ThreeDsOpenFileObject(ZevFile* file, const char* path, uint32_t mode)
{
    if (!file) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    ThreeDsFile* record = nullptr;
    ThreeDsInitFile(&record);
    record->file = file;
    record->mode = mode;
    record->path = ZevStrDup(path ? path : "");
    if (!ThreeDsRegisterFile(record)) {
        record->file = nullptr;
        DestroyFileRecord(record);
        delete file;
        return nullptr;
    }
    return record;
}

void ThreeDsCloseFile(ThreeDsFile* record)
{
    if (!record)
        return;
    if (record->file && record->file->IsOpen()) {
        // Both run: the file closes even when its last bytes did not go.
        const bool flushed = ThreeDsFlushFile(record);
        const bool closed = record->file->Close();
        FinishWrittenFile(record, flushed && closed);
    } else {
        FinishWrittenFile(record, true);
    }
    DestroyFileRecord(record);
}

void ThreeDsCloseAllFiles()
{
    ThreeDsFileTable& table = FileTable();
    if (!table.slots)
        return;
    // Every record goes, so no file stays open after a failure.
    for (int i = 0; i < table.slotsInUse; ++i)
        if (table.slots[i])
            ThreeDsCloseFile(table.slots[i]);
    ThreeDsReleaseFileTable();
}
