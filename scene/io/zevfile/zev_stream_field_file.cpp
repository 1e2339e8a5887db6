// Lifecycle of the field file: opening, the header and header extension,
// sections and footers, creating, safe replacement on close, passwords.
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"
#include "scene/core/zev_local_time.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/io/zevfile/zev_crc_field_stream.h"
#include "scene/io/zevfile/zev_encrypted_file_stream.h"
#include "scene/io/zevfile/zev_field_file_impl.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_file_format.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <strings.h>

namespace {

// Picks the record layout for the object's life: binary files up to version 7400 need the narrow
// form, those from 7500 on the wide one, as ReadHeader and RecordWidthFitsVersion check. Reset
// passes the old mWide back in, so a reset never changes the width.
ZevFieldFileImpl* NewFieldFileImpl(bool wide)
{
    if (wide)
        return new ZevFieldFileImpl64();
    return new ZevFieldFileImpl32();
}

} // namespace

// Uses the caller's status object when there is one and a member otherwise, so mStatus is never
// null and the methods use it unchecked. The caller's object must outlive this one, since the
// destructor's Close still reads it. mStream and mOwnStream start as the same stream; they part
// only while a cipher layer is in place.
ZevStreamFieldFile::ZevStreamFieldFile(bool wide, ZevStatus* status)
    : mStatus(status ? status : &mOwnStatus), mImpl(NewFieldFileImpl(wide))
{
    mStatus->Clear();
    mImpl->mStatus = mStatus;
    mImpl->mOwnStream = new ZevFieldStream();
    mImpl->mStream = mImpl->mOwnStream;
}

// Closing here also finishes a file still being written: its section gets a footer and the
// temporary file takes the target's place. The result of that Close is dropped, so a caller that
// must know whether the save worked calls Close first.
ZevStreamFieldFile::~ZevStreamFieldFile()
{
    Close();
    delete mImpl;
}

bool ZevStreamFieldFile::IsBinary() const { return mImpl->mBinary; }

// Gives each open a fresh state object, so the section table, names and error marks of the last
// file do not reach the next. Close comes first because it needs the old object to finish or
// discard a pending write. The settings copied below are those that outlive a file; a new one that
// should survive an open must join this list.
void ZevStreamFieldFile::Reset()
{
    Close();
    ZevFieldFileImpl* old = mImpl;
    mImpl = NewFieldFileImpl(old->mWide);
    mImpl->mStatus = mStatus;
    mImpl->mZev7Mode = old->mZev7Mode;
    mImpl->mCompression = old->mCompression;
    mImpl->mCompressionMinimum = old->mCompressionMinimum;
    mImpl->mCompressionLevel = old->mCompressionLevel;
    mImpl->mCacheSize = old->mCacheSize;
    mImpl->mLegacyLayout = old->mLegacyLayout;
    mImpl->mResolver = old->mResolver;
    mImpl->mLineWidth = old->mZev7Mode ? 256 : 120;
    delete old;
    mImpl->mOwnStream = new ZevFieldStream();
    mImpl->mStream = mImpl->mOwnStream;
}

void ZevStreamFieldFile::ResetFieldState()
{
    ZevFieldFileImpl& impl = *mImpl;
    // Section 0's list is cached for reopening and belongs to mSection0List, so it is only
    // rewound; the list of another section belongs to mTopList alone and is deleted. Deleting the
    // cached one would leave OpenSection(0) and Close with a dangling pointer.
    if (impl.mTopList && impl.mTopList == impl.mSection0List) {
        impl.mTopList->Rewind();
    } else {
        delete impl.mTopList;
    }
    impl.mTopList = nullptr;
    impl.mBlock = nullptr;
    impl.mCurrentField = nullptr;
    impl.mCurrentSection = -1;
    impl.mWritingSection = false;
    impl.mPasswordProtected = false;
    impl.mStoredPassword.Clear();
    impl.mValueCounter = 0;
    impl.mLevel = 0;
    std::memset(impl.mLevels, 0, sizeof(impl.mLevels));
    impl.mDepth = 0;
    impl.mIndent = 0;
    impl.mColumn = 0;
}

// Sets the status and keeps its text in mErrorText. A null or empty reason gives the short message
// and leaves mCorruption as it was.
void ZevStreamFieldFile::ReportCorrupt(const char* reason)
{
    // The text names its place itself, when it can.
    mImpl->mErrorNoted = true;
    mImpl->mErrorFieldStart = -1;
    if (reason && *reason) {
        mImpl->mCorruption = reason;
        mStatus->SetCode(ZevStatus::kInvalidFile, "File is corrupted %s: %s", mImpl->mGivenName.Buffer(), reason);
        mImpl->mErrorText = mStatus->GetErrorText();
        return;
    }
    mStatus->SetCode(ZevStatus::kInvalidFile, "File is corrupted %s", mImpl->mGivenName.Buffer());
    mImpl->mErrorText = mStatus->GetErrorText();
}

const char* ZevStreamFieldFile::GetCorruptionReason() const { return mImpl->mCorruption.Buffer(); }

// ---- opening for reading

bool ZevStreamFieldFile::OpenFile(const char* name, void* userData, bool checkCrc, bool openMainSection,
                                  ZevFileHeaderInfo* headerInfo)
{
    // Reset closes whatever was open, which may commit a file still being written, and replaces
    // mImpl; the reference below must be taken after it.
    Reset();
    ZevFieldFileImpl& impl = *mImpl;
    impl.mUserData = userData;
    impl.mGivenName = name ? name : "";
    impl.mOpenMode = ZevFieldFileImpl::eRead;
    const ZevString projectFolder = ZevPathUtils::ChangeExtension(impl.mGivenName.Buffer(), ".fbd");
    bool opened = false;
    // A project saved as a folder wins over the single file: for "/work/a.zev" the folder
    // "/work/a.fbd" is tried, Project.txt before Project.bin. If the folder exists but neither
    // file opens, the open fails; the named file is not tried then.
    if (!impl.mGivenName.IsEmpty() && ZevPathUtils::FolderExists(projectFolder.Buffer())) {
        impl.mFolder = ZevWithTrailingSlash(projectFolder);
        impl.mFileName = "Project";
        impl.mFullPath = ZevPathUtils::Join(projectFolder.Buffer(), "Project.txt");
        opened = impl.mOwnStream->Open(impl.mFullPath.Buffer(), ZevFile::eRead, true, impl.mCacheSize);
        if (!opened) {
            impl.mFullPath = ZevPathUtils::Join(projectFolder.Buffer(), "Project.bin");
            opened = impl.mOwnStream->Open(impl.mFullPath.Buffer(), ZevFile::eRead, true, impl.mCacheSize);
        }
    } else {
        impl.mFolder = ZevWithTrailingSlash(ZevPathUtils::GetFolderName(impl.mGivenName.Buffer()));
        impl.mFileName = ZevPathUtils::GetFileName(impl.mGivenName.Buffer());
        impl.mFullPath = ZevPathUtils::GetFullPath(impl.mGivenName.Buffer());
        opened = impl.mOwnStream->Open(impl.mGivenName.Buffer(), ZevFile::eRead, true, impl.mCacheSize);
    }
    if (!opened) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Unable to open file %s", impl.mGivenName.Buffer());
        return false;
    }
    return ReadOpened(true, checkCrc, openMainSection, headerInfo);
}

bool ZevStreamFieldFile::OpenAuxiliaryFile(const char* path, void* userData, bool checkCrc, bool openMainSection,
                                           ZevFileHeaderInfo* headerInfo)
{
    Reset();
    ZevFieldFileImpl& impl = *mImpl;
    impl.mUserData = userData;
    impl.mGivenName = path ? path : "";
    impl.mOpenMode = ZevFieldFileImpl::eRead;
    impl.mFolder = ZevWithTrailingSlash(ZevPathUtils::GetFolderName(impl.mGivenName.Buffer()));
    impl.mFileName = ZevPathUtils::GetFileName(impl.mGivenName.Buffer());
    impl.mFullPath = ZevPathUtils::GetFullPath(impl.mGivenName.Buffer());
    if (!impl.mOwnStream->Open(impl.mGivenName.Buffer(), ZevFile::eRead, true, impl.mCacheSize)) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Unable to open file %s", impl.mGivenName.Buffer());
        return false;
    }
    // The false sets this open apart from OpenFile: a text whose first line names no version is
    // accepted and taken as version 1000. No .fbd folder is looked for either.
    return ReadOpened(false, checkCrc, openMainSection, headerInfo);
}

bool ZevStreamFieldFile::OpenStream(ZevStream* stream, void* streamData, void* userData, bool checkCrc,
                                    bool openMainSection, ZevFileHeaderInfo* headerInfo)
{
    Reset();
    mImpl->mUserData = userData;
    mImpl->mOpenMode = ZevFieldFileImpl::eRead;
    if (!stream || !mImpl->mOwnStream->OpenStream(stream, streamData, "rb")) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Unable to open stream %p with data %p", static_cast<void*>(stream),
                         streamData);
        return false;
    }
    return ReadOpened(true, checkCrc, openMainSection, headerInfo);
}

