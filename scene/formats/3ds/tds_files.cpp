#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"

#include <cstring>

namespace {

struct ThreeDsFileTable {
    ThreeDsFile** slots = nullptr;
    uint8_t slotsInUse = 0;
    ThreeDsFile* current = nullptr;
    uint8_t currentSlot = 0;
};

ThreeDsFileTable& FileTable()
{
    static ThreeDsFileTable table;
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
    ZevFree(record);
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
    *out = record;
}

ThreeDsFile* ThreeDsFindOpenFile(const char* path)
{
    const ThreeDsFileTable& table = FileTable();
    if (!path || !table.slots)
        return nullptr;
    for (int i = 0; i < table.slotsInUse; ++i) {
        ThreeDsFile* record = table.slots[i];
        if (record && record->path && strcmp(record->path, path) == 0)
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
        // Reopened in the other mode: the old record gives way.
        ThreeDsCloseFile(existing);
    }
    ZevFile* file = new ZevFile;
    if (!file->Open(path, fileMode == kThreeDsModeRead ? ZevFile::eRead : ZevFile::eWrite, true)) {
        delete file;
        ThreeDsPushError(ERR_OPENING_FILE);
        return nullptr;
    }
    return ThreeDsOpenFileObject(file, path, fileMode);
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
        record->file->Close();
        if (record->removeOnClose && record->path)
            remove(record->path);
    }
    DestroyFileRecord(record);
}

void ThreeDsCloseAllFiles()
{
    ThreeDsFileTable& table = FileTable();
    if (!table.slots)
        return;
    for (int i = 0; i < table.slotsInUse; ++i) {
        if (table.slots[i])
            ThreeDsCloseFile(table.slots[i]);
        if (ThreeDsErrorsPending())
            return;
    }
    ThreeDsReleaseFileTable();
}
