#pragma once

// The groups of an ASCII DXF drawing: a code line and a value line. Reads
// through its own block buffer so the many "remember where this group
// started, go back to it" steps of the reader cost no system call.

#include <cstdint>

class ZevFile;

class DxfGroupReader {
public:
    // Longest code or value line kept; the rest of a longer line is skipped.
    static constexpr int kLineSize = 1240;

    DxfGroupReader() = default;
    ~DxfGroupReader();
    DxfGroupReader(const DxfGroupReader&) = delete;
    DxfGroupReader& operator=(const DxfGroupReader&) = delete;

    // The file stays the caller's; reading starts at its current position.
    void Attach(ZevFile* file);
    int64_t Tell() const { return mBlockStart + mPosition; }
    bool Seek(int64_t position);

    // False when the drawing ended before a whole group. A code line that
    // is not a number leaves code unchanged; the value is the first word of
    // its line, empty for a blank line.
    bool ReadGroup(int& code, char* value);

private:
    // One line without its end; false at the end of the file.
    bool ReadLine(char* line);
    bool Fill();

    ZevFile* mFile = nullptr;
    unsigned char* mBlock = nullptr;
    int64_t mBlockStart = 0;
    int mSize = 0;
    int mPosition = 0;
};

// "%d" and "%lf" of a value; false (value untouched) when none is there.
bool DxfParseInt(const char* text, int& value);
bool DxfParseDouble(const char* text, double& value);