bool ZevStreamFieldFile::OpenStreamReadWrite(ZevStream* stream, void* streamData, void* userData, bool checkCrc,
                                             bool openMainSection, ZevFileHeaderInfo* headerInfo)
{
    Reset();
    mImpl->mUserData = userData;
    // In this mode CreateExtraSection can add a section to the existing data or replace the last
    // one, and IsOpenForWriting answers true.
    mImpl->mOpenMode = ZevFieldFileImpl::eReadWrite;
    if (!stream || !mImpl->mOwnStream->OpenStream(stream, streamData, "r+b")) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Unable to open stream %p with data %p", static_cast<void*>(stream),
                         streamData);
        return false;
    }
    return ReadOpened(true, checkCrc, openMainSection, headerInfo);
}

bool ZevStreamFieldFile::OpenZevFile(ZevFile* file, void* userData, bool checkCrc, bool openMainSection,
                                     ZevFileHeaderInfo* headerInfo)
{
    Reset();
    mImpl->mUserData = userData;
    if (!file) {
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", "");
        return false;
    }
    // The open mode follows the mode the caller's file already has, since it decides later whether
    // CreateExtraSection may write. Any mode outside these four is refused before AttachFile, so
    // the caller's file stays unattached.
    switch (file->GetFileMode()) {
    case ZevFile::eRead:
        mImpl->mOpenMode = ZevFieldFileImpl::eRead;
        break;
    case ZevFile::eWrite:
    case ZevFile::eAppend:
        mImpl->mOpenMode = ZevFieldFileImpl::eWrite;
        break;
    case ZevFile::eWriteRead:
        mImpl->mOpenMode = ZevFieldFileImpl::eReadWrite;
        break;
    default:
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", "");
        return false;
    }
    mImpl->mGivenName = file->GetFilePathName();
    mImpl->mFolder = ZevWithTrailingSlash(ZevPathUtils::GetFolderName(mImpl->mGivenName.Buffer()));
    mImpl->mFileName = ZevPathUtils::GetFileName(mImpl->mGivenName.Buffer());
    mImpl->mFullPath = mImpl->mGivenName;
    mImpl->mOwnStream->AttachFile(file);
    return ReadOpened(true, checkCrc, openMainSection, headerInfo);
}

bool ZevStreamFieldFile::OpenMemory(const void* buffer, int64_t size, bool checkCrc, bool openMainSection,
                                    ZevFileHeaderInfo* headerInfo)
{
    Reset();
    mImpl->mOpenMode = ZevFieldFileImpl::eRead;
    // The cast only suits the stream's signature. With the open mode left at eRead,
    // CreateExtraSection refuses to add a section to the caller's block.
    if (!mImpl->mOwnStream->OpenMemory(const_cast<void*>(buffer), size)) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Unable to open stream %p with data %p", buffer,
                         static_cast<void*>(nullptr));
        return false;
    }
    return ReadOpened(true, checkCrc, openMainSection, headerInfo);
}

bool ZevStreamFieldFile::ReadOpened(bool mustBeZev, bool checkCrc, bool openMainSection,
                                    ZevFileHeaderInfo* headerInfo)
{
    if (ReadHeader(mustBeZev, checkCrc, openMainSection, headerInfo))
        return true;
    // Close can put an error of its own into mStatus, so the reason the open failed is saved
    // around it and put back for the caller.
    const ZevStatus failure = *mStatus;
    Close();
    *mStatus = failure;
    return false;
}

// ---- the header

namespace {

// The first line of the stream, at most 64 characters.
ZevString ReadFirstLine(ZevFieldStream* stream)
{
    // One byte more than is read, so the terminator fits even when all 64 arrive. A line feed,
    // carriage return or zero byte ends the line; an empty stream gives an empty string.
    char line[65] = {};
    const uint64_t got = stream->Read(line, 64);
    line[got] = 0;
    for (uint64_t i = 0; i < got; ++i)
        if (line[i] == '\n' || line[i] == '\r' || line[i] == 0) {
            line[i] = 0;
            break;
        }
    return ZevString(line);
}

// Whether the first kilobytes of a text from start hold the header
// extension's record name; the stream is left where it was.
bool HoldsHeaderExtension(ZevFieldStream* stream, int64_t start)
{
    // Only 4096 bytes are searched, so a name that starts later or is cut by their end is not
    // found. The view takes its length from got, so zero bytes in the text do not stop the search.
    const int64_t resume = stream->Tell();
    stream->Seek(start, 0);
    char text[4096];
    const uint64_t got = stream->Read(text, sizeof(text));
    stream->Seek(resume, 0);
    const std::string_view head(text, static_cast<size_t>(got));
    return head.find("ZEVHeaderExtension:") != std::string_view::npos;
}

} // namespace

// Tells binary from text and prepares the section table, in an order that matters. The signature
// or first line gives a first version, the extension may replace it and tells of encryption, and
// the version check uses the final value. Only then does the cipher layer go in, because the
// section table and all later records are read through it.
bool ZevStreamFieldFile::ReadHeader(bool mustBeZev, bool checkCrc, bool openMainSection, ZevFileHeaderInfo* headerInfo)
{
    ZevFieldFileImpl& impl = *mImpl;
    ZevFieldStream* stream = impl.mStream;
    if (headerInfo) {
        // Cleared first, so a file without these parts does not leave the flags of an earlier file
        // in the caller's object.
        headerInfo->mCreationTimeStampPresent = false;
        headerInfo->mDefaultRenderResolution.mIsOK = false;
    }
    const int64_t start = stream->Tell();
    impl.mBannerVersion = -1;
    uint8_t header[zevformat::kBinaryHeaderSize];
    const bool haveHeader = stream->Read(header, sizeof(header)) == sizeof(header);
    // After either magic, bytes 20 and 21 must be 0x00 and 0x1A; byte 22 tells big-endian from
    // little-endian, and bytes 23 to 26 hold the version in that order. A stream too short for the
    // header goes on to the text test.
    const bool magic = haveHeader &&
                       (std::memcmp(header, zevformat::kBinaryMagic, zevformat::kMagicLength) == 0 ||
                        std::memcmp(header, zevformat::kOtherBinaryMagic, zevformat::kMagicLength) == 0) &&
                       header[20] == 0x00 && header[21] == 0x1A;
    if (magic) {
        impl.mBinary = true;
        impl.mBigEndian = header[22] != 0;
        impl.mFileVersion = static_cast<int32_t>(zevformat::LoadU32(header + 23, impl.mBigEndian));
    } else {
        // The signature read has moved the stream, so the text test begins again at start.
        stream->Seek(start, 0);
        const int version = zevformat::VersionFromBanner(ReadFirstLine(stream).Buffer());
        impl.mBinary = false;
        impl.mBigEndian = false;
        if (version >= 0) {
            impl.mFileVersion = version;
            impl.mBannerVersion = version;
        } else if (mustBeZev) {
            // A text that holds the header extension is a ZEV file whose
            // first line was damaged; any other text is no ZEV file.
            if (HoldsHeaderExtension(stream, start))
                ReportCorrupt("line 1 names no ZEV version");
            else
                mStatus->SetCode(ZevStatus::kUnknownError, "File is corrupted %s", impl.mGivenName.Buffer());
            return false;
        } else {
            impl.mFileVersion = 1000;
        }
        // Comment lines are skipped by the parser: text starts at the top.
        stream->Seek(start, 0);
    }
    // The width must fit the signature's version before any record is parsed: a wide object
    // refuses 7400 and a narrow one refuses 7500, while 7401 to 7499 pass with either.
    if (impl.mBinary && ((impl.mFileVersion <= 7400 && impl.mWide) || (impl.mFileVersion >= 7500 && !impl.mWide)))
        return false;
    impl.mVersion2000 = impl.mFileVersion > 1999;
    // May replace mFileVersion with the extension's ZEVVersion. WriteFileSignature stores 3000 for
    // versions below 6000, so a file of version 5800 has 3000 up to here and 5800 afterwards; the
    // checks below need the later value.
    if (!ReadHeaderExtension(headerInfo))
        return false;
    const int major = impl.mFileVersion / 1000;
    // Major version 7 passes only in mZev7Mode, and 8 or higher is refused in either mode.
    if (major > 7 || (major == 7 && !impl.mZev7Mode)) {
        int minor = 0, revision = 0, unused = 0;
        SplitVersionNumber(impl.mFileVersion, unused, minor, revision);
        mStatus->SetCode(ZevStatus::kUnsupportedFileVersion, "ZEV file version %d.%d.%d is not supported in this product",
                         major, minor, revision);
        // Filled although the open fails: Close leaves the table alone, so GetSectionVersion(0)
        // still returns the refused version.
        impl.mSectionStarts.SetCount(0);
        impl.mSectionVersions.SetCount(0);
        impl.mSectionStarts.Add(stream->Tell());
        impl.mSectionVersions.Add(impl.mFileVersion);
        return false;
    }
    if (impl.mEncrypted) {
        // The checksum is taken over the raw bytes of mOwnStream and leaves the position where it
        // was, so the cipher block can be read next.
        if (checkCrc && !CheckCrc())
            return false;
        uint8_t block[zevformat::kCipherBlockSize];
        const int64_t blockStart = stream->Tell();
        if (stream->Read(block, sizeof(block)) != sizeof(block)) {
            char reason[128];
            std::snprintf(reason, sizeof(reason),
                          "the file ends inside the %d-byte cipher block from byte %" PRId64
                          " after its header extension",
                          zevformat::kCipherBlockSize, blockStart);
            ReportCorrupt(reason);
            return false;
        }
        // From here mStream is the cipher layer and mOwnStream the raw file under it. The layer's
        // start is the position just after the block, so Tell must be asked once the block has
        // been read.
        impl.mCipherLayer = new ZevEncryptedFileStream(block + zevformat::kCipherKeyOffset, stream->Tell(),
                                                       impl.mOwnStream, ZevFieldStream::eRead, false);
        impl.mStream = impl.mCipherLayer;
    }
    if (impl.mBinary) {
        if (!ReadSectionTable())
            return false;
    } else {
        // A text has no footers to walk: it gets one table entry, starting where the header
        // extension ended.
        impl.mSectionStarts.SetCount(0);
        impl.mSectionVersions.SetCount(0);
        impl.mSectionStarts.Add(impl.mStream->Tell());
        impl.mSectionVersions.Add(impl.mFileVersion);
    }
    if (openMainSection)
        return OpenSection(0);
    return true;
}

