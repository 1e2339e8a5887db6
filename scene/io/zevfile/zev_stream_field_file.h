#pragma once

// The field file over a real file or stream: how every scene-file reader
// and writer reaches a binary (32- or 64-bit records, optionally
// enciphered) or ASCII file. It opens and creates files, reads and writes
// the header and header extension, checks versions and FileIds, manages
// sections and footers, passwords, the media, project and template
// folders, and implements the field reading and writing interface objects
// use.
//
// Creating a file never touches the old one: everything goes to a
// temporary file beside it, which replaces the old file only when Close
// finds the write complete and error-free.

#include "scene/core/zev_field_file.h"
#include "scene/core/zev_stream.h"
#include "scene/io/zevfile/zev_file_header_info.h"

#include <cstdint>
#include <string>

class ZevArrayItemSource;
class ZevArrayRuns;
class ZevExternalRefResolver;
class ZevFieldFileImpl;
class ZevFieldList;
class ZevFile;
class ZevStringList;

class ZevStreamFieldFile : public ZevFieldFile {
public:
    // wide: 64-bit record header words. The status is the caller's (null
    // gives one of the object's own); it is cleared.
    explicit ZevStreamFieldFile(bool wide = false, ZevStatus* status = nullptr);
    ~ZevStreamFieldFile() override;
    ZevStreamFieldFile(const ZevStreamFieldFile&) = delete;
    ZevStreamFieldFile& operator=(const ZevStreamFieldFile&) = delete;

    bool IsBinary() const override;
    ZevStatus& GetStatus() override { return *mStatus; }
    // The system's error (errno) of the first write of the file that
    // failed since it was created; 0 for none (or one without an error).
    int GetWriteError() const;

    // ---- opening for reading
    bool OpenFile(const char* name, void* userData = nullptr, bool checkCrc = false, bool openMainSection = true,
                  ZevFileHeaderInfo* headerInfo = nullptr);
    bool OpenStream(ZevStream* stream, void* streamData, void* userData = nullptr, bool checkCrc = false,
                    bool openMainSection = true, ZevFileHeaderInfo* headerInfo = nullptr);
    // Exactly that path; a file without magic or banner is ASCII of
    // version 1000.
    bool OpenAuxiliaryFile(const char* path, void* userData = nullptr, bool checkCrc = false,
                           bool openMainSection = true, ZevFileHeaderInfo* headerInfo = nullptr);
    bool OpenZevFile(ZevFile* file, void* userData = nullptr, bool checkCrc = false, bool openMainSection = true,
                     ZevFileHeaderInfo* headerInfo = nullptr);
    bool OpenStreamReadWrite(ZevStream* stream, void* streamData, void* userData = nullptr, bool checkCrc = false,
                             bool openMainSection = true, ZevFileHeaderInfo* headerInfo = nullptr);
    // A block of memory read as a file (the block stays the caller's).
    bool OpenMemory(const void* buffer, int64_t size, bool checkCrc = false, bool openMainSection = true,
                    ZevFileHeaderInfo* headerInfo = nullptr);

    // ---- creating
    bool Create(const char* name, void* writer, bool binary, bool encrypted, ZevFileHeaderInfo* headerInfo = nullptr);
    bool CreateStream(ZevStream* stream, void* streamData, void* writer, bool binary, bool encrypted,
                      ZevFileHeaderInfo* headerInfo = nullptr);
    bool OpenFileForWriting(const char* name, void* writer, int version, bool binary, bool encrypted);
    bool OpenStreamForWriting(ZevStream* stream, void* streamData, void* writer, int version, bool binary,
                              bool encrypted);
    bool CreateOnStream(ZevStream* stream, void* streamData, void* writer, bool binary, bool encrypted,
                        ZevFileHeaderInfo* headerInfo = nullptr);
    bool CreateWithHeader(const char* name, void* writer, bool binary, bool encrypted,
                          ZevFileHeaderInfo* headerInfo = nullptr);
    bool WriteHeader(ZevFileHeaderInfo* headerInfo);
    bool WriteFileSignature();
    void WriteHeaderExtensionBegin();
    void WriteHeaderExtensionFields(ZevFileHeaderInfo* headerInfo);
    void WriteHeaderExtensionEnd();
    void WriteHeaderExtension(ZevFileHeaderInfo* headerInfo);
    bool BeginMainSection();

