#pragma once

// The writer of ZEV 7 files (versions 7100 to 7500) as binary records,
// ASCII text or enciphered binary: the header, then the Documents,
// References, Definitions, Objects, Connections and Takes sections of a
// document, usually a scene.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/io/zev_file_writer.h"

#include <cstdint>

class ZevClassId;
class ZevExporter;
class ZevStreamFieldFile;
class Zev7ChunkSource;
class Zev7CollectFilter;
struct Zev7WriteState;

class Zev7FileWriter : public ZevFileWriter {
public:
    // fileFormat: 0 ASCII, 1 binary, 2 enciphered binary.
    Zev7FileWriter(ZevManager& manager, ZevExporter* exporter, int fileFormat, int id, ZevStatus& status);
    ~Zev7FileWriter() override;

    using ZevFileWriter::FileCreate;
    bool FileCreate(const char* fileName) override;
    bool FileCreate(ZevStream* stream, void* streamData) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetWriteOptions() override;
    bool Write(ZevDocument* document) override;
    // The write driver; a given field file is borrowed for the write.
    bool Write(ZevDocument* document, ZevStreamFieldFile* file);
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;
    void PluginWriteParameters(ZevObject& parameters) override;
    void SetProgressHandler(ZevProgressReporter* progress) override;
    bool SupportsStreams() const override { return true; }
    // The version the file is written in (7100..7500).
    int GetFileVersion() const;

    // ---- sections
    bool WriteHeader(ZevDocument* document);
    bool WriteDocuments(ZevDocument* document);
    bool WriteDocument(ZevDocument* document, bool isSubDocument);
    void CollectDocuments(ZevArray<ZevDocument*>& list, ZevDocument* document);
    bool WriteReferences(ZevDocument* document);
    void WriteDefinitions(ZevDocument* document);
    void CountDefinitions(ZevDocument* document);
    void SetDefinitionFlags();
    void WriteConnections(ZevDocument* document);
    void WriteObjectConnections(ZevDocument* document, ZevObject* object);
    void WriteTakes(ZevDocument* document);
    bool WriteGlobalSettings(ZevDocument* document);
    // Unique per object within one write; 0 for the written scene's root node.
    int64_t GetObjectId(const ZevObject* object);

    // ---- objects
    void WriteObjects(ZevDocument* document);
    bool WriteObjectHeader(ZevObject* object, const char* recordKind, const char* subtype);
    bool WriteObjectHeader(ZevObject* object, const char* recordKind);
    bool WriteGenericObjects(ZevDocument* document);
    bool WriteObjectsOfClass(const ZevClassId& classId, ZevDocument* document, const Zev7CollectFilter* filter = nullptr);
    void WriteAnimation(ZevDocument* document);

    // ---- property blocks
    bool WriteObjectProperties(ZevObject* object);
    void WriteObjectPropertiesReportingProgress(ZevObject* object);
    void WriteBinaryData(Zev7ChunkSource& source);

private:
    void ProgressStep(const char* label);
    bool SectionFailed();
    // A record of the object's own kind: header, then its properties.
    void WritePropertiesOnlyRecord(ZevObject* object);
    void WriteConnectionComment(const ZevObject* source, const ZevObject* destination);

    Zev7WriteState* mState;
};

// Whether any property of the object is animated in the layer.
bool Zev7HasAnimationInLayer(const ZevObject* object, const ZevObject* layer);