// Parses the extension as a list of its own and makes it mBlock for a while, so that the ordinary
// FieldRead calls work on it. A file without an extension is accepted: the stream goes back to
// start and the version found so far stands. Otherwise a parsed extension leaves the stream just
// behind itself, even when its content is refused.
bool ZevStreamFieldFile::ReadHeaderExtension(ZevFileHeaderInfo* headerInfo)
{
    ZevFieldFileImpl& impl = *mImpl;
    ZevFieldStream* stream = impl.mStream;
    const int64_t start = stream->Tell();
    auto* list = new ZevFieldList(stream, start, impl.mBinary, impl.mBigEndian, impl.RecordWidth());
    list->SetArrayStreams(&impl.mArrays);
    list->SetReadNotes(&impl.mRecountedArrays);
    int64_t after = start;
    if (!list->LocateHeaderExtension(zevformat::kHeaderExtensionName, after)) {
        delete list;
        stream->Seek(start, 0);
        if (headerInfo)
            headerInfo->mFileVersion = impl.mFileVersion;
        return true;
    }
    if (!list->Parse()) {
        // Copied before the list is deleted, since the text may belong to the list.
        const ZevString failure(list->GetFailure());
        delete list;
        ReportCorrupt(failure.Buffer());
        return false;
    }
    // In a text the end is known only once the list is parsed; in a binary file
    // LocateHeaderExtension has already filled in after.
    if (!impl.mBinary)
        after = list->GetEndPosition();
    ZevFieldList* savedBlock = impl.mBlock;
    ZevField* savedField = impl.mCurrentField;
    impl.mBlock = list;
    impl.mCurrentField = nullptr;
    const int headerVersion = FieldReadNamedInt("ZEVHeaderVersion", 0);
    // The banners of ZEV 5 and later name the version the extension gives.
    const int bannerVersion = impl.mBannerVersion;
    // Only the major numbers must agree, and banners below 5000 are not compared. A first line of
    // 7400 with ZEVVersion 7500 gives 7 twice and passes; ZEVVersion 6100 gives 6 and is reported
    // as corrupt. Without a ZEVVersion the banner's own number is still in place, so the test
    // passes.
    const bool bannerNamesVersion = !impl.mBinary && bannerVersion >= 5000;
    ZevString versionPlace;
    if (FieldReadBegin("ZEVVersion")) {
        versionPlace = FieldReadPlace();
        impl.mFileVersion = FieldReadInt();
        FieldReadEnd();
    }
    impl.mVersion2000 = impl.mFileVersion > 1999;
    bool ok = true;
    // A text's first line and its header extension name one version: one
    // of another major version is damaged, and no reader of it would do.
    if (bannerNamesVersion && impl.mFileVersion / 1000 != bannerVersion / 1000) {
        char reason[160];
        std::snprintf(reason, sizeof(reason), "%s: ZEVVersion %d is no version of ZEV %d, which line 1 names",
                      versionPlace.IsEmpty() ? "the header extension" : versionPlace.Buffer(), impl.mFileVersion,
                      bannerVersion / 1000);
        ReportCorrupt(reason);
        ok = false;
    }
    if (impl.mBinary) {
        const int encryption = FieldReadNamedInt("EncryptionType", 0);
        if (encryption != 0 && encryption != 1) {
            mStatus->SetCode(ZevStatus::kUnknownError, "Encryption type is not supported");
            ok = false;
        }
        impl.mEncrypted = encryption == 1;
        // Only an enciphered file has a null record between the extension
        // and its section; elsewhere one there is the section's own.
        if (!impl.mEncrypted)
            after = list->GetRegionEnd();
    }
    ZevFileHeaderInfo scratch;
    // The parts below are read whether or not the caller wants them; scratch takes the values when
    // headerInfo is null, so there is one path and ReadExtendedHeaderInformation always has an
    // object to run on.
    ZevFileHeaderInfo& info = headerInfo ? *headerInfo : scratch;
    info.mFileVersion = impl.mFileVersion;
    // Each part needs a minimum header version: above 1000 for the camera, above 1001 for time
    // stamp and creator, above 1002 for the flags. Header version 1002 therefore gives camera,
    // time and creator but no flags, and a missing ZEVHeaderVersion reads as 0 and skips them all.
    if (ok && headerVersion > 1000 && FieldReadBegin("CurrentCameraResolution")) {
        if (FieldReadBlockBegin()) {
            info.mDefaultRenderResolution.mCameraName = FieldReadNamedString("CameraName", "");
            info.mDefaultRenderResolution.mResolutionMode = FieldReadNamedString("CameraResolutionMode", "");
            info.mDefaultRenderResolution.mResolutionW = FieldReadNamedDouble("CameraResolutionW", 0.0);
            info.mDefaultRenderResolution.mResolutionH = FieldReadNamedDouble("CameraResolutionH", 0.0);
            info.mDefaultRenderResolution.mIsOK = true;
            FieldReadBlockEnd();
        }
        FieldReadEnd();
    }
    if (ok && headerVersion > 1001) {
        if (FieldReadBegin("CreationTimeStamp")) {
            if (FieldReadBlockBegin()) {
                // The writer stores 1000 here. A stamp with a lower or missing Version is passed
                // over, and mCreationTimeStampPresent stays false as ReadHeader set it.
                if (FieldReadNamedInt("Version", 0) > 999) {
                    info.mYear = FieldReadNamedInt("Year", 0);
                    info.mMonth = FieldReadNamedInt("Month", 0);
                    info.mDay = FieldReadNamedInt("Day", 0);
                    info.mHour = FieldReadNamedInt("Hour", 0);
                    info.mMinute = FieldReadNamedInt("Minute", 0);
                    info.mSecond = FieldReadNamedInt("Second", 0);
                    info.mMillisecond = FieldReadNamedInt("Millisecond", 0);
                    info.mCreationTimeStampPresent = true;
                }
                FieldReadBlockEnd();
            }
            FieldReadEnd();
        }
        info.mCreator = FieldReadNamedString("Creator", "");
    }
    if (ok && headerVersion > 1002 && FieldReadBegin("OtherFlags")) {
        if (FieldReadBlockBegin()) {
            info.mPLE = FieldReadNamedInt("FlagPLE", 0) == 1;
            info.mIOPlugin = FieldReadNamedInt("FlagIOPlugin", 0) == 1;
            FieldReadBlockEnd();
        }
        FieldReadEnd();
    }
    // The field reads above return values and not success, so an error they put into the status is
    // picked up here.
    if (ok && mStatus->IsError())
        ok = false;
    // Still inside the extension: the reader's own records live there.
    if (ok)
        ok = info.ReadExtendedHeaderInformation(this);
    // Restored before the list is deleted, or mBlock would point to freed memory. The pointers are
    // put back on the failing paths too, which is why errors above only clear ok and do not
    // return.
    impl.mBlock = savedBlock;
    impl.mCurrentField = savedField;
    delete list;
    stream->Seek(after, 0);
    return ok;
}