    // ---- sections
    bool OpenMainSection();
    bool OpenExtraSection(int index);
    int GetExtraSectionCount() const;
    bool CreateExtraSection(bool replaceLast);
    void CloseSection();
    int GetCurrentSectionIndex() const;
    int GetSectionVersion(int index) const;
    int GetCurrentSectionVersion() const override;
    bool IsWritingSection() const;
    // Created for writing and not closed yet.
    bool IsOpenForWriting() const;

    // Closes (a file being written replaces the old one only now); false
    // when a file being written could not be completed, the old one kept.
    bool Close(const char* optionKey = nullptr, void* optionValue = nullptr);

    // ---- queries and settings
    bool IsEncrypted() const;
    bool IsVersion2000OrLater() const;
    void SetVersion2000OrLater(bool on);
    int GetFileVersion() const;
    static void SplitVersionNumber(int version, int& major, int& minor, int& revision);
    static int ExportVersionFromName(const char* name);
    void SetCacheSize(int kilobytes);
    int GetCacheSize() const;
    void SetZev7Mode(bool on);
    // The names the ZEV 7 reader and writer use for the operations above
    // and below.
    void SetArrayMode(bool on) { SetZev7Mode(on); }
    bool WriteFileHeader() { return WriteFileSignature(); }
    bool BeginEncryptedStream() { return BeginMainSection(); }
    int64_t GetRawChunkSize() const { return GetMaxRawDataSize(); }
    bool SetPassword(const char* password) { return WritePassword(password); }
    bool IsZev7Mode() const;
    void SetCompression(bool on);
    bool IsCompressionOn() const;
    void SetCompressionMinimumSize(int bytes);
    int GetCompressionMinimumSize() const;
    void SetCompressionLevel(int level);
    int GetCompressionLevel() const;
    void SetLegacyLayout(bool on);
    bool IsLegacyLayout() const;
    void SetExternalRefResolver(ZevExternalRefResolver* resolver);
    ZevExternalRefResolver* GetExternalRefResolver() const;
    void SetStreamOptions(const char* key, void* value, void* extra = nullptr);
    bool IsEmbeddedMediaExtracted() const;
    void* GetUserData() const;
    void* GetWriter() const;
    // Largest raw data value of one write in the current mode.
    int64_t GetMaxRawDataSize() const;

    // ---- passwords
    bool IsPasswordProtected() const;
    bool CheckPassword(const char* password);
    bool WritePassword(const char* password);
    static ZevString ScramblePassword(const char* password, int length);
    static ZevString UnscramblePassword(const char* stored, int length);

    // ---- checks
    bool CheckCrc();
    bool CheckFileId(ZevFieldList* list, int section);
    bool MainSectionEndsTheWalk(ZevFieldList* list);

    // ---- paths and folders; returned paths live until the next such call
    const char* GetFileBaseName() const;
    const char* GetProjectFolder();
    const char* GetMediaFolder(bool create, const char* preferredFolder = nullptr);
    void SetMediaFolder(const char* folder);
    const char* GetMediaFolderPath() const;
    const char* GetTemplateFolder(const char* name, bool create);
    const char* GetRelativeFilePath(const char* path);
    const char* GetRelativePath(const char* path);
    const char* GetFullFilePath(const char* name);
    const char* GetFullPath(const char* name);
    // A file beside the open file (a take file): its path when the name is
    // relative, stays inside the file's folder and names a regular file;
    // "" for any other name, so a name read from a file never reaches out.
    std::string GetFilePathInsideFolder(const char* name);
    // Whether a name read from a file (a take's "FileName") stays inside
    // the file's folder as the path builder joins it: not empty, relative
    // with either separator, no drive, no ".." component.
    static bool IsNameInsideFolder(const char* name);
    // The target when the name is taken, else folder/N/name; "" when the
    // name is no single safe file name.
    const char* MakeUniqueEmbeddedPath(const char* folder, const char* fileName, bool create);
    static ZevString GetTemporaryFileName(const char* name);
    // Replaces the named file with its ".tmp" sibling in one rename.
    static bool ReplaceFileWithTemporary(const char* name, char* message = nullptr, int messageSize = 0);

