/*
 * Moves object content out to one append-only temporary file and reads it back on request.
 * Unloading looks up the object's record, marks its previous block stale, appends a tagged block
 * at the end and flushes; loading seeks to the recorded position, checks the tag and lets the
 * object read. Both open the file first if it is not open. The array holds the allocated records
 * and the tree maps an object's address to an array index, so the two are filled and cleared
 * together.
 */
#include "scene/core/zev_temp_file_peripheral.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"

#include <new>

// --- ZevTempFileStream ------------------------------------------------------

ZevTempFileStream::~ZevTempFileStream()
{
    // A temporary file never outlives its stream.
    if (mOpen || !mPath.IsEmpty())
        Discard();
}

// mEmpty starts false, so a stream that was never opened reports eClosed; eEmpty appears only
// after Discard.
int ZevTempFileStream::GetState()
{
    if (mOpen)
        return eOpen;
    return mEmpty ? eEmpty : eClosed;
}

bool ZevTempFileStream::Open(void*)
{
    if (mOpen)
        return true;
    const ZevString folder = ZevPathUtils::GetTemporaryFolder();
    if (folder.IsEmpty())
        return false;
    // A closed but undiscarded file would be orphaned by the new one.
    if (!mPath.IsEmpty())
        ZevFileUtils::Delete(mPath);
    mPath.Clear();
    mFile = ZevFileUtils::CreateTemporary(folder, kFilePrefix, mPath);
    mOpen = mFile != nullptr;
    if (mOpen)
        mEmpty = false;
    return mOpen;
}

bool ZevTempFileStream::Close()
{
    if (mOpen)
        std::fclose(mFile);
    // mPath is kept, so a later Open or Discard can still delete the file.
    mFile = nullptr;
    mOpen = false;
    return true;
}

bool ZevTempFileStream::Discard()
{
    Close();
    if (!mPath.IsEmpty())
        ZevFileUtils::Delete(mPath);
    mPath.Clear();
    mEmpty = true;
    return true;
}

uint64_t ZevTempFileStream::Write(const void* data, uint64_t size)
{
    if (!mOpen || !data)
        return 0;
    // With an item size of 1 the result is a byte count, so a short write shows as less than size.
    return std::fwrite(data, 1, size, mFile);
}

uint64_t ZevTempFileStream::Read(void* buffer, uint64_t size)
{
    if (!mOpen || !buffer)
        return 0;
    return std::fread(buffer, 1, size, mFile);
}

bool ZevTempFileStream::Seek(int64_t offset, int origin)
{
    if (!mOpen || origin < 0 || origin > 2)
        return false;
    // Indexed by origin: 0 start, 1 current position, 2 end. The check above keeps the index
    // inside the table.
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return fseeko(mFile, static_cast<off_t>(offset), kWhence[origin]) == 0;
}

int64_t ZevTempFileStream::GetPosition()
{
    return mOpen ? static_cast<int64_t>(ftello(mFile)) : 0;
}

bool ZevTempFileStream::SetPosition(int64_t position) { return Seek(position, 0); }

bool ZevTempFileStream::Flush() { return mOpen && std::fflush(mFile) == 0; }

// --- ZevTempFilePeripheral --------------------------------------------------

ZevTempFilePeripheral::~ZevTempFilePeripheral()
{
    mStream.Discard();
    ForgetRecords();
}

bool ZevTempFilePeripheral::Reset()
{
    // Recorded positions refer to the discarded file, so the records must go with it. Afterwards
    // LoadContentOf fails for an object until it is unloaded again.
    mStream.Discard();
    ForgetRecords();
    return mStream.Open(nullptr);
}

bool ZevTempFilePeripheral::UnloadContentOf(ZevOffloadable* object)
{
    if (!object || !object->IsContentLoaded() || !EnsureOpen())
        return false;
    Record* record = FindRecord(object);
    if (record && record->position >= 0 && !MarkStale(*record)) {
        // The old block still holds the content; the object keeps it too.
        mStream.Flush();
        return false;
    }
    int64_t position = -1;
    // AppendBlock sets position before the content is written, so only its result tells whether
    // the block is whole.
    const bool written = AppendBlock(object, position);
    if (record) {
        // The old block is stale now; a half-written one is never pointed at.
        record->position = written ? position : -1;
    } else if (written) {
        Record* added = static_cast<Record*>(ZevMalloc(sizeof(Record)));
        *added = Record{object, position};
        const int index = mRecords.Add(added);
        if (index < 0) {
            ZevFree(added);
            mStream.Flush();
            return false;
        }
        // The index stays valid because records are never removed one by one.
        mIndexOfObject.Insert(reinterpret_cast<uintptr_t>(object), index);
    }
    const bool flushed = mStream.Flush();
    return written && flushed;
}

bool ZevTempFilePeripheral::LoadContentOf(ZevOffloadable* object)
{
    if (!object || !EnsureOpen())
        return false;
    const Record* record = FindRecord(object);
    if (!record || record->position < 0)
        return false;
    unsigned char tag = 0;
    // Reading the tag leaves the stream at the first content byte, where the object starts. A
    // wrong tag fails before the object is touched.
    const bool loaded = mStream.SetPosition(record->position) && mStream.Read(&tag, 1) == 1 &&
                        tag == kCurrentTag && object->ReadContent(&mStream);
    mStream.Flush();
    return loaded;
}

bool ZevTempFilePeripheral::EnsureOpen()
{
    return mStream.GetState() == ZevStream::eOpen || mStream.Open(nullptr);
}

ZevTempFilePeripheral::Record* ZevTempFilePeripheral::FindRecord(ZevOffloadable* object) const
{
    const auto* node = mIndexOfObject.Find(reinterpret_cast<uintptr_t>(object));
    return node ? mRecords[node->value] : nullptr;
}

bool ZevTempFilePeripheral::MarkStale(Record& record)
{
    unsigned char tag = 0;
    if (!mStream.SetPosition(record.position) || mStream.Read(&tag, 1) != 1)
        return false;
    if (tag == kCurrentTag || tag == kStaleTag) {
        const unsigned char stale = kStaleTag;
        // The read moved past the tag, and C requires a reposition between reading and writing one
        // stream; the second seek serves both.
        if (!mStream.SetPosition(record.position) || mStream.Write(&stale, 1) != 1)
            return false;
    }
    record.position = -1;
    return true;
}

bool ZevTempFilePeripheral::AppendBlock(ZevOffloadable* object, int64_t& position)
{
    if (!mStream.Seek(0, 2))
        return false;
    // In a file of 120 bytes the tag lands at 120 and the content starts at 121. A failed ftello
    // gives -1, rejected below.
    position = mStream.GetPosition();
    const unsigned char tag = kCurrentTag;
    return position >= 0 && mStream.Write(&tag, 1) == 1 && object->WriteContent(&mStream);
}

void ZevTempFilePeripheral::ForgetRecords()
{
    for (Record* record : mRecords)
        ZevFree(record);
    mRecords.Clear();
    mIndexOfObject.Clear();
}
