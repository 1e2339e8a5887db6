#pragma once

// Statement reading shared by OBJ files and MTL libraries: a keyword (the
// first word, at most 20 characters) and the rest of its logical line,
// trimmed, with lines ending in a backslash continued on the next one.
// Lines grow their buffer as needed, so no line is cut or overflows.

#include "scene/core/zev_array.h"

#include <cstdint>

class ZevFile;

class ObjLineReader {
public:
    static constexpr int kMaxKeyword = 20;
    // Bytes read from the file at a time.
    static constexpr int kBlockSize = 1 << 16;

    ObjLineReader() = default;
    ~ObjLineReader();
    ObjLineReader(const ObjLineReader&) = delete;
    ObjLineReader& operator=(const ObjLineReader&) = delete;

    // The file stays the caller's unless owned is set. Offsets count from
    // where the file stood.
    void Attach(ZevFile* file, bool owned);
    ZevFile* GetFile() const { return mFile; }
    // Back to the file's start.
    bool Rewind();
    // Reading starts at the file's start from block, which holds the whole
    // file in its first size bytes; the reader takes the block (ZevMalloc'd,
    // kBlockSize bytes) and reads nothing more from the file until a seek.
    void StartFromWholeFile(unsigned char* block, int size);
    // Reading goes on from offset; with a limit of 0 or more the file ends
    // there for this reader until the next seek.
    bool SeekTo(int64_t offset, int64_t limit = -1);
    // File offset of the next byte to be read.
    int64_t GetOffset() const { return mBlockOffset + mBlockPosition; }
    // File offset of the line on which the current statement began.
    int64_t GetStatementOffset() const { return mStatementOffset; }
    // Bytes taken from the file since Attach.
    int64_t GetBytesRead() const { return mBytesRead; }

    // False at the end of the file (keyword and rest then empty).
    bool ReadStatement();
    const char* GetKeyword() const { return mKeyword; }
    // Writable: parsers may cut it into tokens.
    char* GetRest() { return mRestText; }
    // Physical line on which the current statement began (1-based), counted
    // from the last seek.
    int GetLineNumber() const { return mStatementLine; }
    // Physical lines read since the last seek.
    int GetLinesRead() const { return mLineNumber; }
    // Whether the statement's last line ended with a line end; only the
    // file's last line can lack one, and a writer may leave it off, so a
    // statement without one was cut only when it is no whole statement.
    bool IsStatementEnded() const { return mStatementEnded; }

private:
    // Appends one physical line without its end; false when nothing was left.
    bool ReadPhysicalLine(ZevArray<char>& line);
    // The next physical line, ended by a zero at text[length]; false when
    // nothing was left.
    bool NextLine(char*& text, int& length);
    int NextByte();

    ZevFile* mFile = nullptr;
    bool mOwned = false;
    unsigned char* mBlock = nullptr;
    int mBlockSize = 0;
    int mBlockPosition = 0;
    int64_t mBlockOffset = 0;
    int64_t mLimit = -1;
    int64_t mStatementOffset = 0;
    int64_t mBytesRead = 0;
    int mLineNumber = 0;
    int mStatementLine = 0;
    bool mLineEnded = true;
    bool mStatementEnded = true;
    char mKeyword[kMaxKeyword + 1] = {};
    ZevArray<char> mLine;
    // Continued statements are joined here; others stay where they were
    // read (the block, or mLine for a line crossing blocks). mRestText
    // points at the current one.
    ZevArray<char> mRest;
    char* mRestText = nullptr;
    char mEmptyRest[1] = {};
};

// One more value at the end of values, grown as Add grows it, without
// Add's general insertion work (faces append millions).
template <typename T>
void AppendObjValue(ZevArray<T>& values, const T& value)
{
    const int count = values.GetCount();
    if (values.SetCountForOverwrite(count + 1))
        values[count] = value;
}

// "%lf"-style numbers from the start of text, at most max of them; the count
// read, stopping at the first that does not parse.
int ObjScanDoubles(const char* text, double* values, int max);
// "%d"-style: true with the value when text starts (after blanks) with an
// integer in the int range.
bool ObjScanInt(const char* text, int& value, const char** end = nullptr);
// Copies the first whitespace-delimited word of text (at most size - 1 bytes).
void ObjFirstWord(const char* text, char* word, int size);
// The first byte in [p, end) equal to a, b or c, or end. Lines are long
// runs of plain bytes, so this looks at a word at a time.
const unsigned char* ObjFindAnyOf(const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b,
                                  unsigned char c);
