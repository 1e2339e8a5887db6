/*
 * Opens and closes an OBJ file, measures it ahead of parsing and manages the state that one read
 * gathers. The measuring pass goes over the whole file once, sets the process-wide line buffer
 * size, counts statement heads and may keep the file's bytes in memory. The counts then decide how
 * much room ReserveGroup sets aside for a new group. ResetReadState has to run before the
 * measuring pass, not after it, because it frees the bytes that pass keeps.
 */
#include "scene/formats/obj/obj_file_reader.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/export/format_notification.h"
#include "scene/formats/obj/obj_line_reader.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"

namespace {

// Process-wide, as the line-measuring pass sets it for each read.
int gObjLineBufferSize = 1024;

} // namespace

ObjGroup::ObjGroup() = default;

ObjGroup::~ObjGroup() { ReleaseArrays(); }

// The map holds bare pointers, so the face lists are deleted through a cast to their real type
// before the map is cleared. A second call, as from the destructor, finds an empty map and deletes
// nothing twice.
void ObjGroup::ReleaseArrays()
{
    for (int i = 0; i < facesBySmoothing.GetCount(); ++i)
        delete static_cast<ZevArray<int>*>(facesBySmoothing.GetAt(i));
    facesBySmoothing.Clear();
    faces.Clear();
    positions.Clear();
    uvs.Clear();
    normals.Clear();
    faceCount = 0;
}

// UV and normal arrays may be shorter than the positions, or empty, since they start with the
// first real number. They are only ever shortened here; entries beyond their end read as -1
// through UVAt and NormalAt.
void ObjGroup::CutVertices(int first)
{
    positions.SetCount(first);
    if (uvs.GetCount() > first)
        uvs.SetCount(first);
    if (normals.GetCount() > first)
        normals.SetCount(first);
}

ObjFileReader::ObjFileReader(ZevManager& manager, int id, ZevStatus& status) : ZevFileReader(manager, id, status) {}

ObjFileReader::~ObjFileReader()
{
    ReleaseWholeFile();
    FileClose();
    CloseMaterialLibraries();
    FreeGroups();
    delete mFile;
}

ZevFileReader* ObjFileReader::Create(const ZevReaderCreation& creation)
{
    return new ObjFileReader(creation.manager, creation.id, creation.status);
}

// An earlier file is closed first, which also empties mFileName, so after a failed open the name
// stays empty and the status holds the error. The ZevFile object is made once and reused until the
// destructor deletes it.
bool ObjFileReader::FileOpen(const char* fileName)
{
    FileClose();
    if (!mFile)
        mFile = new ZevFile();
    if (!fileName || !mFile->Open(fileName, ZevFile::eRead, false)) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    mFileName = fileName;
    return true;
}

bool ObjFileReader::FileOpen(ZevStream*, void*)
{
    return false;
}

bool ObjFileReader::FileClose()
{
    if (mFile && mFile->IsOpen())
        mFile->Close();
    mFileName = "";
    return true;
}

bool ObjFileReader::IsFileOpen()
{
    return mFile && mFile->IsOpen();
}

bool ObjFileReader::GetReadOptions(bool)
{
    return true;
}

bool ObjFileReader::GetAxisInfo(ZevAxisSystem*, ZevSystemUnit*)
{
    return false;
}

bool ObjFileReader::GetStatistics(ZevNameCountList*)
{
    return false;
}

ZevDocumentInfo* ObjFileReader::GetSceneInfo()
{
    return nullptr;
}

ZevArray<ZevTakeInfo*>* ObjFileReader::GetTakeInfo()
{
    return nullptr;
}

void ObjFileReader::SetProgressHandler(ZevProgressReporter*) {}

void ObjFileReader::SetEmbeddingExtractionFolder(const char*) {}

bool ObjFileReader::SupportsStreams() const
{
    return false;
}

int ObjFileReader::GetLineBufferSize()
{
    return gObjLineBufferSize;
}

// Looks at two bytes at the very start of a line, so an indented statement is not counted; the
// counts only steer reservations. "vp" matches no branch.
void ObjFileReader::NoteLineHead(const unsigned char* head)
{
    const bool blank = head[1] == ' ' || head[1] == '\t';
    if (head[0] == 'v') {
        if (blank)
            ++mCounts.positions;
        else if (head[1] == 't')
            ++mCounts.uvs;
        else if (head[1] == 'n')
            ++mCounts.normals;
    } else if (head[0] == 'f' && blank) {
        ++mCounts.faces;
    } else if ((head[0] == 'g' || head[0] == 'o') && blank) {
        ++mCounts.groups;
    }
}

void ObjFileReader::ReserveGroup(ObjGroup& group) const
{
    // Capped: the counts come from the file.
    constexpr int kMostFaces = 1 << 22;
    // Rounded up: groups one face over a rounded-down average would each
    // double all their arrays on their last face.
    const long long groups = mCounts.groups > 0 ? mCounts.groups : 1;
    // For example 10 faces in 4 groups give (10 + 3) / 4 = 3 faces each; without faces the result
    // is 0 and nothing is reserved.
    const long long average = (mCounts.faces + groups - 1) / groups;
    int faces = static_cast<int>(average < kMostFaces ? average : kMostFaces);
    if (faces <= 0)
        return;
    group.faces.Reserve(faces);
    // Reckons with triangles; larger polygons make the arrays grow later. At the cap, 3 * 4194304
    // = 12582912 still fits an int.
    group.positions.Reserve(3 * faces);
    if (mCounts.uvs > 0)
        group.uvs.Reserve(3 * faces);
    if (mCounts.normals > 0)
        group.normals.Reserve(3 * faces);
}

