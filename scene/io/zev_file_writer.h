#pragma once

// The base of every file-format writer. The exporter talks to writers only
// through this interface: it creates one through the plug-in registry,
// hands it the export version, renaming mode and resampling rate, creates
// the output and writes the document. The base keeps the status, manager,
// writer id and IO settings and gives the optional operations their
// neutral answers.
//
// A writer that overrides one FileCreate form hides the other: add
// `using ZevFileWriter::FileCreate;` to the derived class.

#include "scene/core/zev_string.h"

#include <cstdint>

class ZevDocument;
class ZevFieldFile;
class ZevIOSettings;
class ZevManager;
class ZevNode;
class ZevObject;
class ZevProgressReporter;
class ZevScene;
class ZevStatus;
class ZevStream;

class ZevFileWriter {
public:
    // The status is not owned; it is normally the exporter's.
    ZevFileWriter(ZevManager& manager, int id, ZevStatus& status);
    virtual ~ZevFileWriter();
    ZevFileWriter(const ZevFileWriter&) = delete;
    ZevFileWriter& operator=(const ZevFileWriter&) = delete;

    // False in the base.
    virtual bool FileCreate(ZevStream* stream, void* streamData);
    virtual bool FileCreate(const char* fileName) = 0;
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    virtual bool GetWriteOptions() = 0;
    virtual bool Write(ZevDocument* document) = 0;
    virtual bool PreprocessScene(ZevScene& scene) = 0;
    virtual bool PostprocessScene(ZevScene& scene) = 0;
    // Writes one plug-in's parameter object into the open block; nothing in
    // the base.
    virtual void PluginWriteParameters(ZevObject& parameters);
    // The first node flagged 0x8 along the single-child chain below the
    // root; null when the chain ends first.
    virtual ZevNode* FindRootNode(ZevScene& scene);
    // Appends a line break, four spaces and the name of each node, this
    // one and all below, whose name holds a space, tab or newline; false
    // when any does.
    virtual bool CheckSpaceInNodeNames(ZevNode* node, ZevString& report);
    virtual ZevIOSettings* GetIOSettings();
    virtual void SetIOSettings(ZevIOSettings* settings);
    virtual void SetProgressHandler(ZevProgressReporter* progress);
    virtual bool SupportsStreams() const;

    // The version name the exporter chose ("ZEV201900"); always true.
    bool SetFileExportVersion(const ZevString& version);
    const ZevString& GetFileExportVersion() const { return mFileExportVersion; }
    // The registry's built-in flag of this writer's id.
    bool IsBuiltIn() const;

    // Every loaded extension plug-in, in list order.
    void PluginsWriteBegin(ZevScene& scene);
    void PluginsWriteEnd(ZevScene& scene);
    // One "PluginParameters" field per loaded plug-in into the open file.
    void WritePluginParameters(ZevFieldFile& file, bool writeId);

    ZevStatus& GetStatus() const { return *mStatus; }
    ZevManager& GetManager() const { return *mManager; }
    int GetWriterId() const { return mWriterId; }

    // Set by the exporter; not used by the base.
    double mResamplingRate = 0.0;
    int32_t mRenamingMode = 0;

protected:
    ZevStatus* mStatus;
    ZevManager* mManager;
    ZevString mFileExportVersion;
    int mWriterId;
    ZevIOSettings* mIOSettings = nullptr;
};