    // ---- reading (the current block and field)
    bool FieldReadBegin(const char* name) override;
    void FieldReadEnd() override;
    bool FieldReadBeginInstance(const char* name, int instance);
    bool FieldReadBeginByIndex(int groupIndex, int instance);
    bool FieldReadBlockBegin() override;
    void FieldReadBlockEnd() override;
    void FieldReadRewind();
    bool FieldReadIsBlock() override;
    // Where the current field's record starts in a binary file, for a
    // reader naming the place of what it refuses; -1 without one.
    int64_t FieldReadRecordPosition() const;
    // Where the current field stands, for a reader naming it: "line 12" in
    // an ASCII file, "byte 863" in a binary one; "" without a field.
    ZevString FieldReadPlace();
    // After a read of an ASCII file: when the status still holds the first
    // error it took while a field was read (a text that does not name its
    // place already, as "File is corrupted" does), that field's line goes
    // before it: "line 57: Invalid parameter while reading UVIndex".
    void PlaceStatusError();
    int FieldGetCount();
    const char* FieldGetName(int index);
    int FieldGetInstanceCount(const char* name) override;
    int FieldReadGetValueCount() override;
    int FieldReadGetRemainingCount() override;
    char FieldReadGetValueType() override;
    char FieldReadCharacter() override;
    int8_t FieldReadByte() override;
    uint8_t FieldReadUByte() override;
    int16_t FieldReadShort() override;
    uint16_t FieldReadUShort() override;
    int32_t FieldReadInt() override;
    uint32_t FieldReadUInt() override;
    int64_t FieldReadInt64() override;
    uint64_t FieldReadUInt64() override;
    float FieldReadFloat() override;
    double FieldReadDouble() override;
    // The next count values of the current field as FieldReadDouble
    // (FieldReadInt) reads them, in one call (values past the field's last
    // read as 0).
    void FieldReadDoubleList(double* values, int count);
    void FieldReadIntList(int32_t* values, int count);
    // The next items x width values (width at most 256) read that way a
    // chunk at a time, each item handed to put(item, values).
    template <typename Put>
    void FieldReadDoubleItems(int items, int width, Put put)
    {
        constexpr int kChunk = 768;
        double chunk[kChunk];
        const int perChunk = kChunk / width;
        for (int item = 0; item < items;) {
            const int taken = items - item < perChunk ? items - item : perChunk;
            FieldReadDoubleList(chunk, taken * width);
            for (int k = 0; k < taken; ++k)
                put(item + k, chunk + k * width);
            item += taken;
        }
    }
    ZevTime FieldReadTime() override;
    const char* FieldReadString() override;
    const void* FieldReadRawData(int& size) override;
    const int8_t* FieldReadArrayChar(int& count) override;
    const uint8_t* FieldReadArrayUChar(int& count) override;
    const int16_t* FieldReadArrayShort(int& count) override;
    const uint16_t* FieldReadArrayUShort(int& count) override;
    const int32_t* FieldReadArrayInt(int& count) override;
    const uint32_t* FieldReadArrayUInt(int& count) override;
    const int64_t* FieldReadArrayInt64(int& count) override;
    const uint64_t* FieldReadArrayUInt64(int& count) override;
    const float* FieldReadArrayFloat(int& count) override;
    const double* FieldReadArrayDouble(int& count) override;
    const bool* FieldReadArrayBool(int& count) override;
    // The next array value of the current field handed to runs in order,
    // in windows of whole items of itemElements elements (the last may end
    // inside an item): a big raw array of a binary file comes from the
    // file through a small window instead of whole into memory; any other
    // array, or none (0 elements), is handed over in one run. False when a
    // read fails or runs stops (runs may have taken some).
    bool FieldReadArrayDoubleRuns(int itemElements, ZevArrayRuns& runs);
    bool FieldReadArrayIntRuns(int itemElements, ZevArrayRuns& runs);
    // What was read since the last call otherwise than the file announces,
    // each worded: arrays whose elements are other in number than their
    // count says (those held are read; "Vertices: *12 announced, 9 held
    // and read"), binary records whose value count disagrees with their
    // value list or whose end offset is 0 where the block's bounds tell
    // their end; the list is emptied.
    void TakeRecountedArrays(ZevStringList& words);
    // Where the file was last found corrupted, when the field list could
    // name the place (a record whose end offset is 0 and that is no null
    // record); "" otherwise. Also part of the status text.
    const char* GetCorruptionReason() const;
    // Extracts the current field's raw data values into a file of the
    // media folder (or targetFolder); path and relativePath come back as
    // the file written.
    bool FieldReadEmbeddedFile(ZevString& path, ZevString& relativePath, const char* targetFolder,
                               bool* written = nullptr);

