/*
 * Collects the toolkit's errors and read notes in one fixed-size state per thread, so a failure is
 * seen only by code running on the thread that pushed it. A pushed error goes into a list, raises
 * a pending flag that stays up until the errors are cleared, and is passed on to the attached
 * ZevStatus if there is one. Read notes are kept apart from errors: clearing one leaves the other.
 * A refusal belongs to both, since its text is stored as a note and also added to the status
 * message of errors pushed after it.
 */
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_status.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct ThreeDsErrorState {
    // A code of 0 marks a free entry and ends the list. The extra last entry is reserved for
    // overflow: with a list size of 10, entries 0 to 8 take errors, entry 9 stays 0 as the end,
    // and entry 10 is the overflow.
    ThreeDsErrorEntry entries[kThreeDsErrorListSize + 1] = {};
    int32_t lastCode = 0;
    bool pending = false;
    // errno when the first write or close error was pushed.
    int systemError = 0;
    ZevStatus* status = nullptr;
    // Fixed room, as the error list: no allocation, nothing to free.
    char notes[kThreeDsReadNoteLimit][256] = {};
    // Counts the notes made, including those that found no room, so it can exceed
    // kThreeDsReadNoteLimit and must not index notes unchecked.
    int noteCount = 0;
    // Where the read is refused, for the errors pushed after it.
    char refusal[256] = {};
};

ThreeDsErrorState& ErrorState()
{
    static thread_local ThreeDsErrorState state;
    return state;
}

const char* const kNoErrorsText = "3DS-NO_FTK_ERRORS: No errors are pending";
const char* const kUnknownErrorText = "Unknown error code was encountered";
const char* const kTooManyErrorsText = "3DS-N_ERRORS: More errors were reported then could be recorded.";

// Indexed directly by error code, so the order has to follow the ERR_ constants. The 20 texts
// cover codes 0 to 19; a code of 20 or a negative one falls through to the unknown text.
const char* const kErrorTexts[] = {
    kNoErrorsText,
    "3DS-ERR_NO_MEM: Not enough memory to complete operation",
    "3DS-ERR_INVALID_ARG: The argument passed to the function is invalid.  Usually caused by a NULL pointer or an out of range numeric argument.",
    "3DS-ERR_INVALID_DATA: The structure passed as an argument to the function has invalid or out of range data in its fields.",
    "3DS-ERR_INVALID_CHUNK: An invalid chunk structure was encountered while reading the database. Usually caused by a corrupt database or file",
    "3DS-ERR_INVALID_DATABASE: The database passed as an argument has not be created yet.",
    "3DS-ERR_WRONG_DATABASE: The database passed as an argument is the wrong kind of database for this function.",
    "3DS-ERR_UNFOUND_CHUNK: The database is missing important file chunks needed to fill out the requested structure.  Usually caused by a corrupt database or file",
    "3DS-ERR_WRONG_OBJECT: The name passed to the functions exists, but is not the type of object asked for.  For example, asking for a mesh object with the GetCameraByName3ds function.",
    "3DS-ERR_NO_SUCH_FILE: The filename passed as an argument for reading does not exist",
    "3DS-ERR_INIT_FAILED: Failed to initialize structure passed as an argument",
    "3DS-ERR_OPENING_FILE: Could not open requested file",
    "3DS-ERR_CLOSING_FILE: Could not close requested file",
    "3DS-ERR_READING_FILE: Error occurred while reading file",
    "3DS-ERR_CREATING_DATABASE: Error occurred while creating database",
    "3DS-ERR_READING_DATABASE: Error occurred while reading database",
    "3DS-ERR_WRITING_DATABASE: Error occurred while writing database",
    "3DS-ERR_WRITING_FILE: Error occurred while writing file",
    "3DS-ERR_STRING_TOO_LONG: String encountered in file, structure, or as an argument was longer than expected.  Possibly caused by an uninitialized pointer, corrupt file or database",
    "3DS-ERR_TOO_MANY_FILES: The toolkit has reached its maximum open file limit of 252 files.",
};

}  // namespace

const char* ThreeDsErrorText(int32_t code)
{
    // Tested ahead of the table, so this code needs no place in it.
    if (code == N_ERRORS)
        return kTooManyErrorsText;
    if (code >= 0 && code < int32_t(sizeof(kErrorTexts) / sizeof(kErrorTexts[0])))
        return kErrorTexts[code];
    return kUnknownErrorText;
}