// Builds the section table from the file's end towards its front, since a section's start is found
// only through its own footer. Each footer holds the distance back to the start and a version;
// distance 0 marks the main section. A footer block at 4992 with distance 992 gives a start of
// 4000, and the next footer is sought just before 4000. The result is true even when the chain
// breaks; OpenSection(0) then decides through MainSectionEndsTheWalk.
bool ZevStreamFieldFile::ReadSectionTable()
{
    ZevFieldFileImpl& impl = *mImpl;
    ZevFieldStream* stream = impl.mStream;
    const int64_t start = stream->Tell();
    impl.mSectionStarts.SetCount(0);
    impl.mSectionVersions.SetCount(0);
    impl.mSectionStarts.Add(start);
    impl.mSectionVersions.Add(impl.mFileVersion);
    impl.mSectionWalkComplete = false;
    const int64_t size = ZevFieldList::StreamSize(stream);
    // The walk takes footers to end on a 16-byte boundary, so a remainder is left out: size 5003
    // has a remainder of 11, and the walk starts at 4992.
    int64_t end = size - size % 16;
    constexpr int kFooterTail = zevformat::kFooterBlockSize + zevformat::kFooterMagicSize;
    // Each step goes strictly back, so the walk ends.
    while (end - kFooterTail > start) {
        const int64_t footerBlock = end - kFooterTail;
        uint8_t footer[kFooterTail];
        stream->Seek(footerBlock, 0);
        // Comparing Tell catches a seek that did not arrive. A block without the magic ends the
        // walk; the sections found so far stay in the table and mSectionWalkComplete stays false.
        if (stream->Tell() != footerBlock || stream->Read(footer, sizeof(footer)) != sizeof(footer) ||
            std::memcmp(footer + zevformat::kFooterBlockSize, zevformat::kFooterMagic, zevformat::kFooterMagicSize) != 0)
            break;
        const uint32_t back = zevformat::LoadU32(footer, impl.mBigEndian);
        const int version = static_cast<int32_t>(zevformat::LoadU32(footer + 4, impl.mBigEndian));
        if (back == 0) {
            if (version != 0)
                impl.mSectionVersions[0] = version;
            // Bytes past the last footer are a section the cut left
            // without one (the cipher layer's size is not kept aligned).
            impl.mSectionWalkComplete = impl.mCipherLayer || size % 16 == 0;
            break;
        }
        const int64_t sectionStart = footerBlock - static_cast<int64_t>(back);
        // An extra section must start after the main one. A distance that leads to the main
        // section's start or before it ends the walk, again as incomplete.
        if (sectionStart <= start || sectionStart >= end)
            break;
        // Found last first: appended here, put in file order once the walk ends.
        impl.mSectionStarts.Add(sectionStart);
        // An extra section whose footer stores version 0 counts as version 4000; the main section
        // keeps the file's version in that case.
        impl.mSectionVersions.Add(version != 0 ? version : 4000);
        end = sectionStart;
    }
    const int sections = impl.mSectionStarts.GetCount();
    // Entry 0 is the main section and stays. Sections found as main, c, b, a become main, a, b, c;
    // starts and versions are swapped together because one index serves both arrays.
    for (int low = 1, high = sections - 1; low < high; ++low, --high) {
        std::swap(impl.mSectionStarts[low], impl.mSectionStarts[high]);
        std::swap(impl.mSectionVersions[low], impl.mSectionVersions[high]);
    }
    stream->Seek(start, 0);
    return true;
}

// Checks only an enciphered binary file opened for reading; in other cases it answers true without
// reading. It works on mOwnStream and restores its position, because ReadHeader goes on from
// there.
bool ZevStreamFieldFile::CheckCrc()
{
    ZevFieldFileImpl& impl = *mImpl;
    if (impl.mOpenMode != ZevFieldFileImpl::eRead || !impl.mOwnStream->IsOpen() || !impl.mBinary || !impl.mEncrypted)
        return true;
    const int64_t position = impl.mOwnStream->Tell();
    ZevCrcFieldStream crc(0, impl.mOwnStream, ZevFieldStream::eRead, false);
    const bool valid = crc.IsValid();
    impl.mOwnStream->Seek(position, 0);
    if (!valid)
        mStatus->SetCode(ZevStatus::kUnknownError, "CRC check failed");
    return valid;
}

// ---- sections

bool ZevStreamFieldFile::OpenSection(int index)
{
    ZevFieldFileImpl& impl = *mImpl;
    // One section is open at a time; CloseSection sets the index back to -1 and has to come before
    // the next open. This refusal leaves the status untouched.
    if (impl.mCurrentSection != -1)
        return false;
    impl.mLastFieldStart = -1;
    impl.mErrorNoted = false;
    if (index < 0 || index >= impl.mSectionStarts.GetCount()) {
        mStatus->SetCode(ZevStatus::kUnknownError);
        return false;
    }
    ZevFieldList* list = nullptr;
    // The first successful open of section 0 parses and checks it; later ones reuse that list from
    // its beginning. Extra sections are parsed again each time, and ResetFieldState frees them.
    if (index == 0 && impl.mSection0Cached) {
        list = impl.mSection0List;
        list->Rewind();
    } else {
        list = new ZevFieldList(impl.mStream, impl.mSectionStarts[index], impl.mBinary, impl.mBigEndian,
                                impl.RecordWidth());
        list->SetTopLevel();
        list->SetArrayStreams(&impl.mArrays);
        list->SetReadNotes(&impl.mRecountedArrays);
        // The parse's reason is kept whole, however long; the section's own
        // two fit their buffer.
        ZevString reason;
        char sectionReason[160] = {};
        // The first failed check gives the reason: the parse, then FileId and its code, then
        // whether the main section is followed by unexplained bytes. The later two use GetBlockEnd
        // and so run only on a parsed list. Text sections need only the parse.
        const bool parsed = list->Parse();
        if (!parsed) {
            reason = list->GetFailure();
        } else if (impl.mBinary && !CheckFileId(list, index)) {
            std::snprintf(sectionReason, sizeof(sectionReason),
                          "the section at byte %" PRId64 " gives a \"FileId\" and \"CreationTime\" that the code "
                          "after its records at byte %" PRId64 " does not match",
                          impl.mSectionStarts[index], list->GetBlockEnd());
            reason = sectionReason;
        } else if (impl.mBinary && index == 0 && !MainSectionEndsTheWalk(list)) {
            std::snprintf(sectionReason, sizeof(sectionReason),
                          "the main section ends at byte %" PRId64 " and the file goes on to byte %" PRId64
                          " without a section footer at its end",
                          list->GetBlockEnd(), ZevFieldList::StreamSize(impl.mStream));
            reason = sectionReason;
        }
        // Both conditions are needed, since a failed parse might give an empty reason. The list is
        // not yet stored in any member, so it must be deleted here.
        if (!parsed || !reason.IsEmpty()) {
            delete list;
            ResetFieldState();
            ReportCorrupt(reason.Buffer());
            return false;
        }
        if (index == 0) {
            impl.mSection0List = list;
            impl.mSection0Cached = true;
        }
    }
    impl.mTopList = list;
    impl.mBlock = list;
    impl.mCurrentField = nullptr;
    impl.mCurrentSection = index;
    impl.mWritingSection = false;
    if (impl.mBinary)
        LookUpPassword();
    return true;
}

namespace {

// Gives the first field of that name, or null when the list has none; callers test for null before
// they read a value.
ZevField* FirstFieldNamed(ZevFieldList* list, const char* name)
{
    ZevFieldGroup* group = list->FindGroup(name);
    return group ? group->GetFieldAt(0) : nullptr;
}

} // namespace

// Compares FileId and CreationTime with the code that follows the section's records. With both
// present the code must match; with only one the section is refused; with neither it passes if
// another section follows or no byte comes after the records. The parsed time stays in mTime, from
// which WriteSectionHeaderFields makes the FileId of a section added later.
bool ZevStreamFieldFile::CheckFileId(ZevFieldList* list, int section)
{
    ZevFieldFileImpl& impl = *mImpl;
    uint8_t id[16] = {};
    bool haveId = false;
    if (ZevField* field = FirstFieldNamed(list, "FileId")) {
        int size = 0;
        // An id that is not 16 bytes long counts as missing, so together with a readable
        // CreationTime it fails the section.
        const uint8_t* bytes = field->GetRawData(0, impl.mBigEndian, size);
        if (bytes && size == 16) {
            std::memcpy(id, bytes, 16);
            haveId = true;
        }
    } else if (ZevField* source = FirstFieldNamed(list, "Source")) {
        const char* text = source->GetString(0, impl.mBigEndian);
        // The array starts zeroed, so a short Source is padded: "abc" becomes three characters and
        // 13 zeros. A longer one is cut at 16.
        std::memcpy(id, text, strnlen(text, 16));
        haveId = true;
    }
    bool haveTime = false;
    if (ZevField* field = FirstFieldNamed(list, "CreationTime"))
        haveTime = zevformat::ParseCreationTime(field->GetString(0, impl.mBigEndian), impl.mTime);
    ZevFieldStream* stream = impl.mStream;
    const int64_t position = stream->Tell();
    uint8_t code[zevformat::kFooterCodeSize];
    stream->Seek(list->GetBlockEnd(), 0);
    // If the seek does not reach the end of the records, the code counts as absent with 0 bytes
    // read. The stream then goes back to where it was.
    const uint64_t got = stream->Tell() == list->GetBlockEnd() ? stream->Read(code, sizeof(code)) : 0;
    stream->Seek(position, 0);
    if (haveId && haveTime)
        return got == sizeof(code) && zevformat::CodesMatch(impl.mTime, id, code);
    if (haveId || haveTime)
        return false;
    return section + 1 < impl.mSectionStarts.GetCount() || got == 0;
}

