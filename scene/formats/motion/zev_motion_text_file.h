#pragma once

// The common base of the text motion-capture formats: one file opened for
// reading or writing. Reading delivers content lines (blank, delimiter-only
// and comment lines skipped) with a cursor that the token readers advance;
// writing prints indented formatted text. Numbers read and print with '.'
// whatever the process locale.

#include "scene/core/zev_string.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/motion/zev_motion_char_table.h"
#include "scene/formats/motion/zev_motion_output_file.h"

#include <cstdarg>
#include <cstdio>

// One entry of a keyword table; a table ends with an entry whose text is
// empty. Matched as case-insensitive prefixes in table order.
struct ZevMotionKeyword {
    const char* text;
    int count;
};

// Receives a finished diagnostic message.
using ZevMotionMessageCallback = void (*)(const char* message);

class ZevMotionLineBlock;

class ZevMotionTextFile {
public:
    static constexpr int kInitialLineBufferSize = 10240;

    // The sets are not copied: they must outlive the object.
    ZevMotionTextFile(const char* formatName, const char* delimiters, const char* commentCharacters,
                      bool exactInfinityWords, bool messagesEnabled);
    virtual ~ZevMotionTextFile();
    ZevMotionTextFile(const ZevMotionTextFile&) = delete;
    ZevMotionTextFile& operator=(const ZevMotionTextFile&) = delete;

    // C mode string; reading loads the first content line. A file opened
    // for writing is written beside the path and replaces it on Close
    // (false when that fails); Discard drops it and leaves the path alone.
    bool Open(const char* path, const char* mode);
    bool Close();
    void Discard();
    // Two files opened for writing put in place together, the other one
    // first: both, or neither (the old files stay as they were).
    bool CloseTogether(ZevMotionTextFile& other);
    bool Rewind();
    bool NextLine();

    // The first position at or after the given one that is no delimiter.
    const char* SkipDelimiters(const char* position) const;

    static void ResetKeywordCounts(ZevMotionKeyword* table);
    // Index of the first matching entry, or -1; a match consumes the
    // keyword and the delimiters behind it and counts.
    int MatchKeyword(ZevMotionKeyword* table);
    int PeekKeyword(const ZevMotionKeyword* table) const;

    bool PeekChar(char& character) const;
    bool GetChar(char& character);

    // A word ends at a word delimiter: the whole word for the string form
    // (a name of any length is one word), at most maximumLength characters
    // for the buffer form (which holds one more byte for the NUL), the rest
    // of a longer word left at the cursor.
    bool ReadWord(ZevString& word);
    bool ReadWord(char* buffer, int maximumLength);
    // A name field: the word cut to maximumLength characters, the rest of a
    // longer word skipped; false when there is no word.
    bool ReadCutWord(char* buffer, int maximumLength);
    // Whether the line at the cursor begins with a number.
    bool StartsWithNumber() const;

    bool ReadInt(int& value);
    // "-inf" or "inf" as the whole rest of the line are infinities (not
    // scaled); otherwise one number times the scale.
    bool ReadDouble(double& value, double scale = 1.0);
    // Two bounds, each "-inf", "inf" (any case) or a number times the scale.
    bool ReadRange(double range[2], double scale = 1.0);
    // Three numbers separated by white space into x, y, z; w untouched.
    bool ReadVector(ZevVector4& vector, double scale = 1.0);
    // Whether the number read from start on (the cursor then) ended at a
    // delimiter or the line's end: a count stands as a word of its own
    // ("1x2", "0.5" are no count, though a number starts them).
    bool NumberEndsWord(const char* start) const;
    // The length of the word at start, up to a delimiter or the line's end,
    // at most 64: a word quoted in a message.
    int MessageWordLength(const char* start) const;

    // The content lines from the stream's position on (the line after the
    // current one) that begin with a number, up to the first content line
    // that does not or the file's end; the position is left as it was.
    int CountNumberLinesAhead();
    // The content lines from the stream's position on, whatever they begin
    // with, up to the file's end; the position is left as it was.
    int CountContentLinesAhead();
    // Whether the file's last byte is other than a line feed: its last line
    // may have been cut off with the file. The position is left as it was.
    bool EndsInsideALine();

    // The next count content lines copied into the block from their first
    // non-delimiter, each with its line number, to be read elsewhere
    // (ZevMotionLineCursor); fewer at the end of the file. The count copied.
    int ReadLines(ZevMotionLineBlock& block, int count);
    // The same lines copied without moving: the position, the current line
    // and the cursor in it are left as they were.
    int PeekLines(ZevMotionLineBlock& block, int count);

