/*
 * Moves binary data in pieces, into a blob or a file on the one side and out of a blob or a file
 * on the other. A sink is started with Begin, which drops earlier content, and then fed through
 * Write; the file sink also needs Close, because its destructor discards whatever was not put in
 * place. A source is drained by calling NextChunk until it returns false, starting with a null
 * piece and passing the last piece back in each time. Both sources keep their own position between
 * calls, so one source serves one reader at a time.
 */
#include "scene/formats/zev7/zev7_binary_data.h"

#include "scene/core/zev_path.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

bool Zev7BlobSink::Begin(int totalSize)
{
    if (totalSize < 0)
        return false;
    mBlob = ZevBlob(totalSize);
    mWritten = 0;
    // Comparing the sizes reports a blob that did not get the requested room before any byte is
    // copied into it.
    return mBlob.GetSize() == totalSize;
}

bool Zev7BlobSink::Write(const void* bytes, int count)
{
    // The remaining room is compared instead of adding count to mWritten, which could overflow.
    // With a blob of 10 bytes and 8 written, a count of 3 exceeds the 2 left and is refused whole,
    // with nothing copied.
    if (count < 0 || count > mBlob.GetSize() - mWritten)
        return false;
    // A count of zero succeeds without reaching memcpy, which must not be given null pointers even
    // for no bytes.
    if (count > 0) {
        std::memcpy(static_cast<char*>(mBlob.GetWritableData()) + mWritten, bytes, static_cast<size_t>(count));
        mWritten += count;
    }
    return true;
}

bool ZevBlobChunkSource::NextChunk(const void*& piece, int& length, int maximum)
{
    if (!piece)
        mOffset = 0;
    const int remaining = mBlob.GetSize() - mOffset;
    if (remaining <= 0 || maximum <= 0) {
        length = 0;
        return false;
    }
    // A blob of 10 bytes read with a maximum of 4 gives pieces of 4, 4 and 2, then false. The
    // piece points into this source's own blob, so it must not be used after the source is gone.
    length = std::min(remaining, maximum);
    piece = static_cast<const char*>(mBlob.GetData()) + mOffset;
    mOffset += length;
    return true;
}

namespace {

bool Zev7IsSeparator(char c) { return c == '/' || c == '\\'; }

// The pieces of a relative name, doubled separators read as one.
std::vector<ZevString> Zev7NamePieces(const char* name)
{
    std::vector<ZevString> pieces;
    std::string piece;
    for (const char* c = name;; ++c) {
        if (*c == '\0' || Zev7IsSeparator(*c)) {
            // Empty pieces are skipped, so "a//b/" gives "a" and "b".
            if (!piece.empty())
                pieces.emplace_back(piece.c_str());
            piece.clear();
            if (*c == '\0')
                break;
        } else {
            piece += *c;
        }
    }
    return pieces;
}

} // namespace

// Null arguments become empty strings, which Begin then refuses.
Zev7FileSink::Zev7FileSink(const char* folder, const char* relativeName)
    : mFolder(folder ? folder : ""), mRelativeName(relativeName ? relativeName : "")
{
}

// After a successful Close there is no open descriptor and no recorded folder, so this leaves the
// placed file alone.
Zev7FileSink::~Zev7FileSink() { Discard(); }

bool Zev7FileSink::IsNameInsideFolder(const char* relativeName)
{
    // A leading separator has to be caught here, since splitting would drop it and make "/a" look
    // like "a".
    if (!relativeName || !*relativeName || Zev7IsSeparator(relativeName[0]))
        return false;
    // "C:name" names another drive's folder.
    if (std::isalpha(static_cast<unsigned char>(relativeName[0])) && relativeName[1] == ':')
        return false;
    const std::vector<ZevString> pieces = Zev7NamePieces(relativeName);
    if (pieces.empty())
        return false;
    for (const ZevString& piece : pieces) {
        if (!ZevConfinedFolder::IsPlainName(piece.Buffer()))
            return false;
    }
    return true;
}

