#pragma once

// The base of every file-format reader. The importer talks to readers only
// through this interface: it creates one through the plug-in registry,
// opens the file with it, asks what the file holds, then reads it into a
// document. The base keeps the status, manager, reader id and IO settings
// and gives every optional operation its neutral answer.
//
// A reader that overrides one FileOpen form hides the others: add
// `using ZevFileReader::FileOpen;` to the derived class.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

class ZevAxisSystem;
class ZevDocument;
class ZevDocumentInfo;
class ZevFile;
class ZevIOSettings;
class ZevManager;
class ZevNameCountList;
class ZevNode;
class ZevObject;
class ZevProgressReporter;
class ZevScene;
class ZevStatus;
class ZevStream;
class ZevSystemUnit;
class ZevTakeInfo;
struct ZevDefaultRenderResolution;

class ZevFileReader {
public:
    // Bits of the open flags the importer passes to FileOpen(name, flags).
    enum OpenFlag {
        eParseForGlobalSettings = 1,
        eParseForStatistics = 2,
    };

    // The status is not owned; it is normally the importer's.
    ZevFileReader(ZevManager& manager, int id, ZevStatus& status);
    virtual ~ZevFileReader();
    ZevFileReader(const ZevFileReader&) = delete;
    ZevFileReader& operator=(const ZevFileReader&) = delete;

    // All three 0 in the base.
    virtual void GetVersion(int& major, int& minor, int& revision);
    // Takes ownership of the file. A file on disk is opened by its path; a
    // file over a stream is first copied to a private temporary file, which
    // is removed when the reader is destroyed, or earlier when a derived
    // FileClose calls RemoveTemporaryCopy.
    virtual bool FileOpen(ZevFile* file);
    // The flags are ignored by the base: opens by name.
    virtual bool FileOpen(const char* fileName, int openFlags);
    // False in the base.
    virtual bool FileOpen(ZevStream* stream, void* streamData);
    virtual bool FileOpen(const char* fileName) = 0;
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    // parseFileAsNeeded: the reader may read the file to answer.
    virtual bool GetReadOptions(bool parseFileAsNeeded = true) = 0;
    virtual bool Read(ZevDocument* document) = 0;
    // Reads one plug-in's parameter block into the object; nothing in the base.
    virtual void PluginReadParameters(ZevObject& parameters);
    // False in the base.
    virtual bool GetAxisInfo(ZevAxisSystem* axisSystem, ZevSystemUnit* systemUnit);
    virtual bool GetStatistics(ZevNameCountList* statistics);
    // Stores time mode 0 and answers false in the base.
    virtual bool GetFrameRate(int& timeMode);
    // Null in the base; the reader keeps ownership.
    virtual ZevDocumentInfo* GetSceneInfo();
    virtual ZevArray<ZevTakeInfo*>* GetTakeInfo();
    // Copies the four values when a resolution was set; answers whether
    // one was. The outputs stay untouched otherwise.
    virtual bool GetDefaultRenderResolution(ZevString& cameraName, ZevString& resolutionMode, double& width,
                                            double& height);
    virtual ZevIOSettings* GetIOSettings();
    virtual void SetIOSettings(ZevIOSettings* settings);
    virtual void SetProgressHandler(ZevProgressReporter* progress);
    virtual void SetEmbeddingExtractionFolder(const char* folder);
    virtual bool SupportsStreams() const;
    // Appends a line break, four spaces and the name for each clashing node
    // name (once per name); false when any clash was found.
    virtual bool CheckDuplicateNodeNames(ZevNode* node, ZevString& report);

    // The registry's built-in flag of this reader's id.
    bool IsBuiltIn() const;
    // Only the first call stores; ZEV readers call it while reading the header.
    void SetDefaultRenderResolution(const char* cameraName, const char* resolutionMode, double width, double height);

    // Every loaded extension plug-in, in list order.
    void PluginsReadBegin(ZevScene& scene);
    void PluginsReadEnd(ZevScene& scene);
    // One "PluginParameters" block met in a file: handed to the plug-in of
    // that name and version, or noted as missing in the user notification.
    void ReadPluginParameters(const char* pluginName, const char* pluginVersion);

    ZevStatus& GetStatus() const { return *mStatus; }
    ZevManager& GetManager() const { return *mManager; }
    int GetReaderId() const { return mReaderId; }

protected:
    // Removes the temporary copy FileOpen(ZevFile*) made, if any.
    void RemoveTemporaryCopy();

    ZevStatus* mStatus;
    ZevManager* mManager;
    ZevDefaultRenderResolution* mDefaultRenderResolution;
    int mReaderId;
    ZevIOSettings* mIOSettings = nullptr;

private:
    // Copies the file's content from its start into a private temporary
    // file; the new path on success.
    bool CopyToTemporaryFile(ZevFile& source);

    ZevString mTemporaryCopyPath;
};