    // A message reaches the callback of its kind when messages are on.
    bool Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // An error about a line read earlier (ReadLines): its number in the
    // prefix rather than the current line's.
    bool ErrorAtLine(int lineNumber, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Why a read gave up: an error sent (whether messages are on or not)
    // is kept with its line, "line 17: no channel count", the first one
    // since the file was opened or rewound, as the deepest caller knows
    // most. Refuse and RefuseAtLine keep (and send) one and answer false.
    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool RefuseAtLine(int lineNumber, const char* format, ...) __attribute__((format(printf, 3, 4)));
    const ZevString& GetRefusal() const { return mRefusal; }
    void ClearRefusal() { mRefusal.Clear(); }

    // Two spaces per level, then the text; the count of the formatted text.
    int Print(int indentLevel, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The separator, then the shortest text that reads back to the
    // single-precision number a curve keeps of the value (readScale: the
    // unit the reader multiplies it by), so sampled keys print without
    // their last decimals' noise.
    void PrintReal(const char* separator, double value, double readScale = 1.0);

    const char* SetDelimiters(const char* delimiters);
    const char* SetWordDelimiters(const char* delimiters);
    void SetDebugCallback(ZevMotionMessageCallback callback) { mDebugCallback = callback; }
    void SetWarningCallback(ZevMotionMessageCallback callback) { mWarningCallback = callback; }
    void SetErrorCallback(ZevMotionMessageCallback callback) { mErrorCallback = callback; }

    // Whether the character belongs to the set (set lower-cased first).
    static bool IsInSet(char character, const char* set);
    // The position behind the prefix when the text begins with it
    // ignoring case; null otherwise.
    static const char* SkipPrefixNoCase(const char* text, const char* prefix);

    bool IsDelimiter(char character) const
    {
        return mDelimiterTable.IsExact() ? mDelimiterTable.Contains(character) : IsInSet(character, mDelimiters);
    }
    bool HasExactInfinityWords() const { return mExactInfinityWords; }

    bool IsEndOfFile() const { return mEndOfFile; }
    // Whether the current line ended with a line feed; a last line without
    // one may have been cut off with the file.
    bool IsLineEnded() const { return mLineEnded; }
    bool IsOpen() const { return mStream != nullptr; }
    int GetLineNumber() const { return mLineNumber; }
    int GetLineBufferSize() const { return mLineBufferSize; }
    const char* GetLine() const { return mLine; }
    const char* GetCursor() const { return mCursor; }
    const char* GetFormatName() const { return mFormatName; }
    std::FILE* GetStream() const { return mStream; }

protected:
    bool IsWordDelimiter(char character) const
    {
        return mWordDelimiterTable.IsExact() ? mWordDelimiterTable.Contains(character)
                                             : IsInSet(character, mWordDelimiters);
    }
    void MoveCursorPast(const char* consumed) { mCursor = SkipDelimiters(consumed); }

private:
    int CountLinesAhead(bool numbersOnly);
    bool ReadPhysicalLine();
    void EmptyLine();
    bool Message(ZevMotionMessageCallback callback, const char* kind, int lineNumber, const char* format,
                 va_list arguments);
    void KeepRefusal(int lineNumber, const char* format, va_list arguments);
    // Keeps the refusal and sends it as an error message.
    void ReportError(int lineNumber, const char* format, va_list arguments);

    std::FILE* mStream = nullptr;
    ZevMotionOutputFile mOutput;
    int mLineNumber = 0;
    int mLineBufferSize = kInitialLineBufferSize;
    char* mLine = nullptr;
    const char* mCursor = nullptr;
    bool mMessagesEnabled;
    bool mExactInfinityWords;
    const char* mDelimiters;
    const char* mWordDelimiters;
    ZevMotionCharTable mDelimiterTable;
    ZevMotionCharTable mWordDelimiterTable;
    const char* mCommentCharacters;
    const char* mFormatName;
    bool mEndOfFile = true;
    bool mLineEnded = false;
    ZevMotionMessageCallback mDebugCallback = nullptr;
    ZevMotionMessageCallback mWarningCallback = nullptr;
    ZevMotionMessageCallback mErrorCallback = nullptr;
    ZevString mRefusal;
};
