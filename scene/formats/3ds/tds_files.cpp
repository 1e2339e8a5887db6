#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_string.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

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

void DestroyFileRecord(ThreeDsFile* record)
{
    ThreeDsFileTable& table = FileTable();
    if (table.current == record)
        table.current = nullptr;
    ThreeDsUnregisterFile(record);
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
    ZevFile* stream = ThreeDsCurrentStream();
    return stream ? stream->Tell() : 0;
}

void ThreeDsSeek(int64_t offset)
{
    if (ZevFile* stream = ThreeDsCurrentStream())
        stream->Seek(offset, 0);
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
    if (record->file && record->file->IsOpen())
        FinishWrittenFile(record, record->file->Close());
    else
        FinishWrittenFile(record, true);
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