// Without a footer chain back to the main section, only a file that holds
// the main section alone (its closing code at most) is whole: more bytes
// are a section whose footer the file's end cut off.
bool ZevStreamFieldFile::MainSectionEndsTheWalk(ZevFieldList* list)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (impl.mSectionWalkComplete)
        return true;
    // The closing code may be missing or cut, so any size up to its end is accepted.
    return ZevFieldList::StreamSize(impl.mStream) <= list->GetBlockEnd() + zevformat::kFooterCodeSize;
}

bool ZevStreamFieldFile::OpenMainSection() { return OpenSection(0); }

// Extra sections count from 0 for the caller but from 1 in the table, where entry 0 is the main
// section: index 0 here opens entry 1.
bool ZevStreamFieldFile::OpenExtraSection(int index) { return OpenSection(index + 1); }

int ZevStreamFieldFile::GetExtraSectionCount() const
{
    // The count is -1 while the table is empty, as before a header is read, and is raised to 0.
    const int count = mImpl->mSectionStarts.GetCount() - 1;
    return count > 0 ? count : 0;
}

int ZevStreamFieldFile::GetCurrentSectionIndex() const { return mImpl->mCurrentSection; }

int ZevStreamFieldFile::GetSectionVersion(int index) const
{
    if (index < 0 || index >= mImpl->mSectionVersions.GetCount())
        return 0;
    return mImpl->mSectionVersions[index];
}

int ZevStreamFieldFile::GetCurrentSectionVersion() const
{
    return mImpl->mCurrentSection < 0 ? 0 : GetSectionVersion(mImpl->mCurrentSection);
}

bool ZevStreamFieldFile::IsWritingSection() const { return mImpl->mWritingSection; }

bool ZevStreamFieldFile::IsOpenForWriting() const { return mImpl->mOpenMode != ZevFieldFileImpl::eRead; }

// Finding either field is enough to mark the section as protected, whatever it holds; NodeId is
// preferred to Param2a. The scrambled text is kept for CheckPassword.
void ZevStreamFieldFile::LookUpPassword()
{
    ZevFieldFileImpl& impl = *mImpl;
    ZevField* field = FirstFieldNamed(impl.mTopList, "NodeId");
    if (!field)
        field = FirstFieldNamed(impl.mTopList, "Param2a");
    impl.mPasswordProtected = field != nullptr;
    impl.mStoredPassword.Clear();
    if (field) {
        // The scrambled text may hold zero bytes: take the stored bytes.
        int size = 0;
        // Scrambling is an XOR, so a character equal to its mask is stored as a zero byte, and a C
        // string would end there. Only a value of type 'S' is taken with its stored length; others
        // go through GetString.
        const uint8_t* bytes = field->GetValueType(0) == 'S' ? field->GetRawData(0, impl.mBigEndian, size) : nullptr;
        if (!impl.mBinary || !bytes)
            impl.mStoredPassword = field->GetString(0, impl.mBigEndian);
        else
            impl.mStoredPassword = ZevString(reinterpret_cast<const char*>(bytes), size);
    }
}

// Ends a binary section in the order the reader expects: a null record closes the list, then come
// the code and the section footer. After an error, or when the stream is closed, nothing more is
// written and only the state is cleared. A text section gets no closing bytes here.
void ZevStreamFieldFile::CloseSection()
{
    ZevFieldFileImpl& impl = *mImpl;
    if (impl.mWritingSection && impl.mBinary && impl.mStream->IsOpen() && !mStatus->IsError()) {
        impl.mLevel = 0;
        impl.FixUpLevel(0);
        impl.PutNullRecord();
        // Entry 0 is the main section and -1 means the header was written but no section was
        // begun; both store distance 0, which ends the walk in ReadSectionTable. For an extra
        // section, -1 asks WriteSectionFooter to measure the distance itself.
        const int section = impl.mSectionStarts.GetCount() - 1;
        const int64_t back = section <= 0 ? 0 : -1;
        WriteFooter();
        WriteSectionFooter(back, section >= 0 ? impl.mSectionVersions[section] : impl.mFileVersion);
        impl.CheckStreamError();
    }
    ResetFieldState();
}

// The code is made from mTime, as are the section's FileId and CreationTime. mTime must not change
// between WriteSectionHeaderFields and this call, or CheckFileId will refuse the section when it
// is read.
bool ZevStreamFieldFile::WriteFooter()
{
    uint8_t code[zevformat::kFooterCodeSize];
    zevformat::MakeFooterCode(mImpl->mTime, code);
    return mImpl->Put(code, sizeof(code));
}

// backDistance -1: measured from the last section's start.
bool ZevStreamFieldFile::WriteSectionFooter(int64_t backDistance, int version)
{
    ZevFieldFileImpl& impl = *mImpl;
    const int64_t position = impl.WriteTell();
    // The padding is 1 to 16 bytes, never 0: position 1000 gives 8 and a footer block at 1008,
    // position 1008 gives 16 and a block at 1024. The backward walk relies on this alignment. The
    // array has 16 bytes to spare for the longest padding, and its unused bytes stay zero.
    const int padding = 16 - static_cast<int>(position % 16);
    uint8_t bytes[16 + zevformat::kFooterBlockSize + zevformat::kFooterMagicSize] = {};
    const int64_t footerBlock = position + padding;
    int64_t back = backDistance;
    if (back < 0)
        back = footerBlock - impl.mSectionStarts[impl.mSectionStarts.GetCount() - 1];
    // The cast makes a negative distance huge, so one comparison covers both ends. 4294967295
    // still fits and 4294967296 is refused. An earlier error in the status is kept.
    if (static_cast<uint64_t>(back) > UINT32_MAX) {
        // The footer keeps the distance in 32 bits in every form.
        if (!mStatus->IsError())
            mStatus->SetCode(ZevStatus::kUnknownError, "%s", "Write error : a section of 4 GiB or more cannot be stored");
        return false;
    }
    uint32_t words[2] = {static_cast<uint32_t>(back), static_cast<uint32_t>(version)};
    // The words are in host order, taken as little-endian, and are swapped when a section is added
    // to a big-endian file, because ReadSectionTable loads them in the file's own order.
    if (impl.mBigEndian) {
        words[0] = zevformat::Swap32(words[0]);
        words[1] = zevformat::Swap32(words[1]);
    }
    std::memcpy(bytes + padding, words, sizeof(words));
    std::memcpy(bytes + padding + zevformat::kFooterBlockSize, zevformat::kFooterMagic, zevformat::kFooterMagicSize);
    return impl.Put(bytes, static_cast<uint64_t>(padding + zevformat::kFooterBlockSize + zevformat::kFooterMagicSize));
}

// Adds to both arrays, so they stay equally long, and makes the new entry the current one. It
// writes nothing: start must be the position of the section's first record, since the footer's
// distance is measured from there.
void ZevStreamFieldFile::StartSection(int64_t start, int version)
{
    mImpl->mSectionStarts.Add(start);
    mImpl->mSectionVersions.Add(version);
    mImpl->mCurrentSection = mImpl->mSectionStarts.GetCount() - 1;
    mImpl->mWritingSection = true;
}

// Begins a new section in a binary file that has none open. A file in eWrite mode goes on from its
// present position. In eReadWrite mode the end of the existing data is examined first, and an
// enciphered file is refused there, as is a file opened for reading only.
bool ZevStreamFieldFile::CreateExtraSection(bool replaceLast)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.mBinary || !impl.mStream->IsOpen() || impl.mCurrentSection != -1)
        return false;
    if (impl.mOpenMode == ZevFieldFileImpl::eReadWrite && !impl.mEncrypted) {
        ZevFieldStream* stream = impl.mStream;
        const int64_t size = stream->GetSize();
        constexpr int kFooterTail = zevformat::kFooterBlockSize + zevformat::kFooterMagicSize;
        uint8_t footer[kFooterTail];
        bool valid = false;
        // Asks for the same alignment and magic as ReadSectionTable, so a chain extended here is
        // one the walk can follow.
        if (size >= kFooterTail && size % 16 == 0) {
            stream->Seek(size - kFooterTail, 0);
            valid = stream->Read(footer, sizeof(footer)) == sizeof(footer) &&
                    std::memcmp(footer + zevformat::kFooterBlockSize, zevformat::kFooterMagic,
                                zevformat::kFooterMagicSize) == 0;
        }
        if (valid) {
            const uint32_t back = zevformat::LoadU32(footer, impl.mBigEndian);
            const int64_t lastStart = size - kFooterTail - static_cast<int64_t>(back);
            // A distance of 0 belongs to the main section, which is never cut off. In that case,
            // or when truncating fails, the new section goes after the last one. With a footer
            // block at 4992 and distance 992 the file is cut to 4000 bytes, and the new section
            // starts there.
            if (replaceLast && back != 0 && lastStart > 0 && stream->Truncate(static_cast<uint64_t>(lastStart))) {
                // The removed section leaves the table too, or the new one would get an index one
                // too high. Entry 0 is kept.
                if (impl.mSectionStarts.GetCount() > 1) {
                    impl.mSectionStarts.RemoveLast();
                    impl.mSectionVersions.RemoveLast();
                }
                stream->Seek(lastStart, 0);
            } else {
                stream->Seek(0, 2);
            }
        } else {
            stream->Seek(0, 2);
            // There is no usable footer at the end, so the table shrinks to the main section, and
            // a footer with distance 0 is written for it. The backward walk from the new section
            // will then end there.
            impl.mSectionStarts.SetCount(impl.mSectionStarts.GetCount() > 0 ? 1 : 0);
            if (!WriteSectionFooter(0, impl.mFileVersion))
                return false;
        }
    } else if (impl.mOpenMode != ZevFieldFileImpl::eWrite) {
        return false;
    }
    StartSection(impl.WriteTell(), impl.mFileVersion);
    if (!WriteSectionHeaderFields()) {
        // Takes back what StartSection did, so that a later call does not find a section open that
        // was never properly begun.
        impl.mSectionStarts.RemoveLast();
        impl.mSectionVersions.RemoveLast();
        impl.mCurrentSection = -1;
        impl.mWritingSection = false;
        return false;
    }
    return true;
}