void ObjFileReader::MeasureLineLength()
{
    gObjLineBufferSize = 1024;
    mCounts = StatementCounts();
    if (!IsFileOpen())
        return;
    const int64_t position = mFile->Tell();
    mFile->Seek(0, 0);
    // Only what a read fills is looked at: no zero fill, so a small file
    // touches no more of the block than it covers.
    constexpr int kBlock = ObjLineReader::kBlockSize;
    auto* block = static_cast<unsigned char*>(ZevMalloc(kBlock));
    if (!block) {
        mFile->Seek(position, 0);
        return;
    }
    int reads = 0;
    int firstRead = 0;
    int longest = 0;
    int length = 0;
    bool backslashSeen = false;
    int previous = 0;
    // The first two bytes of each physical line, for the statement counts.
    unsigned char head[2] = {0, 0};
    int headLength = 0;
    // Gathers the head across runs and blocks, as a line's first two bytes may lie in different
    // reads. A headLength of 3 means the line has been counted already, and stays so until a line
    // end sets it to 0.
    auto noteHead = [&](const unsigned char* bytes, int count) {
        while (headLength < 2 && count-- > 0)
            head[headLength++] = *bytes++;
        if (headLength == 2) {
            NoteLineHead(head);
            headLength = 3;
        }
    };
    for (;;) {
        const int got = static_cast<int>(mFile->Read(block, static_cast<size_t>(kBlock)));
        if (got <= 0)
            break;
        if (++reads == 1)
            firstRead = got;
        int i = 0;
        while (i < got) {
            // Runs of ordinary bytes only lengthen the line; the byte that
            // ends a run is taken in the same step.
            const int run = static_cast<int>(ObjFindAnyOf(block + i, block + got, '\n', '\r', '\\') - block);
            if (run > i) {
                if (headLength < 2)
                    noteHead(block + i, run - i);
                // Held at 2^30 so that a huge file without line ends cannot overflow the int.
                length = length + (run - i) < (1 << 30) ? length + (run - i) : (1 << 30);
                previous = block[run - 1];
                i = run;
                if (i == got)
                    break;
            }
            const int c = block[i++];
            const bool lineEnd = c == '\n' || c == '\r';
            if (lineEnd)
                headLength = 0;
            else if (headLength < 2)
                noteHead(block + i - 1, 1);
            // A line end closes the logical line unless it follows a backslash or another line
            // end. With "ab\", CR, LF, "cd", LF the CR follows the backslash and the LF follows
            // the CR, so both are counted in and the line measures 7. The LF of a plain CR LF adds
            // 1 to the next line, which can only make the buffer larger.
            if (lineEnd && !(previous == '\n' || previous == '\r') && !(backslashSeen && previous == '\\')) {
                if (length > longest)
                    longest = length;
                length = 0;
                backslashSeen = false;
            } else {
                if (c == '\\')
                    backslashSeen = true;
                if (length < (1 << 30))
                    ++length;
            }
            previous = c;
        }
    }
    // The last line may have no line end, so it is compared here.
    if (length > longest)
        longest = length;
    // A longest line of 40 gives 1026, one of 5000 gives 5002.
    gObjLineBufferSize = (longest > 1024 ? longest : 1024) + 2;
    // A file read whole by the first block is kept for the statements: it
    // is then read once.
    if (reads == 1) {
        // The reader now owns the block; ReleaseWholeFile frees it.
        mWholeFile = block;
        mWholeFileSize = firstRead;
    } else {
        ZevFree(block);
    }
    // The caller finds the file at the position it had before measuring.
    mFile->Seek(position, 0);
}

void ObjFileReader::Notify(const char* detail)
{
    ZevAddFileNotification(*mManager, detail);
}

void ObjFileReader::FreeGroups()
{
    for (int i = 0; i < mGroups.GetCount(); ++i)
        delete static_cast<ObjGroup*>(mGroups.GetAt(i));
    mGroups.Clear();
}

void ObjFileReader::ReleaseWholeFile()
{
    ZevFree(mWholeFile);
    mWholeFile = nullptr;
    mWholeFileSize = 0;
}

// Leaves the statement counts alone, as MeasureLineLength clears them itself, and keeps
// mLibraryBytesRead, which adds up over all reads of this reader.
void ObjFileReader::ResetReadState()
{
    ReleaseWholeFile();
    // Every read starts afresh: nothing of an earlier file leaks into it.
    FreeGroups();
    CloseMaterialLibraries();
    mMaterials.Clear();
    mTextures.Clear();
    mRenamer.Clear();
    mPositions.Clear();
    mUVs.Clear();
    mNormals.Clear();
    mParameterVertices.Clear();
    mLibraryLoaded = false;
    mTextured = false;
    mRangeTotal = 0;
}
