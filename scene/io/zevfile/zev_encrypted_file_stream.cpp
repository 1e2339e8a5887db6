/*
 * Gives the layers above plain bytes over a file enciphered in separate blocks. Read and Write cut
 * each request at block borders and copy through mCache, which holds one plain block; CacheBlock
 * writes the old block back before loading another. mPosition is the position callers see, while
 * the file below stands wherever the last block transfer or seek left it. A write therefore
 * reaches the file only when another block is needed, or on Close or destruction.
 */
#include "scene/io/zevfile/zev_encrypted_file_stream.h"

#include <cstring>

ZevEncryptedFileStream::ZevEncryptedFileStream(const uint8_t* key, int64_t startOffset, ZevFieldStream* inner,
                                               int mode, bool ownsInner)
    : ZevFieldStream(startOffset, inner, mode, ownsInner), mPosition(startOffset)
{
    uint8_t material[kKeySize] = {};
    if (key)
        std::memcpy(material, key, sizeof(material));
    // Codebook mode chains nothing between blocks, so any block can be read or rewritten alone.
    // The one key schedule serves both directions.
    TwofishCipherInit(&mCipher, eTwofishModeCodebook, nullptr);
    TwofishMakeKey(&mKey, eTwofishEncrypt, kKeySize * 8, material);
    if (mode != eClosed && inner && inner->IsOpen()) {
        mPosition = inner->Tell();
        ComputeLastBlock();
    }
}

ZevEncryptedFileStream::~ZevEncryptedFileStream()
{
    // Has to happen here, because the cache is gone by the time the base destructor runs. After
    // Close, mCachedBlock is -1 and nothing is written twice.
    if (IsWriting() && mCachedBlock != -1 && IsOpen())
        FlushCachedBlock();
}

void ZevEncryptedFileStream::ComputeLastBlock()
{
    const int64_t position = ZevFieldStream::Tell();
    ZevFieldStream::Seek(0, 2);
    // With 100 bytes and a start of 20, 80 / 16 - 1 makes block 4 the last. With 90 bytes it is
    // block 3, and the 6 bytes over are not counted.
    const int64_t size = ZevFieldStream::Tell();
    ZevFieldStream::Seek(position, 0);
    // A block cut short is no block.
    mLastBlock = size - mStartOffset >= kBlockSize ? (size - mStartOffset) / kBlockSize - 1 : -1;
}

bool ZevEncryptedFileStream::Open(const char* path, int fileMode, bool binary, int cacheKb)
{
    mPosition = mStartOffset;
    mCachedBlock = -1;
    mLastTransferBlock = -1;
    mLastTransfer = eNoTransfer;
    mWriteFailed = false;
    const int mode = fileMode == ZevFile::eRead ? ZevFile::eRead : ZevFile::eWriteRead;
    if (!ZevFieldStream::Open(path, mode, binary, cacheKb)) {
        mLastBlock = -1;
        return false;
    }
    ComputeLastBlock();
    ZevFieldStream::Seek(mStartOffset, 0);
    return true;
}

void ZevEncryptedFileStream::Close()
{
    if (IsWriting() && mCachedBlock != -1)
        FlushCachedBlock();
    // Dropped even if the write failed, so the destructor does not try it again.
    mCachedBlock = -1;
    ZevFieldStream::Close();
}

void ZevEncryptedFileStream::Seek(int64_t offset, int origin)
{
    if (!IsOpen())
        return;
    if (origin == 1) {
        offset += mPosition;
    } else if (origin == 2) {
        ZevFieldStream::Seek(0, 2);
        offset += ZevFieldStream::Tell();
    } else if (origin != 0) {
        return;
    }
    if (offset < 0)
        return;
    // A write that failed before keeps its error: the save must still see it.
    const int before = GetError();
    ZevFieldStream::Seek(offset, 0);
    // The file has been moved, so the next block transfer must seek for itself.
    mLastTransferBlock = -1;
    // With an older error standing, a failure of this seek cannot be told apart, and the position
    // moves anyway.
    if (before != 0 || GetError() == 0)
        mPosition = offset;
}

int64_t ZevEncryptedFileStream::Tell()
{
    if (!IsOpen())
        return 0;
    // Asked only to learn whether the file can tell; its own value follows block transfers, not
    // the caller's position.
    if (ZevFieldStream::Tell() == -1)
        return -1;
    return mPosition;
}

// ---- blocks

void ZevEncryptedFileStream::EncipherBlock(const uint8_t* plain, uint8_t* ciphered)
{
    TwofishBlockEncrypt(&mCipher, &mKey, plain, kTwofishBlockBits, ciphered);
}

void ZevEncryptedFileStream::DecipherBlock(const uint8_t* ciphered, uint8_t* plain)
{
    TwofishBlockDecrypt(&mCipher, &mKey, ciphered, kTwofishBlockBits, plain);
}

bool ZevEncryptedFileStream::LoadBlock(int64_t block)
{
    if (block > mLastBlock) {
        // A new block starts as zeros, so one holding only 5 written bytes is still stored as a
        // full 16 with 11 zeros behind them.
        std::memset(mCache, 0, sizeof(mCache));
        return true;
    }
    // Reading block 3 right after block 2 needs no seek. Any jump does, and so does a read that
    // follows a write.
    if (mLastTransferBlock == -1 || block != mLastTransferBlock + 1 || mLastTransfer != eReadTransfer)
        ZevFieldStream::Seek(BlockStart(block), 0);
    if (ZevFieldStream::Read(mCipherBlock, kBlockSize) != static_cast<uint64_t>(kBlockSize)) {
        // The file is no longer where the next transfer expects it.
        mLastTransferBlock = -1;
        return false;
    }
    mLastTransferBlock = block;
    mLastTransfer = eReadTransfer;
    DecipherBlock(mCipherBlock, mCache);
    return true;
}

