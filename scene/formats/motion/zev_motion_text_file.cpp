/*
 * Reads and writes line-based motion text through one C stream. For reading, NextLine loads a line
 * that holds content into a growing buffer and sets a cursor on its first character that is no
 * delimiter; the word, number and keyword readers then move that cursor along the line. Lookahead
 * calls read on in the stream and afterwards restore its position, so the next NextLine is not
 * affected. Errors go to a callback, and the first one is also kept as the refusal text until Open
 * or Rewind. Written files go through mOutput and reach their final path only when closed, so the
 * result of Close or CloseTogether tells whether the write succeeded.
 */
#include "scene/formats/motion/zev_motion_text_file.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_classic_locale.h"
#include "scene/formats/export/number_text.h"
#include "scene/formats/motion/zev_motion_line_block.h"
#include "scene/formats/motion/zev_motion_classic_locale.h"
#include "scene/formats/motion/zev_motion_line_cursor.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

constexpr int kMotionLineGrowth = 10239;
constexpr int kMotionMessageSize = 1024;

} // namespace

// Null strings become empty ones, so later code need not test for null. The word delimiters start
// out equal to the general ones, but the two sets are changed separately afterwards.
ZevMotionTextFile::ZevMotionTextFile(const char* formatName, const char* delimiters, const char* commentCharacters,
                                     bool exactInfinityWords, bool messagesEnabled)
    : mMessagesEnabled(messagesEnabled),
      mExactInfinityWords(exactInfinityWords),
      mDelimiters(delimiters ? delimiters : ""),
      mWordDelimiters(mDelimiters),
      mDelimiterTable(mDelimiters),
      mWordDelimiterTable(mDelimiters),
      mCommentCharacters(commentCharacters ? commentCharacters : ""),
      mFormatName(formatName ? formatName : "")
{
    mLine = static_cast<char*>(ZevMalloc(static_cast<size_t>(mLineBufferSize)));
    EmptyLine();
}

// A failed write goes unreported here; a writer that has to know calls Close first. Finish closes
// the stream itself, hence the else before fclose.
ZevMotionTextFile::~ZevMotionTextFile()
{
    // As a plain stream would, a file being written is kept.
    if (mOutput.IsOpen())
        mOutput.Finish(mStream, true);
    else if (mStream)
        std::fclose(mStream);
    ZevFree(mLine);
}

void ZevMotionTextFile::EmptyLine()
{
    mLine[0] = '\0';
    mCursor = mLine;
}

// For a mode with 'r' the first content line is already loaded on return, so a reader starts at
// the cursor and does not call NextLine first. An empty file still opens with success; only
// mEndOfFile shows that there is no line.
bool ZevMotionTextFile::Open(const char* path, const char* mode)
{
    mLineNumber = 0;
    mRefusal.Clear();
    if (mStream)
        Close();
    // Only modes with 'w' go through mOutput; others, such as "a" or "r+", work on the file at
    // path directly.
    if (mode && std::strchr(mode, 'w'))
        mStream = mOutput.Open(path, mode);
    else
        mStream = path && mode ? std::fopen(path, mode) : nullptr;
    if (!mStream) {
        mEndOfFile = true;
        EmptyLine();
        return false;
    }
    mEndOfFile = false;
    EmptyLine();
    if (std::strchr(mode, 'r') && std::fseek(mStream, 0, SEEK_SET) == 0)
        NextLine();
    return mStream != nullptr;
}

// Returns false with errno 0 when nothing was open. Open, CloseTogether and Discard also call it
// to reset the line state, ignoring its result.
bool ZevMotionTextFile::Close()
{
    bool closed = false;
    errno = 0;
    if (mOutput.IsOpen())
        closed = mOutput.Finish(mStream, true);
    else if (mStream)
        closed = std::fclose(mStream) == 0;
    // Saved before the clean-up below, whose calls may change errno.
    const int error = errno;
    mStream = nullptr;
    mEndOfFile = true;
    mLineNumber = 0;
    EmptyLine();
    errno = closed ? 0 : error;
    return closed;
}

bool ZevMotionTextFile::CloseTogether(ZevMotionTextFile& other)
{
    const bool placed = ZevMotionOutputFile::FinishTogether(mOutput, mStream, other.mOutput, other.mStream);
    const int error = errno;
    // FinishTogether has closed both streams, so they are cleared before Close, which would
    // otherwise close them a second time. Close also overwrites errno, which is why the error was
    // saved above.
    mStream = nullptr;
    other.mStream = nullptr;
    Close();
    other.Close();
    errno = placed ? 0 : error;
    return placed;
}

