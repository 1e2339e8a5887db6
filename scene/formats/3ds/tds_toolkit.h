#pragma once

// State of the 3DS toolkit: the error list with its pending flag and status
// sink, and the table of open files with the current file through which
// every chunk read and write goes. Each thread has its own toolkit state, so
// threads never see each other's errors or files; nothing here is locked.

#include <cstdint>
#include <cstdio>

class ZevFile;
class ZevStatus;

// Error codes; the names are the tags their messages start with.
enum ThreeDsErrorCode : int32_t {
    ERR_NO_MEM = 1,
    ERR_INVALID_ARG = 2,
    ERR_INVALID_DATA = 3,
    ERR_INVALID_CHUNK = 4,
    ERR_INVALID_DATABASE = 5,
    ERR_WRONG_DATABASE = 6,
    ERR_UNFOUND_CHUNK = 7,
    ERR_WRONG_OBJECT = 8,
    ERR_NO_SUCH_FILE = 9,
    ERR_INIT_FAILED = 10,
    ERR_OPENING_FILE = 11,
    ERR_CLOSING_FILE = 12,
    ERR_READING_FILE = 13,
    ERR_CREATING_DATABASE = 14,
    ERR_READING_DATABASE = 15,
    ERR_WRITING_DATABASE = 16,
    ERR_WRITING_FILE = 17,
    ERR_STRING_TOO_LONG = 18,
    ERR_TOO_MANY_FILES = 19,
    N_ERRORS = 22,
};

struct ThreeDsErrorEntry {
    int32_t code;
    const char* text;
};

constexpr int kThreeDsErrorListSize = 20;

// Records code with its text, raises the pending flag and mirrors the text
// into the status sink (code 1). Code 0 only resets the last error code.
void ThreeDsPushError(int32_t code);
bool ThreeDsErrorsPending();
const char* ThreeDsErrorText(int32_t code);
const char* ThreeDsLastErrorText();
int32_t ThreeDsLastError();
// Positions 19 down to 0 whose code is not 0, one text per line.
void ThreeDsPrintErrors(FILE* stream);
// The pending flag, the last code, the place of a refusal and the 20
// positions; the overflow entry keeps its code.
void ThreeDsClearErrors();
// The 20 positions, then the overflow entry.
const ThreeDsErrorEntry* ThreeDsErrorList();
// The system's error (errno) behind the first write or close error pushed
// since the list was cleared; 0 for none.
int ThreeDsSystemError();