// Puts the id, time and creator at the head of a binary section; CheckFileId needs the first two
// when the file is read. A text section gets none of them. The field writers report through the
// status, hence the result.
bool ZevStreamFieldFile::WriteSectionHeaderFields()
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.mBinary)
        return true;
    uint8_t id[16];
    zevformat::MakeFileId(impl.mTime, id);
    FieldWriteNamedRawData("FileId", id, 16);
    FieldWriteNamedString("CreationTime", zevformat::FormatCreationTime(impl.mTime).Buffer());
    ZevString creator(zevformat::kCreatorText);
    creator += zevformat::kCreatorBuild;
    FieldWriteNamedString("Creator", creator.Buffer());
    return !mStatus->IsError();
}

// ---- creating

bool ZevStreamFieldFile::OpenFileForWriting(const char* name, void* writer, int version, bool binary, bool encrypted)
{
    Reset();
    ZevFieldFileImpl& impl = *mImpl;
    impl.mWriteError = 0;
    // The clock is read once. FileId, CreationTime, the extension's time stamp and the footer
    // codes are all made from this one value and must agree.
    const ZevLocalTime now = ZevLocalTime::Now();
    impl.mTime = zevformat::TimeStamp{now.mYear, now.mMonth, now.mDay, now.mHour, now.mMinute, now.mSecond,
                                      now.mMillisecond};
    ZevString target(name ? name : "");
    const ZevString extension = ZevPathUtils::GetExtension(target.Buffer());
    // The comparison ignores case: "a.ZEV" and "a.tmp" stay as they are, "a.dat" becomes
    // "a.dat.zev". CreateWithHeader repeats this test to know whether the name was changed.
    if (strcasecmp(extension.Buffer(), "zev") != 0 && strcasecmp(extension.Buffer(), "tmp") != 0)
        target += ".zev";
    impl.mWriter = writer;
    impl.mFileVersion = zevformat::NormalizeWriteVersion(version);
    impl.mVersion2000 = impl.mFileVersion > 1999;
    impl.mGivenName = target;
    impl.mFolder = ZevWithTrailingSlash(ZevPathUtils::GetFolderName(target.Buffer()));
    impl.mFileName = ZevPathUtils::GetFileName(target.Buffer());
    impl.mFullPath = ZevPathUtils::GetFullPath(target.Buffer());
    impl.mOpenMode = ZevFieldFileImpl::eWrite;
    impl.mBinary = binary;
    // EncryptionType and the cipher block are written only to binary files, so a text is refused
    // here, before any file is created.
    if (encrypted && !binary) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Encrypted ASCII files are not supported: %s",
                         impl.mGivenName.Buffer());
        return false;
    }
    impl.mEncrypted = encrypted;
    if (encrypted)
        impl.mCacheSize = 0;
    // Checked before the temporary file is made, so a refusal leaves nothing on disk.
    if (!RecordWidthFitsVersion())
        return false;
    // The old file stays until the new one is complete.
    const ZevString folder = ZevPathUtils::GetFolderName(impl.mFullPath.Buffer());
    ZevString prefix(".");
    prefix += impl.mFileName;
    prefix += ".";
    // The temporary file lies in the target's own folder because rename cannot cross file systems;
    // a target without a folder uses ".". For "a.zev" the prefix is ".a.zev.".
    impl.mTemporaryPath = ZevPathUtils::GetTemporaryFileName(folder.IsEmpty() ? "." : folder.Buffer(), prefix.Buffer());
    impl.mTargetPath = impl.mFullPath;
    if (impl.mTemporaryPath.IsEmpty() ||
        !impl.mOwnStream->Open(impl.mTemporaryPath.Buffer(), ZevFile::eWriteRead, binary, impl.mCacheSize)) {
        // The file may exist even though opening it failed, so it is removed. Clearing the path
        // matters as well: otherwise the next Close would hand it to CommitOrDiscard.
        if (!impl.mTemporaryPath.IsEmpty())
            std::remove(impl.mTemporaryPath.Buffer());
        impl.mTemporaryPath.Clear();
        mStatus->SetCode(ZevStatus::kUnknownError, "Unable to create file %s", impl.mGivenName.Buffer());
        return false;
    }
    // Without the buffer the file is written as well, only slower.
    impl.BeginWriteBuffer();
    return true;
}

bool ZevStreamFieldFile::OpenStreamForWriting(ZevStream* stream, void* streamData, void* writer, int version,
                                              bool binary, bool encrypted)
{
    // Prepares the same state as OpenFileForWriting but has no name and no temporary file. The
    // bytes go straight to the caller's stream, so CommitOrDiscard has nothing to rename or remove
    // and only passes on the result.
    Reset();
    ZevFieldFileImpl& impl = *mImpl;
    impl.mWriteError = 0;
    const ZevLocalTime now = ZevLocalTime::Now();
    impl.mTime = zevformat::TimeStamp{now.mYear, now.mMonth, now.mDay, now.mHour, now.mMinute, now.mSecond,
                                      now.mMillisecond};
    impl.mWriter = writer;
    impl.mFileVersion = zevformat::NormalizeWriteVersion(version);
    impl.mVersion2000 = impl.mFileVersion > 1999;
    impl.mOpenMode = ZevFieldFileImpl::eWrite;
    impl.mBinary = binary;
    if (encrypted && !binary) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Encrypted ASCII files are not supported: %s", "stream");
        return false;
    }
    impl.mEncrypted = encrypted;
    if (!RecordWidthFitsVersion())
        return false;
    if (!stream || !impl.mOwnStream->OpenStream(stream, streamData, binary ? "w+b" : "w+t")) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Unable to open stream %p with data %p", static_cast<void*>(stream),
                         streamData);
        return false;
    }
    return true;
}

// A binary file whose records no reader of its version could parse is
// refused before anything is written.
bool ZevStreamFieldFile::RecordWidthFitsVersion()
{
    // Stricter than the check on reading, with one limit at 7500: a narrow object may write 7400
    // but not 7500, and a wide one the reverse. Texts have no record width and pass.
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.mBinary || (impl.mWide == (impl.mFileVersion >= 7500)))
        return true;
    mStatus->SetCode(ZevStatus::kInvalidParameter, "Record width does not fit file version %d", impl.mFileVersion);
    return false;
}

int ZevStreamFieldFile::GetWriteError() const { return mImpl->mWriteError; }

bool ZevStreamFieldFile::Create(const char* name, void* writer, bool binary, bool encrypted,
                                ZevFileHeaderInfo* headerInfo)
{
    if (!OpenFileForWriting(name, writer, headerInfo ? headerInfo->mFileVersion : 0, binary, encrypted))
        return false;
    // Tells the caller which version NormalizeWriteVersion settled on, which may differ from the
    // one asked for. Without header information 0 was asked for.
    if (headerInfo)
        headerInfo->mFileVersion = mImpl->mFileVersion;
    return WriteHeader(headerInfo);
}

bool ZevStreamFieldFile::CreateStream(ZevStream* stream, void* streamData, void* writer, bool binary, bool encrypted,
                                      ZevFileHeaderInfo* headerInfo)
{
    if (!OpenStreamForWriting(stream, streamData, writer, headerInfo ? headerInfo->mFileVersion : 0, binary,
                              encrypted))
        return false;
    if (headerInfo)
        headerInfo->mFileVersion = mImpl->mFileVersion;
    return WriteHeader(headerInfo);
}

bool ZevStreamFieldFile::CreateOnStream(ZevStream* stream, void* streamData, void* writer, bool binary,
                                        bool encrypted, ZevFileHeaderInfo* headerInfo)
{
    return CreateStream(stream, streamData, writer, binary, encrypted, headerInfo);
}