// For a file being written, the new file is removed and the one at the final path stays as it was;
// for a file being read this is a plain Close.
void ZevMotionTextFile::Discard()
{
    if (mOutput.IsOpen()) {
        mOutput.Finish(mStream, false);
        mStream = nullptr;
    }
    Close();
}

// Like Open for reading, leaves the first content line loaded. It returns false both when the
// stream cannot seek and when the file has no content line.
bool ZevMotionTextFile::Rewind()
{
    if (!mStream || std::fseek(mStream, 0, SEEK_SET) != 0)
        return false;
    std::clearerr(mStream);
    mLineNumber = 0;
    mEndOfFile = false;
    mRefusal.Clear();
    return NextLine();
}

// Collects one line of whatever length by appending fgets pieces at mLine + used. The line feed
// stays in the buffer, and a last line without one still counts as a line.
bool ZevMotionTextFile::ReadPhysicalLine()
{
    if (!mStream)
        return false;
    size_t used = 0;
    for (;;) {
        const int room = mLineBufferSize - static_cast<int>(used);
        if (!std::fgets(mLine + used, room, mStream)) {
            // After a read error fgets leaves the buffer undefined, so the text gathered so far is
            // ended again.
            mLine[used] = '\0';
            return used > 0;
        }
        used += std::strlen(mLine + used);
        if (used > 0 && mLine[used - 1] == '\n')
            return true;
        // Only a full buffer means the line goes on; otherwise the file
        // ended (or the line holds a NUL byte).
        if (static_cast<int>(used) + 1 < mLineBufferSize || std::feof(mStream))
            return true;
        mLineBufferSize += kMotionLineGrowth;
        // The buffer may move here, leaving mCursor pointing into the old one until NextLine sets
        // it again.
        mLine = static_cast<char*>(ZevRealloc(mLine, static_cast<size_t>(mLineBufferSize)));
    }
}

// Skips lines that hold only delimiters and lines whose first other character starts a comment,
// yet counts them, so mLineNumber matches the file. A comment behind content is not cut off; the
// line is kept whole.
bool ZevMotionTextFile::NextLine()
{
    for (;;) {
        if (!ReadPhysicalLine()) {
            EmptyLine();
            mEndOfFile = true;
            return false;
        }
        mLine[mLineBufferSize - 1] = '\0';
        ++mLineNumber;
        mCursor = mLine;
        const char* walk = mLine;
        while (*walk) {
            if (IsInSet(*walk, mCommentCharacters))
                break;
            if (!IsDelimiter(*walk)) {
                const size_t length = std::strlen(mLine);
                // The line feed is removed, so mLineEnded is the only record of whether the line
                // had one; it is false for a last line that the file ends in.
                mLineEnded = length > 0 && mLine[length - 1] == '\n';
                if (mLineEnded)
                    mLine[length - 1] = '\0';
                mCursor = walk;
                return true;
            }
            ++walk;
        }
    }
}

bool ZevMotionTextFile::IsInSet(char character, const char* set)
{
    // The terminator is in no set, so the end of a line is not taken for a comment character.
    if (!set || character == '\0')
        return false;
    for (const char* entry = set; *entry; ++entry) {
        // tolower accepts only unsigned char values and EOF; without the cast, bytes above 127
        // could reach it as negative numbers.
        if (std::tolower(static_cast<unsigned char>(*entry)) == static_cast<unsigned char>(character))
            return true;
    }
    return false;
}

const char* ZevMotionTextFile::SkipPrefixNoCase(const char* text, const char* prefix)
{
    if (!text || !prefix)
        return nullptr;
    const size_t length = std::strlen(prefix);
    return strncasecmp(text, prefix, length) == 0 ? text + length : nullptr;
}

const char* ZevMotionTextFile::SkipDelimiters(const char* position) const
{
    if (!position)
        return nullptr;
    while (*position && IsDelimiter(*position))
        ++position;
    return position;
}

void ZevMotionTextFile::ResetKeywordCounts(ZevMotionKeyword* table)
{
    for (ZevMotionKeyword* entry = table; entry && entry->text && entry->text[0]; ++entry)
        entry->count = 0;
}

