#pragma once

// The writer's state for one file and one write.

#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_definitions.h"
#include "scene/formats/zev7/zev7_scene_changes.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

class ZevDocument;
class ZevExporter;
class ZevIOSettings;
class ZevManager;
class ZevObject;
class ZevProgressReporter;
class ZevScene;
class ZevStatus;
class ZevStreamFieldFile;
class Zev7FileWriter;

class Zev7WriteReferenceList {
public:
    void Append(ZevObject* object, const ZevString& name) { mRecords.push_back({object, name}); }
    bool Find(const ZevObject* object, ZevString& name) const
    {
        for (const Record& record : mRecords) {
            if (record.object == object) {
                name = record.name;
                return true;
            }
        }
        return false;
    }

private:
    struct Record {
        ZevObject* object;
        ZevString name;
    };
    std::vector<Record> mRecords;
};

// What the collapse of external documents changed, for its undoing.
struct Zev7CollapseState {
    // The document under the written one that holds the mirrors; null
    // when there is none.
    ZevDocument* externals = nullptr;
    struct Move {
        ZevObject* object;
        // Where it was first found; null for an object that had none.
        ZevObject* document;
    };
    // Ordered by the objects' unique ids, so the undoing puts them back
    // in the order they were made.
    std::map<uint64_t, Move> moved;
    // External document to its mirror under "Externals".
    std::unordered_map<const ZevDocument*, ZevDocument*> mirrors;
};

struct Zev7WriteState {
    ZevStreamFieldFile* fieldFile = nullptr;
    ZevManager* manager = nullptr;
    ZevStatus* status = nullptr;
    ZevExporter* exporter = nullptr;
    Zev7FileWriter* writer = nullptr;
    Zev7WriteReferenceList* references = nullptr;
    int fileFormat = 1;
    ZevIOSettings* ioSettings = nullptr;
    Zev7DefinitionTable definitions;
    ZevScene* scene = nullptr;
    ZevDocument* document = nullptr;
    ZevProgressReporter* progress = nullptr;
    bool progressSuppressed = true;
    bool cancelled = false;
    // A whole document went into the open file: only then may closing it
    // replace the old file.
    bool written = false;
    int fileVersion = 7500;
    // Geometries kept out with the target shapes of an older form, said
    // once the file is written.
    int shapeTargetGeometriesLeftOut = 0;
    // The file's name as the caller gave it to FileCreate.
    ZevString givenFileName;
    // Ids handed out during one write, from 1 on: files written twice
    // from the same scene come out alike.
    std::unordered_map<const ZevObject*, int64_t> ids;
    int64_t nextId = 1;
    // Between PreprocessScene and PostprocessScene.
    Zev7SceneChanges changes;
    // Between CollapseExternalDocuments and RestoreExternalDocuments.
    Zev7CollapseState collapse;
};