// What a read took otherwise than the file's counts say (a list holding
// more than its count announces, a main chunk shorter than what it holds):
// read soundly, and noted for the reader to say. At most 16 notes of up to
// 255 characters are kept; the count goes on past them.
constexpr int kThreeDsReadNoteLimit = 16;
void ThreeDsNoteRead(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A note of where the read is refused, the read failing after it: the
// status the errors pushed after it set carries it after their text.
void ThreeDsNoteRefusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ThreeDsReadNoteCount();
// Null past the notes kept.
const char* ThreeDsReadNoteAt(int index);
void ThreeDsClearReadNotes();

// The status the reader and writer install while they work; none otherwise.
void ThreeDsSetStatus(ZevStatus* status);
ZevStatus* ThreeDsStatus();

constexpr uint8_t kThreeDsNoSlot = 255;
constexpr int kThreeDsMaxFiles = 252;

enum ThreeDsFileMode : uint32_t {
    kThreeDsModeRead = 1,
    kThreeDsModeWrite = 2,
    kThreeDsModeReadWrite = 3,
};

struct ThreeDsReadView;

struct ThreeDsFile {
    // Owned; made with new, destroyed with delete.
    ZevFile* file;
    char* path;
    uint32_t mode;
    uint8_t slot;
    // Set on a read record whose path was reopened for writing: it goes on
    // reading the old file and is no longer found by its path.
    uint8_t removeOnClose;
    // A record open for writing writes here, beside path; closing renames
    // it over path when no error is pending and removes it otherwise, so a
    // failed write leaves the old file. Owned; none for other records.
    char* temporaryPath;
    // A record open for reading only or for writing only goes through this
    // window on its file (made on first use): positions are kept here, so
    // going from chunk to chunk moves no file position and patching a chunk
    // length that is still in the window writes nothing; a reading record
    // asks its file's size once. Owned; none for other records.
    ThreeDsReadView* view;
};

// Longest path a record takes.
constexpr uint32_t kThreeDsMaxPathLength = 513;

bool ThreeDsInitFileTable();
void ThreeDsReleaseFileTable();
// The first empty slot, or a new one; ERR_TOO_MANY_FILES past 252.
bool ThreeDsRegisterFile(ThreeDsFile* record);
void ThreeDsUnregisterFile(ThreeDsFile* record);
bool ThreeDsIsFileSlotValid(uint8_t slot);
inline bool ThreeDsIsFileOpen(uint8_t slot) { return ThreeDsIsFileSlotValid(slot); }
ThreeDsFile* ThreeDsFileOfSlot(uint8_t slot);
// A slot that holds no record (255 included) leaves the current file.
void ThreeDsSetCurrentFileBySlot(uint8_t slot);
void ThreeDsSetCurrentFile(ThreeDsFile* record);
ThreeDsFile* ThreeDsCurrentFile();
uint8_t ThreeDsCurrentFileSlot();
// Null while no file is current.
ZevFile* ThreeDsCurrentStream();
void ThreeDsSetCurrentStream(ZevFile* file);
const char* ThreeDsCurrentFilePath();
// A copy of the path (at most 513 characters, ERR_STRING_TOO_LONG) becomes
// the current record's path.
void ThreeDsSetCurrentFilePath(const char* path);
int64_t ThreeDsTell();
void ThreeDsSeek(int64_t offset);
// Bytes read from or written to the current file at its position, which
// moves past them; 0 while no file is current.
uint64_t ThreeDsReadCurrent(void* data, uint64_t size);
uint64_t ThreeDsWriteCurrent(const void* data, uint64_t size);
// The next size bytes of the current file when its reading window holds
// them, the position moved past them (what ThreeDsReadCurrent would copy);
// null otherwise, and nothing moves: the caller reads through
// ThreeDsReadCurrent then.
const uint8_t* ThreeDsTakeWindowBytes(uint64_t size);
// The bytes of the current file's reading window from its position on, and
// their count; null (count 0) without a reading window. Nothing moves.
const uint8_t* ThreeDsPeekWindowBytes(uint64_t* held);
// The current file's size in bytes; 0 while no file is current.
int64_t ThreeDsCurrentFileSize();
int64_t ThreeDsFileSize(ThreeDsFile* record);
// Puts what a record open for writing holds back into its file, so that the
// file object itself shows every byte; false when they did not all go.
// Writing a database and closing a record do it.
bool ThreeDsFlushFile(ThreeDsFile* record);

// A fresh unregistered record: no file, no path, mode 0, slot 255.
void ThreeDsInitFile(ThreeDsFile** out);
// Opens a path: mode text scanned for the first 'r' (read) or 'w' (write).
// An open path opened again in the same mode gives its record back.
ThreeDsFile* ThreeDsOpenFile(const char* path, const char* mode);
// Registers an already open file object (taken over) under a mode; the
// toolkit's tests and in-memory users read and write through it.
ThreeDsFile* ThreeDsOpenFileObject(ZevFile* file, const char* path, uint32_t mode);
// Closes and frees one record; a record open for writing puts its file in
// place of its path now, unless an error is pending.
void ThreeDsCloseFile(ThreeDsFile* record);
// Closes every record, error pending or not, then frees the table.
void ThreeDsCloseAllFiles();
// The record open on exactly that path (a read record moved aside is not).
ThreeDsFile* ThreeDsFindOpenFile(const char* path);
// Lets a path that is being read be opened for writing: the read record
// keeps its stream and position (the new file replaces the path only when
// the writer closes) and stops answering to the path.
bool ThreeDsMoveReadFileAside(ThreeDsFile* record);