// The first entry that matches wins, and a match is only a prefix match. With "Frame" ahead of
// "Frame Time", the line "Frame Time: 0.04" gives "Frame", so the longer keyword has to come
// first. The table ends at an entry with null or empty text.
int ZevMotionTextFile::PeekKeyword(const ZevMotionKeyword* table) const
{
    for (int i = 0; table && table[i].text && table[i].text[0]; ++i) {
        if (SkipPrefixNoCase(mCursor, table[i].text))
            return i;
    }
    return -1;
}

int ZevMotionTextFile::MatchKeyword(ZevMotionKeyword* table)
{
    const int index = PeekKeyword(table);
    if (index >= 0) {
        MoveCursorPast(mCursor + std::strlen(table[index].text));
        // Counts add up over the lines until ResetKeywordCounts, so a caller can tell a keyword
        // that is missing or repeated.
        ++table[index].count;
    }
    return index;
}

bool ZevMotionTextFile::PeekChar(char& character) const
{
    if (!*mCursor)
        return false;
    character = *mCursor;
    return true;
}

// Moves on by exactly one character, delimiters included. At the end of the line it returns false
// and leaves character as it was.
bool ZevMotionTextFile::GetChar(char& character)
{
    if (!PeekChar(character))
        return false;
    ++mCursor;
    return true;
}

// The buffer needs maximumLength + 1 bytes. A longer word is split: with a maximum of 4, "Chest"
// gives "Ches" and the cursor moves on from the "t". It returns true with an empty word when the
// cursor is on a word delimiter.
bool ZevMotionTextFile::ReadWord(char* buffer, int maximumLength)
{
    if (!*mCursor || !buffer || maximumLength < 0)
        return false;
    int length = 0;
    while (mCursor[length] && length < maximumLength && !IsWordDelimiter(mCursor[length])) {
        buffer[length] = mCursor[length];
        ++length;
    }
    buffer[length] = '\0';
    MoveCursorPast(mCursor + length);
    return true;
}

// Unlike ReadWord, passes the whole word even when only its first maximumLength characters fit, so
// the next read starts behind it. An empty result returns false.
bool ZevMotionTextFile::ReadCutWord(char* buffer, int maximumLength)
{
    if (!*mCursor || !buffer || maximumLength < 0)
        return false;
    int length = 0;
    const char* walk = mCursor;
    for (; *walk && !IsWordDelimiter(*walk); ++walk) {
        if (length < maximumLength)
            buffer[length++] = *walk;
    }
    buffer[length] = '\0';
    MoveCursorPast(walk);
    return length > 0;
}

bool ZevMotionTextFile::StartsWithNumber() const { return ZevMotionLineCursor(*this, mCursor).StartsWithNumber(); }

bool ZevMotionTextFile::ReadWord(ZevString& word)
{
    if (!*mCursor)
        return false;
    const char* end = mCursor;
    while (*end && !IsWordDelimiter(*end))
        ++end;
    word = ZevString(mCursor, static_cast<size_t>(end - mCursor));
    MoveCursorPast(end);
    return true;
}

// Tells "12 x" from "12x" after a number was read from start: in the first the cursor on x has a
// delimiter behind it, in the second the digit 2. A cursor that has not moved means no number was
// read.
bool ZevMotionTextFile::NumberEndsWord(const char* start) const
{
    return mCursor > start && (!*mCursor || IsDelimiter(mCursor[-1]));
}

// The limit of 64 keeps a long run without delimiters from filling a message.
int ZevMotionTextFile::MessageWordLength(const char* start) const
{
    int length = 0;
    while (start[length] && !IsDelimiter(start[length]) && length < 64)
        ++length;
    return length;
}

bool ZevMotionTextFile::ReadInt(int& value)
{
    ZevMotionLineCursor cursor(*this, mCursor);
    const bool read = cursor.ReadInt(value);
    // The position is taken over after a failed read too, here and in the three readers below.
    mCursor = cursor.Get();
    return read;
}

bool ZevMotionTextFile::ReadDouble(double& value, double scale)
{
    ZevMotionLineCursor cursor(*this, mCursor);
    const bool read = cursor.ReadDouble(value, scale);
    mCursor = cursor.Get();
    return read;
}

bool ZevMotionTextFile::ReadRange(double range[2], double scale)
{
    ZevMotionLineCursor cursor(*this, mCursor);
    const bool read = cursor.ReadRange(range, scale);
    mCursor = cursor.Get();
    return read;
}