bool ZevStreamFieldFile::CreateWithHeader(const char* name, void* writer, bool binary, bool encrypted,
                                          ZevFileHeaderInfo* headerInfo)
{
    // As OpenFileForWriting, but the name is kept as given and the time
    // stamp comes from the header information.
    const int version = headerInfo ? headerInfo->mFileVersion : 0;
    ZevString name1(name ? name : "");
    const ZevString extension = ZevPathUtils::GetExtension(name1.Buffer());
    const bool renamed = strcasecmp(extension.Buffer(), "zev") != 0 && strcasecmp(extension.Buffer(), "tmp") != 0;
    if (!OpenFileForWriting(name1.Buffer(), writer, version, binary, encrypted))
        return false;
    ZevFieldFileImpl& impl = *mImpl;
    // Takes back the ".zev" that OpenFileForWriting added. mTargetPath must change with the names,
    // since the final rename uses it. The temporary file can stay where it is, as the folder is
    // the same.
    if (renamed) {
        impl.mGivenName = name1;
        impl.mFileName = ZevPathUtils::GetFileName(name1.Buffer());
        impl.mFullPath = ZevPathUtils::GetFullPath(name1.Buffer());
        impl.mTargetPath = impl.mFullPath;
    }
    if (headerInfo) {
        // Must come before WriteHeader, which makes the ids and time stamps from mTime. Without
        // header information the clock's time stands.
        impl.mTime = zevformat::TimeStamp{headerInfo->mYear,   headerInfo->mMonth,  headerInfo->mDay,
                                          headerInfo->mHour,   headerInfo->mMinute, headerInfo->mSecond,
                                          headerInfo->mMillisecond};
        headerInfo->mFileVersion = impl.mFileVersion;
    }
    return WriteHeader(headerInfo);
}

// Writes signature, extension and the start of the main section, in that order. On success section
// 0 is open for writing, and the caller can write its fields at once.
bool ZevStreamFieldFile::WriteHeader(ZevFileHeaderInfo* headerInfo)
{
    if (!WriteFileSignature())
        return false;
    WriteHeaderExtension(headerInfo);
    return !mStatus->IsError() && BeginMainSection();
}

bool ZevStreamFieldFile::WriteFileSignature()
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.mStream->IsOpen()) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Unable to create file %s", impl.mGivenName.Buffer());
        return false;
    }
    // Set before the section table has an entry. If Close comes before StartSection and no error
    // is noted, CloseSection still ends a binary file, with distance 0 and mFileVersion.
    impl.mWritingSection = true;
    impl.mLineWidth = impl.mZev7Mode ? 256 : 120;
    if (impl.mBinary) {
        uint8_t header[zevformat::kBinaryHeaderSize];
        std::memcpy(header, zevformat::kBinaryMagic, zevformat::kMagicLength);
        header[20] = 0x00;
        header[21] = 0x1A;
        header[22] = 0x00;
        // Versions below 6000 are stored as 3000: 5800 gives 3000, 6100 stays 6100. The true
        // number follows as ZEVVersion, which ReadHeaderExtension puts in its place. The zero in
        // byte 22 marks little-endian, so copying the host's bytes relies on such a host.
        const uint32_t stored = static_cast<uint32_t>(impl.mFileVersion) < 6000u ? 3000u
                                                                                 : static_cast<uint32_t>(impl.mFileVersion);
        std::memcpy(header + 23, &stored, 4);
        if (!impl.Put(header, sizeof(header))) {
            mStatus->SetCode(ZevStatus::kUnknownError, "Unable to create file %s", impl.mGivenName.Buffer());
            return false;
        }
        return true;
    }
    int major = 0, minor = 0, revision = 0;
    SplitVersionNumber(impl.mFileVersion, major, minor, revision);
    char banner[96];
    std::snprintf(banner, sizeof(banner), " ZEV %d.%d.%d project file", major, minor, revision);
    // This becomes the first line of the file, the one ReadHeader passes to VersionFromBanner, so
    // its wording cannot change without that function.
    WriteComment(banner);
    WriteComment(" ----------------------------------------------------");
    WriteComment("");
    return !mStatus->IsError();
}

void ZevStreamFieldFile::WriteHeaderExtensionBegin()
{
    FieldWriteBegin(zevformat::kHeaderExtensionName);
    FieldWriteBlockBegin();
}

// Must run between WriteHeaderExtensionBegin and WriteHeaderExtensionEnd. ReadHeaderExtension
// finds these fields by name, so one renamed only here would be read as its default.
void ZevStreamFieldFile::WriteHeaderExtensionFields(ZevFileHeaderInfo* headerInfo)
{
    ZevFieldFileImpl& impl = *mImpl;
    FieldWriteNamedInt("ZEVHeaderVersion", zevformat::kHeaderVersion);
    FieldWriteNamedInt("ZEVVersion", impl.mFileVersion);
    if (impl.mBinary)
        FieldWriteNamedInt("EncryptionType", impl.mEncrypted ? 1 : 0);
    // The block is left out unless it is marked valid and has a mode; a reader then finds no
    // camera, and its mIsOK stays false.
    if (headerInfo && headerInfo->mDefaultRenderResolution.mIsOK &&
        !headerInfo->mDefaultRenderResolution.mResolutionMode.IsEmpty()) {
        const ZevDefaultRenderResolution& resolution = headerInfo->mDefaultRenderResolution;
        FieldWriteBegin("CurrentCameraResolution");
        FieldWriteBlockBegin();
        FieldWriteNamedString("CameraName", resolution.mCameraName.Buffer());
        FieldWriteNamedString("CameraResolutionMode", resolution.mResolutionMode.Buffer());
        FieldWriteNamedDouble("CameraResolutionW", resolution.mResolutionW);
        FieldWriteNamedDouble("CameraResolutionH", resolution.mResolutionH);
        FieldWriteBlockEnd();
        FieldWriteEnd();
    }
    FieldWriteBegin("CreationTimeStamp");
    FieldWriteBlockBegin();
    // ReadHeaderExtension takes the stamp only if this number is above 999.
    FieldWriteNamedInt("Version", 1000);
    FieldWriteNamedInt("Year", impl.mTime.year);
    FieldWriteNamedInt("Month", impl.mTime.month);
    FieldWriteNamedInt("Day", impl.mTime.day);
    FieldWriteNamedInt("Hour", impl.mTime.hour);
    FieldWriteNamedInt("Minute", impl.mTime.minute);
    FieldWriteNamedInt("Second", impl.mTime.second);
    FieldWriteNamedInt("Millisecond", impl.mTime.millisecond);
    FieldWriteBlockEnd();
    FieldWriteEnd();
    FieldWriteNamedString("Creator", zevformat::kCreatorText);
    // Written only when the flag is set; the reader takes a missing flag as 0, so leaving the
    // block out means false.
    if (headerInfo && headerInfo->mIOPlugin) {
        FieldWriteBegin("OtherFlags");
        FieldWriteBlockBegin();
        FieldWriteNamedInt("FlagIOPlugin", 1);
        FieldWriteBlockEnd();
        FieldWriteEnd();
    }
}

void ZevStreamFieldFile::WriteHeaderExtensionEnd()
{
    FieldWriteBlockEnd();
    FieldWriteEnd();
}

void ZevStreamFieldFile::WriteHeaderExtension(ZevFileHeaderInfo* headerInfo)
{
    WriteHeaderExtensionBegin();
    WriteHeaderExtensionFields(headerInfo);
    WriteHeaderExtensionEnd();
}

// Ends the header and makes the main section entry 0. For an enciphered file the key block comes
// in between, and mStream changes to the cipher layer before the first section field is written.
bool ZevStreamFieldFile::BeginMainSection()
{
    ZevFieldFileImpl& impl = *mImpl;
    if (mStatus->IsError())
        return false;
    if (impl.mBinary && impl.mEncrypted) {
        // An enciphered file has a null record between extension and cipher block;
        // ReadHeaderExtension relies on it to find where the block begins.
        impl.FixUpLevel(0);
        impl.PutNullRecord();
        impl.mLevels[0].start = 0;
        // The cipher key block: random bytes from the system.
        uint8_t block[zevformat::kCipherBlockSize];
        size_t filled = 0;
        // getrandom may deliver fewer bytes than asked for, so the loop goes on until the block is
        // full. A result of 0 or less gives up with an error, so no partly filled block is
        // written.
        while (filled < sizeof(block)) {
            const ssize_t got = getrandom(block + filled, sizeof(block) - filled, 0);
            if (got <= 0) {
                mStatus->SetCode(ZevStatus::kUnknownError, "%s", "");
                return false;
            }
            filled += static_cast<size_t>(got);
        }
        impl.Put(block, sizeof(block));
        // Everything after the block goes through the cipher layer, which
        // starts where the plain stream stands.
        impl.FlushWriteBuffer();
        // The key is taken from the same offset in the block that ReadHeader uses, so the reader
        // can set up a matching layer from the file alone.
        impl.mCipherLayer = new ZevEncryptedFileStream(block + zevformat::kCipherKeyOffset, impl.mOwnStream->Tell(),
                                                       impl.mOwnStream, ZevFieldStream::eWriteFile, false);
        impl.mStream = impl.mCipherLayer;
        if (impl.mOwnStream->GetError() != 0) {
            mStatus->SetCode(ZevStatus::kUnknownError, "%s", "");
            return false;
        }
    }
    impl.mSectionStarts.SetCount(0);
    impl.mSectionVersions.SetCount(0);
    StartSection(impl.WriteTell(), impl.mFileVersion);
    return WriteSectionHeaderFields();
}