void ThreeDsPushError(int32_t code)
{
    ThreeDsErrorState& state = ErrorState();
    state.lastCode = code;
    // Code 0 only resets the last code; errors already listed stay listed and pending.
    if (code == 0)
        return;
    // errno is taken before the calls below get a chance to change it.
    if ((code == ERR_WRITING_FILE || code == ERR_CLOSING_FILE) && state.systemError == 0)
        state.systemError = errno;
    state.pending = true;
    bool recorded = false;
    // Stops one short of the list size so that entry i + 1, written as the new end, is still
    // inside the list.
    for (int i = 0; i < kThreeDsErrorListSize - 1; ++i) {
        if (state.entries[i].code == 0) {
            state.entries[i] = {code, ThreeDsErrorText(code)};
            state.entries[i + 1].code = 0;
            recorded = true;
            break;
        }
    }
    // The first error without room keeps its own code in the overflow entry; a further one turns
    // that entry into N_ERRORS.
    if (!recorded) {
        ThreeDsErrorEntry& overflow = state.entries[kThreeDsErrorListSize];
        if (overflow.code == 0)
            overflow = {code, ThreeDsErrorText(code)};
        else
            overflow = {N_ERRORS, kTooManyErrorsText};
    }
    // Texts go through "%s" so that a percent sign in a refusal is not read as a format.
    if (state.status && state.refusal[0])
        state.status->SetCode(1, "%s: %s", ThreeDsErrorText(code), state.refusal);
    else if (state.status)
        state.status->SetCode(1, "%s", ThreeDsErrorText(code));
}

bool ThreeDsErrorsPending() { return ErrorState().pending; }

int32_t ThreeDsLastError() { return ErrorState().lastCode; }

const char* ThreeDsLastErrorText() { return ThreeDsErrorText(ErrorState().lastCode); }

void ThreeDsPrintErrors(FILE* stream)
{
    if (!stream)
        return;
    const ThreeDsErrorState& state = ErrorState();
    // Walks backwards, so the newest listed error is printed first; free entries are skipped.
    for (int i = kThreeDsErrorListSize - 1; i >= 0; --i)
        if (state.entries[i].code != 0)
            fprintf(stream, "%s\n", state.entries[i].text);
}

void ThreeDsClearErrors()
{
    // The attached status and the read notes survive this. Zeroing the codes is enough to free the
    // entries, because a text is read only where its code is not 0.
    ThreeDsErrorState& state = ErrorState();
    state.pending = false;
    state.lastCode = 0;
    state.systemError = 0;
    state.refusal[0] = '\0';
    for (int i = 0; i < kThreeDsErrorListSize; ++i)
        state.entries[i].code = 0;
}

const ThreeDsErrorEntry* ThreeDsErrorList() { return ErrorState().entries; }

int ThreeDsSystemError() { return ErrorState().systemError; }

void ThreeDsSetStatus(ZevStatus* status) { ErrorState().status = status; }

ZevStatus* ThreeDsStatus() { return ErrorState().status; }

namespace {

void NoteText(const char* text)
{
    ThreeDsErrorState& state = ErrorState();
    if (state.noteCount < kThreeDsReadNoteLimit) {
        char* note = state.notes[state.noteCount];
        // Cuts the text at 255 bytes, which leaves room for the terminator.
        const size_t length = strnlen(text, sizeof(state.notes[0]) - 1);
        std::memcpy(note, text, length);
        note[length] = '\0';
    }
    // Stops at INT_MAX because signed overflow would be undefined.
    if (state.noteCount < INT_MAX)
        ++state.noteCount;
}

}  // namespace

void ThreeDsNoteRead(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    NoteText(text);
}

void ThreeDsNoteRefusal(const char* format, ...)
{
    // Formats straight into the state, so a later refusal replaces the earlier one for status
    // messages, while both remain as notes if there is room.
    ThreeDsErrorState& state = ErrorState();
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(state.refusal, sizeof(state.refusal), format, arguments);
    va_end(arguments);
    NoteText(state.refusal);
}

int ThreeDsReadNoteCount() { return ErrorState().noteCount; }

const char* ThreeDsReadNoteAt(int index)
{
    const ThreeDsErrorState& state = ErrorState();
    // Both bounds are needed: the count may be past the stored notes, and a slot past the count
    // may hold text from before the last clear.
    return index >= 0 && index < state.noteCount && index < kThreeDsReadNoteLimit ? state.notes[index] : nullptr;
}

void ThreeDsClearReadNotes() { ErrorState().noteCount = 0; }