bool ZevMotionTextFile::ReadVector(ZevVector4& vector, double scale)
{
    ZevMotionLineCursor cursor(*this, mCursor);
    const bool read = cursor.ReadVector(vector, scale);
    mCursor = cursor.Get();
    return read;
}

int ZevMotionTextFile::CountNumberLinesAhead() { return CountLinesAhead(true); }

int ZevMotionTextFile::CountContentLinesAhead() { return CountLinesAhead(false); }

bool ZevMotionTextFile::EndsInsideALine()
{
    if (!mStream)
        return false;
    const long start = std::ftell(mStream);
    if (start < 0)
        return false;
    // In an empty file the seek to one byte before the end fails, which gives EOF and so false.
    const int last = std::fseek(mStream, -1, SEEK_END) == 0 ? std::fgetc(mStream) : EOF;
    std::clearerr(mStream);
    std::fseek(mStream, start, SEEK_SET);
    return last != EOF && last != '\n';
}

// Counts from the stream position, which is behind the current line, so that line is not included.
// With numbersOnly the count ends at the first content line that does not begin like a number: "1
// 2", "-3", "End" gives 2, while counting content gives 3.
int ZevMotionTextFile::CountLinesAhead(bool numbersOnly)
{
    if (!mStream)
        return 0;
    const long start = std::ftell(mStream);
    if (start < 0)
        return 0;
    // A line's first character that is no delimiter decides it; the rest of
    // the line is only looked at for its end.
    int count = 0;
    // Kept outside the block loop, so a line that spans two blocks is judged once.
    bool decided = false;
    bool stopped = false;
    char block[65536];
    size_t got = 0;
    while (!stopped && (got = std::fread(block, 1, sizeof(block), mStream)) > 0) {
        for (size_t i = 0; i < got && !stopped; ++i) {
            const char c = block[i];
            if (c == '\n') {
                decided = false;
                continue;
            }
            if (decided || IsDelimiter(c))
                continue;
            decided = true;
            if (IsInSet(c, mCommentCharacters)) {
                // A comment line holds no content: passed over.
            } else if (!numbersOnly || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' ||
                       c == '.') {
                if (count < INT_MAX)
                    ++count;
            } else {
                stopped = true;
            }
        }
    }
    // Reading to the end set the end-of-file flag; it is cleared and the position restored so that
    // NextLine goes on behind the current line.
    std::clearerr(mStream);
    std::fseek(mStream, start, SEEK_SET);
    return count;
}

// Gives fewer than count lines when the file ends first. Each is stored from its first content
// character with its own line number, since skipped lines make the numbers jump. The current line
// moves along; PeekLines is the form that puts it back.
int ZevMotionTextFile::ReadLines(ZevMotionLineBlock& block, int count)
{
    block.Clear();
    for (int i = 0; i < count; ++i) {
        if (!NextLine())
            break;
        block.Add(mCursor, mLineNumber);
    }
    return block.GetCount();
}

int ZevMotionTextFile::PeekLines(ZevMotionLineBlock& block, int count)
{
    block.Clear();
    if (!mStream)
        return 0;
    const long start = std::ftell(mStream);
    if (start < 0)
        return 0;
    // The current line, the cursor in it and the counts come back as they
    // were; the buffer only grows, so the line fits it again.
    ZevMotionLineBlock current;
    if (!current.Add(mLine, mLineNumber))
        return 0;
    // Kept as an offset, because ReadLines may move the buffer.
    const ptrdiff_t cursor = mCursor - mLine;
    const bool endOfFile = mEndOfFile;
    const bool lineEnded = mLineEnded;
    ReadLines(block, count);
    std::clearerr(mStream);
    std::fseek(mStream, start, SEEK_SET);
    std::memcpy(mLine, current.GetLine(0), std::strlen(current.GetLine(0)) + 1);
    mCursor = mLine + cursor;
    mLineNumber = current.GetLineNumber(0);
    mEndOfFile = endOfFile;
    mLineEnded = lineEnded;
    return block.GetCount();
}

bool ZevMotionTextFile::Message(ZevMotionMessageCallback callback, const char* kind, int lineNumber,
                                const char* format, va_list arguments)
{
    if (!mMessagesEnabled || !callback)
        return false;
    char text[kMotionMessageSize];
    int used = std::snprintf(text, sizeof(text), "%s read %s (line %d): ", mFormatName, kind, lineNumber);
    if (used < 0)
        used = 0;
    // snprintf returns the length the whole prefix would have had, which can exceed the buffer.
    // Without this test the size left would wrap round to a huge number.
    if (used < kMotionMessageSize - 1) {
        MotionClassicLocaleScope locale;
        std::vsnprintf(text + used, sizeof(text) - static_cast<size_t>(used), format ? format : "", arguments);
    }
    // The text lives in this call's buffer, so a callback that wants to keep it has to copy it.
    callback(text);
    return true;
}

