#pragma once

// Text for a ZevAtomicTextFile gathered in a block and written a block at
// a time, numbers formatted in place ("%f" and "%d" as the C library prints
// them in the "C" locale). The block is written when full, on Flush and when
// it goes; text printed to the file directly in between would come first.

#include "scene/formats/export/atomic_text_file.h"
#include "scene/formats/export/number_text.h"

#include <cstring>
#include <memory>

class ZevTextBlock {
public:
    explicit ZevTextBlock(ZevAtomicTextFile& file) : mFile(file), mBytes(new char[kSize]) {}
    ~ZevTextBlock() { Flush(); }
    ZevTextBlock(const ZevTextBlock&) = delete;
    ZevTextBlock& operator=(const ZevTextBlock&) = delete;

    void Add(const char* text, size_t length)
    {
        if (mUsed + length > kSize) {
            Flush();
            if (length > kSize) {
                mFile.Write(text, length);
                return;
            }
        }
        std::memcpy(mBytes.get() + mUsed, text, length);
        mUsed += length;
    }
    void Add(const char* text) { Add(text, std::strlen(text)); }
    void Add(char c)
    {
        if (mUsed == kSize)
            Flush();
        mBytes[mUsed++] = c;
    }
    // "%f".
    void AddFixed(double value)
    {
        Room(ZevNumberText::kLongestFixed);
        mUsed += ZevNumberText::Fixed(mBytes.get() + mUsed, value);
    }
    // "%d".
    void AddInt(int value)
    {
        Room(ZevNumberText::kLongestInt);
        mUsed += ZevNumberText::Int(mBytes.get() + mUsed, value);
    }
    // Writes what was gathered; false once the file has failed.
    bool Flush()
    {
        if (mUsed > 0)
            mFile.Write(mBytes.get(), mUsed);
        mUsed = 0;
        return !mFile.HasFailed();
    }

private:
    static constexpr size_t kSize = 1 << 16;

    void Room(size_t length)
    {
        if (mUsed + length > kSize)
            Flush();
    }

    ZevAtomicTextFile& mFile;
    std::unique_ptr<char[]> mBytes;
    size_t mUsed = 0;
};
