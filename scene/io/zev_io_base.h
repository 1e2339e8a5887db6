#pragma once

// The shared base of importers and exporters (status of the last operation,
// file name, format detection), the importer, which reads a file or stream
// into a document through a reader plug-in, and the exporter, which writes
// a document through a writer plug-in. Both run on the calling thread or
// on one worker thread.

#include "scene/core/zev_array.h"
#include "scene/core/zev_name_count_list.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_progress.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_system_unit.h"
#include "scene/model/zev_axis_system.h"

#include <atomic>

class ZevDocument;
class ZevDocumentInfo;
class ZevFieldFile;
class ZevFile;
class ZevFileHeaderInfo;
class ZevFileReader;
class ZevFileWriter;
class ZevIOSettings;
class ZevStream;
class ZevTakeInfo;
class ZevThread;

class ZevIOBase : public ZevRegisteredClass<ZevIOBase, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // Importers and exporters are never written into files.
    void Construct(const ZevObject* cloneSource) override;

    // Stores the name and clears the status; true.
    virtual bool Initialize(const char* fileName, int fileFormat = -1, ZevIOSettings* settings = nullptr);
    virtual ZevString GetFileName();

    // The registry's id for the name's extension, else its native ZEV id.
    int DetectReaderFileFormat(const char* fileName);
    int DetectWriterFileFormat(const char* fileName);

    ZevStatus& GetStatus() { return mStatus; }
    const ZevStatus& GetStatus() const { return mStatus; }

protected:
    // The attach rule of importers and exporters: given settings are the
    // caller's; null forgets the caller's, and without release makes own
    // "IOSRoot" settings when none remain.
    void AttachSettings(ZevIOSettings*& current, bool& external, ZevIOSettings* settings, bool release);

    ZevStatus mStatus;
    ZevString mFileName;
};

class ZevImporter : public ZevRegisteredClass<ZevImporter, ZevIOBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    using ProgressCallback = ZevProgressReporter::Callback;

    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;

    // Resets, takes the settings (own "IOSRoot" ones for null), detects the
    // format from the name when it is negative and opens the file.
    bool Initialize(const char* fileName, int fileFormat = -1, ZevIOSettings* settings = nullptr) override;
    // As Initialize, on a caller's stream (not owned).
    virtual bool InitializeFromStream(ZevStream* stream, void* streamData, int fileFormat = -1,
                                      ZevIOSettings* settings = nullptr);
    // Settings given are the caller's; null forgets the caller's, and
    // without release makes the importer's own when none remain.
    virtual void AttachIOSettings(ZevIOSettings* settings, bool release);
    // The file is the importer's from here on; read with the ZEV reader.
    bool InitializeFromFile(ZevFile* file, ZevIOSettings* settings = nullptr);

    // Blocking: the read's result. Non-blocking: whether the worker started;
    // poll IsImporting.
    bool Import(ZevDocument* document, bool nonBlocking = false);
    // True while the worker runs; once it finished, the first call joins
    // it, stores the import's result and answers false.
    bool IsImporting(bool& importResult);
    // A scene stored in a field file another reader holds open.
    bool ImportFromFieldFile(ZevDocument* document, ZevFieldFile* fieldFile);
    // Mode 0: the reader may parse the file.
    bool GetImportOptions(int mode = 0);
    bool GetImportOptionsFromFieldFile(ZevFieldFile* fieldFile);

    ZevFileHeaderInfo* GetFileHeaderInfo() const { return mHeaderInfo; }
    // A major version from 1 to 4 is answered as 5.0.0.
    void GetFileVersion(int& major, int& minor, int& revision) const;
    bool GetDefaultRenderResolution(ZevString& cameraName, ZevString& resolutionMode, double& width,
                                    double& height) const;
    bool GetAxisInfo(ZevAxisSystem* axisSystem, ZevSystemUnit* systemUnit) const;
    bool GetStatistics(ZevNameCountList* statistics) const;
    bool GetFrameRate(int& timeMode) const;

    // Read from the file on first use.
    int GetTakeCount();
    ZevTakeInfo* GetTakeInfo(int index);
    ZevString GetCurrentTakeName();
    ZevDocumentInfo* GetSceneInfo();

    int GetFileFormat() const { return mFileFormat; }
    bool IsZEV() const;
    bool HasNativeExtension() const;

    ZevFile* GetFile() const { return mFile; }
    ZevStream* GetStream() const { return mStream; }
    void* GetStreamData() const { return mStreamData; }

    void SetParseForGlobalSettings(bool parse) { mParseForGlobalSettings = parse; }
    void SetParseForStatistics(bool parse) { mParseForStatistics = parse; }
    // Null or empty stores "".
    void SetEmbeddingExtractionFolder(const char* folder);
    const char* GetEmbeddingExtractionFolder() const { return mEmbeddingExtractionFolder.Buffer(); }

    ZevIOSettings* GetIOSettings() const { return mIOSettings; }
    void SetIOSettings(ZevIOSettings* settings) { AttachIOSettings(settings, true); }

    // 0..100, with the status text when asked for.
    float GetProgress(ZevString* status = nullptr);
    void SetProgressCallback(ProgressCallback callback, void* userData);

    // The reader of the open file; null when none.
    ZevFileReader* GetReader() const { return mReader; }

