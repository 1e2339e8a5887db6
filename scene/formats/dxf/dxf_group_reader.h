#pragma once

// The groups of an ASCII DXF drawing: a code line and a value line. Reads
// through its own block buffer so the many "remember where this group
// started, go back to it" steps of the reader cost no system call.

#include <cstdint>
#include <map>

class ZevFile;

class DxfGroupReader {
public:
    // Longest code or value line kept; the rest of a longer line is skipped,
    // and a value it cuts is listed in CutValues().
    static constexpr int kLineSize = 1240;

    DxfGroupReader() = default;
    ~DxfGroupReader();
    DxfGroupReader(const DxfGroupReader&) = delete;
    DxfGroupReader& operator=(const DxfGroupReader&) = delete;

    // The file stays the caller's; reading starts at its current position.
    void Attach(ZevFile* file);
    int64_t Tell() const { return mBlockStart + mPosition; }
    bool Seek(int64_t position);

    // False when the drawing ended before a whole group, or when the code
    // line holds no number (BadCode() then gives it): the pairing of codes
    // and values can no longer be trusted. The value is the first word of
    // its line, empty for a blank line.
    bool ReadGroup(int& code, char* value);
    // Whether nothing follows the position reached.
    bool AtEnd();
    // Where the first byte from the position reached on stands that is no
    // blank, NUL or end-of-file mark (0x1A, which old programs wrote at a
    // file's end); -1 when there is none. The position is left as it was.
    int64_t NextContent();
    // Where the code line of the group read last starts.
    int64_t GroupStart() const { return mGroupStart; }
    // The code line the last read stopped at, without the blanks around
    // it, when it held no number; null otherwise.
    const char* BadCode() const { return mBadCode ? mBadCodeText : nullptr; }
    // The 1-based line at a position, counted from the file's start, or on
    // from the last position asked for before it; for messages only, as it
    // reads the file up to there.
    long long LineAt(int64_t position);
    // The value lines read whose value the line's length cut, by where the
    // line starts, with the bytes the whole line holds: one entry however
    // often the line is read.
    const std::map<int64_t, int64_t>& CutValues() const { return mCutValues; }

private:
    // One line without its end, and the bytes the whole of it holds; false
    // at the end of the file.
    bool ReadLine(char* line, int64_t& length);
    bool Fill();

    ZevFile* mFile = nullptr;
    int64_t mGroupStart = 0;
    bool mBadCode = false;
    char mBadCodeText[kLineSize] = "";
    unsigned char* mBlock = nullptr;
    int64_t mBlockStart = 0;
    int mSize = 0;
    int mPosition = 0;
    // The line LineAt reached last, and where.
    int64_t mCountedTo = 0;
    long long mCountedLine = 1;
    std::map<int64_t, int64_t> mCutValues;
};

// A code line: an integer and nothing else but blanks.
bool DxfParseCode(const char* text, int& code);
// "%d" and "%lf" of a value; false (value untouched) when none is there.
bool DxfParseInt(const char* text, int& value);
bool DxfParseDouble(const char* text, double& value);