bool ZevEncryptedFileStream::FlushBlock(int64_t block)
{
    // Enciphered into a separate buffer, so mCache stays plain and usable after the flush.
    EncipherBlock(mCache, mCipherBlock);
    if (mLastTransferBlock == -1 || block != mLastTransferBlock + 1 || mLastTransfer != eWriteTransfer)
        ZevFieldStream::Seek(BlockStart(block), 0);
    if (ZevFieldStream::Write(mCipherBlock, kBlockSize) != static_cast<uint64_t>(kBlockSize)) {
        mLastTransferBlock = -1;
        return false;
    }
    mLastTransferBlock = block;
    mLastTransfer = eWriteTransfer;
    // Without this, the new block would come back as zeros when loaded again.
    if (block > mLastBlock)
        mLastBlock = block;
    return true;
}

bool ZevEncryptedFileStream::FlushCachedBlock()
{
    if (FlushBlock(mCachedBlock))
        return true;
    mWriteFailed = true;
    return false;
}

bool ZevEncryptedFileStream::CacheBlock(int64_t block, bool load)
{
    if (block == mCachedBlock)
        return true;
    // The block's bytes are lost when it cannot be written back: whoever
    // wrote them must hear of it.
    if (IsWriting() && mCachedBlock != -1 && !FlushCachedBlock()) {
        mCachedBlock = -1;
        return false;
    }
    // Marked empty before loading: a failed load may not leave the old number on the cache, or a
    // later flush could write to that block.
    mCachedBlock = -1;
    if (load && !LoadBlock(block))
        return false;
    mCachedBlock = block;
    return true;
}

uint64_t ZevEncryptedFileStream::PieceInBlock(int64_t block, int offset, uint64_t count)
{
    if (block < 0 || offset < 0 || offset >= kBlockSize)
        return 0;
    const uint64_t room = static_cast<uint64_t>(kBlockSize - offset);
    // From offset 10 a request for 20 bytes gives 6, and the caller goes on in the next block.
    return count < room ? count : room;
}

uint64_t ZevEncryptedFileStream::CopyFromBlock(int64_t block, int offset, void* destination, uint64_t count)
{
    const uint64_t piece = destination ? PieceInBlock(block, offset, count) : 0;
    if (piece == 0 || !CacheBlock(block, true))
        return 0;
    std::memcpy(destination, mCache + offset, piece);
    return piece;
}

uint64_t ZevEncryptedFileStream::CopyToBlock(int64_t block, int offset, const void* source, uint64_t count)
{
    const uint64_t piece = source ? PieceInBlock(block, offset, count) : 0;
    // A block about to be replaced whole need not be read first. Writing 40 bytes from offset 8
    // makes pieces of 8, 16 and 16, and only the first block is loaded.
    const bool coversBlock = piece == static_cast<uint64_t>(kBlockSize);
    if (piece == 0 || !CacheBlock(block, !coversBlock))
        return 0;
    std::memcpy(mCache + offset, source, piece);
    return piece;
}

// ---- transfers

uint64_t ZevEncryptedFileStream::Read(void* buffer, uint64_t size)
{
    if (!buffer || size == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    while (copied < size) {
        // Needed before the division, which rounds toward zero: a position one byte before the
        // start would count as block 0.
        if (mPosition < mStartOffset)
            break;
        const int64_t block = BlockIndexOf(mPosition);
        // The block being written is readable before it reaches the file.
        if (block > mLastBlock && block != mCachedBlock)
            break;
        const uint64_t piece = CopyFromBlock(block, OffsetInBlock(mPosition), out + copied, size - copied);
        if (piece == 0)
            break;
        mPosition += static_cast<int64_t>(piece);
        copied += piece;
    }
    return copied;
}

uint64_t ZevEncryptedFileStream::Write(const void* buffer, uint64_t size)
{
    if (!buffer || size == 0)
        return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint64_t copied = 0;
    while (copied < size) {
        // The bytes before the enciphered part are not this layer's.
        if (mPosition < mStartOffset)
            return copied;
        const uint64_t piece =
            CopyToBlock(BlockIndexOf(mPosition), OffsetInBlock(mPosition), in + copied, size - copied);
        if (piece == 0)
            return copied;
        mPosition += static_cast<int64_t>(piece);
        copied += piece;
    }
    return size;
}

char* ZevEncryptedFileStream::ReadString(char* buffer, int size, bool /*stopAtSpace*/)
{
    if (!buffer || size < 1)
        return nullptr;
    int stored = 0;
    while (stored < size - 1) {
        char c = 0;
        // On failure the bytes read so far are terminated and left in buffer, although the result
        // is null.
        if (Read(&c, 1) != 1) {
            buffer[stored] = '\0';
            return nullptr;
        }
        buffer[stored++] = c;
        if (c == '\n')
            break;
    }
    buffer[stored] = '\0';
    return buffer;
}

bool ZevEncryptedFileStream::Truncate(uint64_t /*size*/) { return false; }

// The answer is fixed, so the end of the data shows only as a Read that gives less than asked.
bool ZevEncryptedFileStream::EndOfFile() { return false; }

int64_t ZevEncryptedFileStream::GetSize() { return 0; }

void ZevEncryptedFileStream::GetMemoryBuffer(void** /*buffer*/) {}
