#pragma once

// The layer that enciphers a protected binary file from startOffset on: the
// bytes there are 16-byte blocks, each enciphered on its own with Twofish
// under a 128-bit key, and the layers above see plain bytes at their usual
// positions. One deciphered block is kept; blocks go to and from the file
// whole, and the file is seeked only when a transfer is not the next block
// in the same direction.
//
// The field file stores the key in the file itself, so the enciphering
// hides nothing from whoever has the file; the format is kept as it is.

#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_twofish.h"

#include <cstdint>

class ZevEncryptedFileStream : public ZevFieldStream {
public:
    static constexpr int kKeySize = 16;
    static constexpr int kBlockSize = kTwofishBlockBytes;

    enum Transfer {
        eNoTransfer = 0,
        eReadTransfer = 1,
        eWriteTransfer = 3,
    };

    // key: 16 bytes (null gives zeros). Over an open inner stream and a mode
    // other than eClosed, the position is the inner stream's and the blocks
    // present are counted.
    ZevEncryptedFileStream(const uint8_t* key, int64_t startOffset, ZevFieldStream* inner, int mode,
                           bool ownsInner);
    // A block still cached for writing goes to the file first.
    ~ZevEncryptedFileStream() override;

    // Mode 1 reads; every other mode opens "w+", since partly written
    // blocks are read back.
    bool Open(const char* path, int fileMode, bool binary, int cacheKb) override;
    // Writing: the cached block goes to the file, then the stack closes.
    void Close() override;
    // Whether a block could not be written back since the stream opened
    // (the bytes written into it are lost; the file is not whole).
    bool HasWriteFailed() const { return mWriteFailed; }
    // Moves to an absolute position (origin 1 from the current one, 2 from
    // the file's end); the cached block stays. A position before the file's
    // start, or one the file refuses, leaves the position as it was.
    void Seek(int64_t offset, int origin) override;
    // 0 when not open, -1 when the file cannot tell.
    int64_t Tell() override;
    // Only whole blocks present in the file are read, and nothing before
    // startOffset; gives the bytes copied.
    uint64_t Read(void* buffer, uint64_t size) override;
    // A byte at a time up to a line feed (kept) or size - 1 bytes; null when
    // a byte cannot be read. stopAtSpace is not used.
    char* ReadString(char* buffer, int size, bool stopAtSpace) override;
    // Gives size; blocks reach the file when another block is written to,
    // or on Close. Less when nothing may be written at the position (before
    // startOffset), a block cannot be read back, or the previous block
    // cannot be written back.
    uint64_t Write(const void* buffer, uint64_t size) override;
    bool Truncate(uint64_t size) override;
    bool EndOfFile() override;
    int64_t GetSize() override;
    void GetMemoryBuffer(void** buffer) override;

    // ---- blocks
    int64_t GetLastBlock() const { return mLastBlock; }
    int64_t BlockIndexOf(int64_t position) const { return (position - mStartOffset) / kBlockSize; }
    int64_t BlockStart(int64_t block) const { return block * kBlockSize + mStartOffset; }
    int OffsetInBlock(int64_t position) const { return static_cast<int>((position - mStartOffset) % kBlockSize); }
    void EncipherBlock(const uint8_t* plain, uint8_t* ciphered);
    void DecipherBlock(const uint8_t* ciphered, uint8_t* plain);
    // Copies count bytes (at most to the block's end) out of or into the
    // block at offset, making it the cached block first; the count copied,
    // 0 when the block cannot be had.
    uint64_t CopyFromBlock(int64_t block, int offset, void* destination, uint64_t count);
    uint64_t CopyToBlock(int64_t block, int offset, const void* source, uint64_t count);

private:
    bool IsWriting() const { return mMode == eWriteFile || mMode == eWriteStream; }
    // How much of count fits in the block from offset; 0 outside it.
    static uint64_t PieceInBlock(int64_t block, int offset, uint64_t count);
    void ComputeLastBlock();
    // Deciphers block into the cache (zeros for a block not in the file
    // yet); false when the file gave less than a whole block.
    bool LoadBlock(int64_t block);
    // Enciphers the cache to block; false when the file took less.
    bool FlushBlock(int64_t block);
    // FlushBlock of the cached block, remembering a failure.
    bool FlushCachedBlock();
    // Makes block the cached one, writing the previous one back when
    // writing; loads it unless it is about to be overwritten whole.
    bool CacheBlock(int64_t block, bool load);

    int mLastTransfer = eNoTransfer;
    int64_t mPosition;
    int64_t mCachedBlock = -1;
    int64_t mLastTransferBlock = -1;
    int64_t mLastBlock = -1;
    bool mWriteFailed = false;
    uint8_t mCache[kBlockSize] = {};
    uint8_t mCipherBlock[kBlockSize] = {};
    TwofishCipher mCipher;
    TwofishKey mKey;
};