private:
    struct WorkerArguments {
        ZevImporter* importer;
        ZevDocument* document;
    };
    static void ImportOnWorker(void* arguments);

    void Reset();
    // joinWorker false: called on the worker, which must not wait for itself.
    bool OpenFile(ZevFile* file, bool joinWorker = true);
    bool OpenStream(ZevStream* stream, void* streamData);
    // The reader of the format, or code 1 "Unexpected file type".
    bool CreateReader();
    // What the opened reader tells before the import.
    bool QueryOpenedReader();
    void CloseFile(bool joinWorker = true);
    void JoinWorker();
    void DeleteTakeInfos();
    void FetchTakeInfo();
    // Opens and asks the read options once; false when that fails.
    bool EnsureTakeInfo();
    bool ImportNow(ZevDocument* document, bool onWorker = false);
    // A temporary ZEV 5 reader for the field-file forms; null when its slot is empty.
    ZevFileReader* CreateZev5Reader();

    int mFileFormat = -1;
    ZevFileReader* mReader = nullptr;
    ZevString mEmbeddingExtractionFolder;
    bool mParseForGlobalSettings = false;
    ZevAxisSystem mAxisSystem;
    ZevSystemUnit mSystemUnit;
    int mTimeMode = 0;
    bool mParseForStatistics = true;
    ZevNameCountList mStatistics;
    ZevThread* mWorker = nullptr;
    WorkerArguments* mWorkerArguments = nullptr;
    // Written once by the worker, read by the caller.
    std::atomic<bool> mImportResult{false};
    std::atomic<bool> mImporting{false};
    ZevProgressReporter mProgress;
    ZevFile* mFile = nullptr;
    ZevStream* mStream = nullptr;
    void* mStreamData = nullptr;
    bool mTakeInfoRead = false;
    ZevArray<ZevTakeInfo*> mTakeInfos;
    ZevDocumentInfo* mSceneInfo = nullptr;
    ZevString mCurrentTakeName;
    int mMajorVersion = 0;
    int mMinorVersion = 0;
    int mRevision = 0;
    ZevFileHeaderInfo* mHeaderInfo = nullptr;
    ZevIOSettings* mIOSettings = nullptr;
    bool mIOSettingsExternal = true;
};

class ZevExporter : public ZevRegisteredClass<ZevExporter, ZevIOBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    using ProgressCallback = ZevProgressReporter::Callback;

    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;

    // Chooses the format (from the name when negative); opens nothing.
    // Always true.
    bool Initialize(const char* fileName, int fileFormat = -1, ZevIOSettings* settings = nullptr) override;
    virtual bool InitializeFromStream(ZevStream* stream, void* streamData, int fileFormat = -1,
                                      ZevIOSettings* settings = nullptr);
    virtual void AttachIOSettings(ZevIOSettings* settings, bool release);

    // Blocking: the write's result. Non-blocking: whether the worker
    // started; poll IsExporting.
    bool Export(ZevDocument* document, bool nonBlocking = false);
    bool IsExporting(bool& exportResult);
    bool GetExportOptions();
    // A scene into a field file another writer holds open.
    bool ExportToFieldFile(ZevDocument* document, ZevFieldFile* fieldFile);
    bool CheckFieldFile(ZevFieldFile* fieldFile);
    bool SetFileExportVersion(const ZevString& version, uint32_t renamingMode);
    void SetDefaultRenderResolution(const char* cameraName, const char* resolutionMode, double width,
                                    double height);
    ZevFileHeaderInfo* GetFileHeaderInfo() const { return mHeaderInfo; }
    int GetFileFormat() const { return mFileFormat; }
    bool IsZEV() const;
    // Null-terminated; null when the writer has none.
    const char* const* GetWritableVersions() const;

    float GetProgress(ZevString* status = nullptr);
    void SetProgressCallback(ProgressCallback callback, void* userData);

    ZevIOSettings* GetIOSettings() const { return mIOSettings; }
    void SetIOSettings(ZevIOSettings* settings) { AttachIOSettings(settings, true); }

    // A rate whose magnitude exceeds 2^-52 replaces the writer's.
    void SetResamplingRate(double rate) { mResamplingRate = rate; }
    double GetResamplingRate() const { return mResamplingRate; }

    ZevStream* GetStream() const { return mStream; }
    void* GetStreamData() const { return mStreamData; }

    // A file whose folder is missing is refused unless the caller asks for
    // the folder and its missing parents to be made; off by default.
    void SetCreateMissingFolders(bool create) { mCreateMissingFolders = create; }
    bool GetCreateMissingFolders() const { return mCreateMissingFolders; }

    void Clear();

private:
    struct WorkerArguments {
        ZevExporter* exporter;
        ZevDocument* document;
    };
    static void ExportOnWorker(void* arguments);

    bool CreateWriter();
    // A temporary ZEV 5 writer for the field-file forms; null when its slot is empty.
    ZevFileWriter* CreateZev5Writer();
    // writerReported: the writer failed to create the output and said why.
    bool OpenWriter(bool& writerReported);
    // The output's folder exists (made when asked); else the status names it.
    bool PrepareOutputFolder();
    bool ExportNow(ZevDocument* document);
    void PassRateAndMode();
    // Joins a worker, then deletes the writer.
    void ReleaseWriter();
    // The writer alone, as the worker itself ends its export.
    void DeleteWriter();

    int mFileFormat = -1;
    ZevFileWriter* mWriter = nullptr;
    ZevThread* mWorker = nullptr;
    WorkerArguments* mWorkerArguments = nullptr;
    std::atomic<bool> mExportResult{false};
    std::atomic<bool> mExporting{false};
    ZevProgressReporter mProgress;
    ZevStream* mStream = nullptr;
    void* mStreamData = nullptr;
    ZevString mFileVersion;
    double mResamplingRate = 0.0;
    uint32_t mRenamingMode = 0;
    ZevFileHeaderInfo* mHeaderInfo = nullptr;
    ZevIOSettings* mIOSettings = nullptr;
    bool mIOSettingsExternal = true;
    bool mCreateMissingFolders = false;
};
