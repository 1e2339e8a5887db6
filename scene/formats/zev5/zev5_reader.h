#pragma once

// The reader of ZEV files below version 6000 (both ZEV 5 layouts), and of
// the ZEV 5 scenes that other ZEV files nest inside their fields.

#include "scene/io/zev_file_reader.h"

class ZevFieldFile;
class ZevImporter;
class ZevStreamFieldFile;
struct ZevReaderCreation;

class Zev5SceneReader : public ZevFileReader {
public:
    // The importer may be null; the IO settings are set by the caller.
    Zev5SceneReader(ZevManager& manager, ZevImporter* importer, int id, ZevStatus& status);
    ~Zev5SceneReader() override;

    using ZevFileReader::FileOpen;
    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(ZevFile* file) override;
    bool FileOpen(const char* fileName, int openFlags) override;
    bool FileOpen(ZevStream* stream, void* streamData) override;
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    bool Read(ZevDocument* document) override;
    void SetProgressHandler(ZevProgressReporter* progress) override;
    void SetEmbeddingExtractionFolder(const char* folder) override;
    bool SupportsStreams() const override;
    // What the last GetReadOptions found; the reader keeps it.
    ZevDocumentInfo* GetSceneInfo() override;
    // The takes the last GetReadOptions found; the caller may deselect
    // some before Read.
    ZevArray<ZevTakeInfo*>* GetTakeInfo() override;

    // The extra argument is ignored.
    virtual bool FileOpen(const char* fileName, void* extra);
    // With a field file, that file is used (borrowed) instead of the own.
    virtual bool GetReadOptions(ZevFieldFile* file, bool parseFileAsNeeded);
    // The read driver; with a field file whose section is open, the nested
    // scene is read from its current block.
    virtual bool Read(ZevScene* scene, ZevFieldFile* file);

    // 2 enciphered, 1 binary, 0 ASCII.
    int GetFileStorageKind() const;

private:
    // Creates the own field file when there is none.
    ZevStreamFieldFile& OwnFieldFile();
    bool OpenedWith(bool opened, const ZevDefaultRenderResolution* resolution);
    // Sets the field file's layout flag from the open main section.
    void ApplyVersionRule(ZevStreamFieldFile& file);
    // Says, as file notifications, what the field file read otherwise than
    // the file announces (a record's value count, an end offset of 0).
    void SayWhatWasReadOtherwise(ZevStreamFieldFile& file);
    void GatherMainSectionOptions(ZevStreamFieldFile& file);
    // Appends a "Summary" of what the options learnt to a field file the
    // caller lent; nothing (and no error) when it takes no new section.
    void WriteSummarySection();

    ZevStreamFieldFile* mFieldFile = nullptr;
    // The caller's field file while GetReadOptions reads it.
    ZevStreamFieldFile* mLentFile = nullptr;
    ZevDocumentInfo* mSceneInfo = nullptr;
    ZevArray<ZevTakeInfo*> mTakeInfos;
    ZevImporter* mImporter;
};

// The ZEV 5 slot of the built-in reader plug-ins, and the nested read of
// a field file another ZEV reader holds open.
ZevFileReader* Zev5CreateSceneReader(const ZevReaderCreation& creation);
bool Zev5ReadSceneFromFieldFile(ZevFileReader& zev5Reader, ZevScene& scene, ZevFieldFile& file);
bool Zev5ReadOptionsFromFieldFile(ZevFileReader& zev5Reader, ZevFieldFile& file);