// ---- closing

bool ZevStreamFieldFile::Close(const char* optionKey, void* optionValue)
{
    // Shuts everything down from the top layer to the bottom: section, write buffer, cipher layer,
    // file, and last the temporary file. Each step may still push bytes into the one below, so the
    // order must stay. A second call finds nothing open and nothing to commit.
    ZevFieldFileImpl& impl = *mImpl;
    (void)optionKey;
    (void)optionValue;
    // Worked out before anything is closed, because the stream and the open mode it depends on are
    // both reset further down.
    const bool writing = impl.mOpenMode != ZevFieldFileImpl::eRead && impl.mOwnStream && impl.mOwnStream->IsOpen();
    if (impl.mWritingSection)
        CloseSection();
    ResetFieldState();
    // EndWriteBuffer stands first so that it runs even when an error is already noted. Any earlier
    // error makes the file incomplete, and CommitOrDiscard then keeps the old one.
    bool complete = impl.EndWriteBuffer() && !mStatus->IsError();
    if (impl.mCipherLayer) {
        impl.mCipherLayer->Close();
        // Asked after the layer's Close, which may still write, and before the delete. mStream
        // goes back to mOwnStream so that it does not point to the deleted layer.
        if (static_cast<ZevEncryptedFileStream*>(impl.mCipherLayer)->HasWriteFailed()) {
            complete = false;
            if (!mStatus->IsError())
                mStatus->SetCode(ZevStatus::kUnknownError, "Write error");
        }
        delete impl.mCipherLayer;
        impl.mCipherLayer = nullptr;
        impl.mStream = impl.mOwnStream;
    }
    if (impl.mOwnStream) {
        if (impl.mOwnStream->GetError() != 0)
            complete = false;
        if (ZevFile* file = impl.mOwnStream->GetFile(); file && file->IsOpen() && impl.mOwnStream->GetMode() != 0) {
            // The last bytes may reach the disk only now.
            errno = 0;
            // The file is closed here because its result counts; the result of mOwnStream->Close
            // below is not looked at. A failed close of a file that was only read is ignored.
            if (!file->Close() && writing) {
                complete = false;
                impl.ReportWriteError(errno);
            }
        }
        impl.mOwnStream->Close();
    }
    // ResetFieldState has already cleared mTopList, so the cached list has one owner left and is
    // freed once. The cache flag must fall with it, or OpenSection(0) would rewind a deleted list.
    delete impl.mSection0List;
    impl.mSection0List = nullptr;
    impl.mSection0Cached = false;
    impl.mArrays.ReleaseStreams();
    impl.mRunRoom.Release();
    impl.mRecountedArrays.Clear();
    impl.mCorruption.Clear();
    // The section table stays until the next open: a caller can still ask
    // the version of a file that failed its version check.
    impl.mOpenMode = ZevFieldFileImpl::eRead;
    return CommitOrDiscard(complete, writing);
}

// Decides which file survives. Without a temporary path, as for reading and caller streams, it
// only turns the flags into a result: true for any file not being written, otherwise whether the
// write was complete. With one, the temporary file either replaces the target or is removed.
bool ZevStreamFieldFile::CommitOrDiscard(bool complete, bool writingFile)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (impl.mTemporaryPath.IsEmpty())
        return complete || !writingFile;
    // The path is copied and cleared at once, so another Close, such as the destructor's, cannot
    // commit or remove the file again.
    const ZevString temporary = impl.mTemporaryPath;
    impl.mTemporaryPath.Clear();
    if (complete) {
        // On disk before it takes the old file's place.
        const int descriptor = ::open(temporary.Buffer(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0) {
            complete = ::fsync(descriptor) == 0;
            ::close(descriptor);
        }
        // A replaced file keeps its mode; a new one gets the umask's.
        ::chmod(temporary.Buffer(), ZevFileUtils::ModeForReplacing(impl.mTargetPath.Buffer()));
    }
    // rename puts the new file in the old one's place in a single step, so other processes see one
    // or the other. If the write was incomplete or the rename fails, the temporary file goes and
    // the old target stays. An error already in the status is kept, as it is nearer to the cause.
    if (!complete || std::rename(temporary.Buffer(), impl.mTargetPath.Buffer()) != 0) {
        std::remove(temporary.Buffer());
        if (!mStatus->IsError())
            mStatus->SetCode(ZevStatus::kUnknownError, "Unable to create file %s", impl.mGivenName.Buffer());
        return false;
    }
    // The project folder of an older save goes only now; links in it are
    // removed, never followed.
    ZevString projectFolder = impl.mTargetPath;
    // OpenFile prefers a .fbd folder to the file it is asked for, so a folder left from an older
    // save would hide the file just written. After saving "/work/a.zev" the folder looked for is
    // "/work/a.fbd".
    const char* zev = strcasestr(projectFolder.Buffer(), ".zev");
    if (zev) {
        const int at = static_cast<int>(zev - projectFolder.Buffer());
        ZevString replaced = projectFolder.Left(at);
        replaced += ".fbd";
        replaced += projectFolder.Buffer() + at + 4;
        if (ZevPathUtils::FolderExists(replaced.Buffer()))
            ZevPathUtils::DeleteFolder(replaced.Buffer());
    }
    return true;
}

// ---- passwords

ZevString ZevStreamFieldFile::ScramblePassword(const char* password, int length)
{
    const zevformat::Keys& keys = zevformat::GetKeys();
    ZevString out(' ', length > 0 ? length : 0);
    char* text = out.Buffer();
    for (int i = 0; i < length; ++i) {
        // Each byte is mixed with the scrambled byte before it. The first uses mixStart and no key
        // byte; later ones also use passwordKey[i % 5], so position 5 takes key byte 0 and
        // position 6 key byte 1. A negative length gives an empty string.
        const char previous = i == 0 ? static_cast<char>(keys.mixStart) : text[i - 1];
        text[i] = static_cast<char>(password[i] ^ previous ^ (i == 0 ? 0 : keys.passwordKey[i % 5]));
    }
    return out;
}

ZevString ZevStreamFieldFile::UnscramblePassword(const char* stored, int length)
{
    const zevformat::Keys& keys = zevformat::GetKeys();
    ZevString out(' ', length > 0 ? length : 0);
    char* text = out.Buffer();
    for (int i = 0; i < length; ++i) {
        // The same XOR undoes itself, but here the previous byte must come from stored and not
        // from the result. Scrambling made s1 = p1 ^ s0 ^ key[1], so s1 ^ s0 ^ key[1] gives p1
        // again.
        const char previous = i == 0 ? static_cast<char>(keys.mixStart) : stored[i - 1];
        text[i] = static_cast<char>(stored[i] ^ previous ^ (i == 0 ? 0 : keys.passwordKey[i % 5]));
    }
    return out;
}

bool ZevStreamFieldFile::IsPasswordProtected() const { return mImpl->mPasswordProtected; }

// Answers true at once for a section without a password. A match clears mPasswordProtected, so
// IsPasswordProtected then answers false until a section with a password is opened again; a wrong
// password changes nothing.
bool ZevStreamFieldFile::CheckPassword(const char* password)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.mPasswordProtected)
        return true;
    const int length = static_cast<int>(impl.mStoredPassword.GetLength());
    const ZevString plain = UnscramblePassword(impl.mStoredPassword.Buffer(), length);
    const size_t given = password ? std::strlen(password) : 0;
    // The lengths are compared first, so memcmp stays within both texts. A null password counts as
    // an empty one and matches only an empty stored text.
    if (given != static_cast<size_t>(length) || std::memcmp(plain.Buffer(), password ? password : "", given) != 0)
        return false;
    impl.mPasswordProtected = false;
    return true;
}

// Adds the password to a binary section being written, at level 0 and once per section: the flag
// set at the end refuses a second call until the section is closed. Null and empty passwords are
// refused, and none of these refusals touches the status.
bool ZevStreamFieldFile::WritePassword(const char* password)
{
    ZevFieldFileImpl& impl = *mImpl;
    if (!impl.mBinary || impl.mPasswordProtected || !password || !*password || impl.mLevel != 0 ||
        !impl.mWritingSection)
        return false;
    const int length = static_cast<int>(std::strlen(password));
    const ZevString scrambled = ScramblePassword(password, length);
    FieldWriteBegin("NodeId");
    // Written with an explicit length, since the scrambled text may contain zero bytes;
    // LookUpPassword reads it back by its stored size in the same way.
    WriteStringBytes(scrambled.Buffer(), length);
    FieldWriteEnd();
    impl.mPasswordProtected = true;
    return !mStatus->IsError();
}