bool ZevMotionTextFile::Debug(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Message(mDebugCallback, "debug", mLineNumber, format, arguments);
    va_end(arguments);
    return false;
}

bool ZevMotionTextFile::Warning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Message(mWarningCallback, "warning", mLineNumber, format, arguments);
    va_end(arguments);
    return false;
}

void ZevMotionTextFile::KeepRefusal(int lineNumber, const char* format, va_list arguments)
{
    // The first refusal stays, as later errors often follow from it. It is kept even when messages
    // are disabled or no callback is set.
    if (!mRefusal.IsEmpty() || !format)
        return;
    char text[kMotionMessageSize];
    int used = lineNumber > 0 ? std::snprintf(text, sizeof(text), "line %d: ", lineNumber) : 0;
    if (used < 0)
        used = 0;
    if (used < kMotionMessageSize - 1) {
        MotionClassicLocaleScope locale;
        std::vsnprintf(text + used, sizeof(text) - static_cast<size_t>(used), format, arguments);
    }
    // Messages end in a line feed; the status text is one line.
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
    mRefusal = text;
}

void ZevMotionTextFile::ReportError(int lineNumber, const char* format, va_list arguments)
{
    va_list kept;
    // Formatting uses up a va_list, and the arguments are needed twice: for the refusal and for
    // the message.
    va_copy(kept, arguments);
    KeepRefusal(lineNumber, format, kept);
    va_end(kept);
    Message(mErrorCallback, "error", lineNumber, format, arguments);
}

// Reports exactly as Refuse does but returns true, so the two differ only in what a caller can
// pass on as its own result.
bool ZevMotionTextFile::Error(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ReportError(mLineNumber, format, arguments);
    va_end(arguments);
    return true;
}

bool ZevMotionTextFile::ErrorAtLine(int lineNumber, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ReportError(lineNumber, format, arguments);
    va_end(arguments);
    return true;
}

bool ZevMotionTextFile::Refuse(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ReportError(mLineNumber, format, arguments);
    va_end(arguments);
    return false;
}

bool ZevMotionTextFile::RefuseAtLine(int lineNumber, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ReportError(lineNumber, format, arguments);
    va_end(arguments);
    return false;
}

// The count returned leaves out the indent and is negative when vfprintf fails. A failed write
// also marks the stream, so for a file written through mOutput it still makes Close fail.
int ZevMotionTextFile::Print(int indentLevel, const char* format, ...)
{
    if (!mStream)
        return 0;
    for (int i = 0; i < indentLevel; ++i)
        std::fputs("  ", mStream);
    MotionClassicLocaleScope locale;
    va_list arguments;
    va_start(arguments, format);
    const int count = std::vfprintf(mStream, format, arguments);
    va_end(arguments);
    return count;
}

void ZevMotionTextFile::PrintReal(const char* separator, double value, double readScale)
{
    if (!mStream)
        return;
    char text[ZevNumberText::kLongestSinglePrecision];
    const size_t length = ZevNumberText::SinglePrecision(text, value, readScale);
    std::fputs(separator, mStream);
    // Written by its length, so the text needs no terminator.
    std::fwrite(text, 1, length, mStream);
}

// Returns the earlier set so that a caller can put it back. The table is rebuilt with the string,
// as the two must describe the same set. The cursor does not move, and the word delimiters stay as
// they are.
const char* ZevMotionTextFile::SetDelimiters(const char* delimiters)
{
    const char* previous = mDelimiters;
    mDelimiters = delimiters ? delimiters : "";
    mDelimiterTable.Assign(mDelimiters);
    return previous;
}

// Affects ReadWord and ReadCutWord. With a set that holds the tab but not the blank, a name such
// as "Left Arm" is read as one word.
const char* ZevMotionTextFile::SetWordDelimiters(const char* delimiters)
{
    const char* previous = mWordDelimiters;
    mWordDelimiters = delimiters ? delimiters : "";
    mWordDelimiterTable.Assign(mWordDelimiters);
    return previous;
}