bool Zev7FileSink::Begin(int totalSize)
{
    // This comes first because dropping an unfinished file still needs the old temporary and
    // target names, which are overwritten below.
    Discard();
    mFailed = false;
    if (totalSize < 0 || mFolder.IsEmpty() || !IsNameInsideFolder(mRelativeName.Buffer()) ||
        !mTarget.Open(mFolder.Buffer()))
        return false;
    // The name check above guarantees at least one piece, so back() has something to return.
    std::vector<ZevString> pieces = Zev7NamePieces(mRelativeName.Buffer());
    mFileName = pieces.back();
    pieces.pop_back();
    // The folders that are not there yet are this sink's to remove again.
    std::string path = mFolder.Buffer();
    bool missing = false;
    for (const ZevString& piece : pieces) {
        path = ZevPathUtils::Join(path.c_str(), piece.Buffer()).Buffer();
        std::error_code error;
        // Once one folder is missing, those below it count as missing too. For "a/b/c.png" with
        // only "a" present, just "a/b" is recorded. symlink_status looks at a link itself, so a
        // dangling link counts as present and is not recorded.
        missing = missing || !std::filesystem::exists(std::filesystem::symlink_status(path, error));
        if (missing)
            mMadeFolders.emplace_back(path.c_str());
        // The folder is recorded before this call, so a failure here also clears up the folders
        // made for earlier pieces.
        if (!mTarget.Descend(piece.Buffer(), true)) {
            RemoveMadeFolders();
            return false;
        }
    }
    mFd = mTarget.BeginReplacement(mFileName.Buffer(), mTemporary);
    if (mFd < 0)
        RemoveMadeFolders();
    return mFd >= 0;
}

bool Zev7FileSink::Write(const void* bytes, int count)
{
    if (mFd < 0 || count < 0)
        return false;
    if (!ZevConfinedFolder::WriteAll(mFd, bytes, static_cast<size_t>(count)))
        mFailed = true;
    return !mFailed;
}

bool Zev7FileSink::Close()
{
    if (mFd < 0)
        return !mFailed;
    const int fd = mFd;
    // Cleared before finishing, so that a later Discard cannot finish the same descriptor a second
    // time.
    mFd = -1;
    const bool placed = mTarget.FinishReplacement(fd, mTemporary, mFileName.Buffer(), !mFailed);
    // The folders now hold the target and are no longer this sink's to remove.
    if (placed)
        mMadeFolders.clear();
    else
        RemoveMadeFolders();
    return placed;
}

void Zev7FileSink::Discard()
{
    if (mFd >= 0) {
        const int fd = mFd;
        mFd = -1;
        mTarget.FinishReplacement(fd, mTemporary, mFileName.Buffer(), false);
    }
    // Runs after the temporary file is dropped, because rmdir only removes empty folders.
    RemoveMadeFolders();
}

void Zev7FileSink::RemoveMadeFolders()
{
    // Deepest first; a folder something else has filled meanwhile stays.
    for (auto folder = mMadeFolders.rbegin(); folder != mMadeFolders.rend(); ++folder)
        ::rmdir(folder->Buffer());
    mMadeFolders.clear();
}

bool ZevFileChunkSource::NextChunk(const void*& piece, int& length, int maximum)
{
    length = 0;
    if (!piece) {
        // Clearing the buffer as well makes a restart read the file again.
        mPosition = 0;
        mBufferStart = 0;
        mBuffer.clear();
    }
    if (maximum <= 0 || mPosition >= mSize)
        return false;
    const int buffered = static_cast<int>(mBuffer.size());
    if (mPosition < mBufferStart || mPosition >= mBufferStart + buffered) {
        // Refill with the largest multiple of the request that fits.
        const int fill = maximum >= kBufferSize ? kBufferSize : (kBufferSize / maximum) * maximum;
        const int wanted = std::min(fill, mSize - mPosition);
        mBuffer.resize(static_cast<size_t>(wanted));
        mBufferStart = mPosition;
        // Seeking before each refill means the caller may move the file's position between calls.
        // On a failed or short read the buffer is emptied and mPosition stays, so no incomplete
        // data is handed out.
        if (!mFile.Seek(mPosition, 0) || mFile.Read(mBuffer.data(), static_cast<uint64_t>(wanted)) != static_cast<uint64_t>(wanted)) {
            mBuffer.clear();
            return false;
        }
    }
    const int offset = mPosition - mBufferStart;
    length = std::min({maximum, static_cast<int>(mBuffer.size()) - offset, mSize - mPosition});
    // The piece points into the shared buffer and holds only until a later call refills or clears
    // it.
    piece = mBuffer.data() + offset;
    mPosition += length;
    return true;
}