    // ---- writing
    void FieldWriteBegin(const char* name) override;
    void FieldWriteEnd() override;
    void FieldWriteBlockBegin() override;
    void FieldWriteBlockEnd() override;
    void FieldWriteCharacter(char value) override;
    void FieldWriteBool(bool value) override;
    void FieldWriteByte(int8_t value) override;
    void FieldWriteUByte(uint8_t value) override;
    void FieldWriteShort(int16_t value) override;
    void FieldWriteUShort(uint16_t value) override;
    void FieldWriteInt(int32_t value) override;
    void FieldWriteUInt(uint32_t value) override;
    void FieldWriteInt64(int64_t value) override;
    void FieldWriteUInt64(uint64_t value) override;
    void FieldWriteFloat(float value) override;
    void FieldWriteDouble(double value) override;
    void FieldWriteTime(ZevTime time) override;
    void FieldWriteString(const char* value) override;
    void FieldWriteRawData(const void* data, int size) override;
    void FieldWriteArrayChar(int count, const int8_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayUChar(int count, const uint8_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayShort(int count, const int16_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayUShort(int count, const uint16_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayInt(int count, const int32_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayUInt(int count, const uint32_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayInt64(int count, const int64_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayUInt64(int count, const uint64_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayFloat(int count, const float* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayDouble(int count, const double* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayBool(int count, const bool* data, int components = 1, int stride = 0) override;
    // An array of count ints the source gathers; a raw binary array takes
    // them straight into the write buffer.
    void FieldWriteArrayIntGathered(int count, ZevArrayItemSource& items);
    // count items of components doubles each, gathered the same way.
    void FieldWriteArrayDoubleGathered(int count, int components, ZevArrayItemSource& items);
    void WriteComment(const char* text) override;
    // Each file is embedded once per field file.
    bool FieldWriteEmbeddedFile(const char* path, const char* relativePath);

    // ---- steps of opening, for the readers that drive them
    bool ReadHeader(bool mustBeZev, bool checkCrc, bool openMainSection, ZevFileHeaderInfo* headerInfo);
    bool ReadHeaderExtension(ZevFileHeaderInfo* headerInfo);
    bool ReadSectionTable();
    bool OpenSection(int index);
    bool WriteFooter();
    bool WriteSectionFooter(int64_t backDistance, int version);

private:
    // Closes what was open and starts over with a fresh own stream.
    void Reset();
    void ResetFieldState();
    bool ReadOpened(bool mustBeZev, bool checkCrc, bool openMainSection, ZevFileHeaderInfo* headerInfo);
    bool RecordWidthFitsVersion();
    bool CommitOrDiscard(bool complete, bool writingFile);
    void StartSection(int64_t start, int version);
    bool WriteSectionHeaderFields();
    void LookUpPassword();
    // Writes a string value of exactly length bytes.
    void WriteStringBytes(const char* text, int64_t length);
    void WriteAsciiNumber(const char* text, int length);
    // The version the values of the current section follow.
    int ValueVersion() const;
    bool ExtractTo(const ZevString& target, ZevString& path);
    // Code 7 "File is corrupted <name>", with ": <reason>" when given.
    void ReportCorrupt(const char* reason = nullptr);
    // Called as the reading moves from field to field: remembers the field
    // begun last when the status holds an error it did not hold before.
    void NoteErrorField();
    // Its part for a status that holds an error.
    void NoteErrorFieldOfError();

    ZevStatus mOwnStatus;
    ZevStatus* mStatus;
    ZevFieldFileImpl* mImpl;
};
