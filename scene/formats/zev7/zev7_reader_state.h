#pragma once

// The reader's state for one file: the field file, the id maps, the
// templates of the Definitions, the take infos and the read's flags.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_class_families.h"
#include "scene/formats/zev7/zev7_flat_map.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_property_block_reader.h"
#include "scene/formats/zev7/zev7_property_templates.h"
#include "scene/io/zev_read_camera_switcher.h"
#include "scene/io/zev_read_link_places.h"
#include "scene/io/zev_read_unplaced_content.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ZevDocumentInfo;
class ZevGlobalSettings;
class ZevImporter;
class ZevIOSettings;
class ZevManager;
class ZevNode;
class ZevNameCountList;
class ZevProgressReporter;
class ZevScene;
class ZevStatus;
class ZevStreamFieldFile;
class ZevTakeInfo;
class Zev7FileReader;
class Zev7TypeNameList;

struct Zev7ReferenceEntry {
    bool external = false;
    ZevString referenceName;
    ZevString objectName;
    ZevString rootDocumentName;
    ZevString documentPath;
    ZevObject* object = nullptr;
    int64_t objectId = -1;
};

class Zev7ReferenceList {
public:
    std::vector<Zev7ReferenceEntry> entries;
};

// Reads a document path from the current block: a "DocumentPath" child
// with all names, or nested "Document" fields one name each (the ZEV 6
// reader shares it).
void Zev7ReadDocumentPath(ZevStreamFieldFile& file, ZevString& rootName, ZevString& path);

// The "Definitions" field of the current block: the object kinds in
// reading order ("Character" read as "Constraint") and one template object
// per known class, kept when its property block reads.
void Zev7ReadDefinitionsSection(ZevStreamFieldFile& file, ZevManager& manager, Zev7TypeNameList& typeNames,
                                Zev7PropertyTemplateMap& templates,
                                const std::function<bool(ZevObject*)>& readTemplateProperties);

// The "MetaData" field of the current block into the info's six texts.
void Zev7ReadSceneInfoMetaData(ZevStreamFieldFile& file, ZevDocumentInfo& info);

// A kind no class may be made for (a name too long, unprintable, or past
// the read's allowance) is skipped and said so.
void Zev7ReportSkippedKind(ZevManager& manager, const char* kind, const char* subtype);

// Object kinds named by the Definitions, each once, in reading order.
class Zev7TypeNameList {
public:
    bool Contains(const std::string& name) const;
    bool Add(const std::string& name);
    std::vector<std::string> names;
};

struct Zev7FileReaderImpl {
    // Options every object asks for, read once while the objects are read
    // (nothing changes them in between).
    struct ObjectOptions {
        bool cached = false;
        bool shapes = true;
        bool links = true;
    };

    ZevStreamFieldFile* fieldFile = nullptr;
    ZevManager* manager = nullptr;
    ZevImporter* importer = nullptr;
    Zev7FileReader* reader = nullptr;
    ZevStatus* status = nullptr;
    // The nodes read, in the order read: a list sorted by name as they
    // came would move half of it for every node.
    std::vector<ZevNode*> readNodes;
    ZevSwitcherPlaces switcherPlaces;
    // Hashed: every connection looks up its two ends. The check after the
    // connections walks it in the order of the ids, sorted then.
    Zev7FlatMap<int64_t, ZevObject*> objectsById;
    // Looked up only, never walked.
    Zev7FlatMap<const ZevObject*, int64_t> idsByObject;
    // The ids every object record of the file holds, its object made or
    // not: a connection naming another id names nothing the file holds.
    std::unordered_set<int64_t> recordIds;
    // Where each link of two objects was made, for the notes of the links
    // refused beside it.
    ZevReadLinkPlaces linkPlaces;
    // The kind each Model record named, by its node.
    ZevModelKinds modelKinds;
    // Where the shape record being read stands (empty while another kind of
    // record is read), and each shape record, for what the shapes'
    // completion after the read says of them.
    ZevString recordPlace;
    std::map<const ZevObject*, ZevString> shapePlaces;
    ZevDocumentInfo* headerDocumentInfo = nullptr;
    bool peekGlobalSettings = false;
    ZevGlobalSettings* openTimeGlobalSettings = nullptr;
    bool collectStatistics = true;
    ZevNameCountList* statistics = nullptr;
    Zev7PropertyTemplateMap propertyTemplates;
    ZevScene* scene = nullptr;
    ZevArray<ZevTakeInfo*> takeInfos;
    ZevIOSettings* ioSettings = nullptr;
    ObjectOptions objectOptions;
    // The data types the property records of one read name.
    Zev7DataTypeCache dataTypes;
    ZevProgressReporter* progress = nullptr;
    bool progressSuppressed = true;
    bool aborted = false;
    ZevDocumentInfo* sceneInfoCopy = nullptr;
    // Not in the file's own terms: bounds what a hostile file can register.
    Zev7RuntimeClassBudget runtimeClasses;
    // The document being read, for "EP" connections and sub-documents.
    ZevDocument* document = nullptr;
};

inline constexpr const char* kZev7ShapeOption = "Import|AdvOptGrp|FileFormat|Zev|Shape";
inline constexpr const char* kZev7LinkOption = "Import|AdvOptGrp|FileFormat|Zev|Link";

inline bool Zev7ShapesOption(const Zev7FileReaderImpl& state, const ZevIOSettings* settings)
{
    return state.objectOptions.cached ? state.objectOptions.shapes : Zev7OptionBool(settings, kZev7ShapeOption, true);
}

inline bool Zev7LinksOption(const Zev7FileReaderImpl& state, const ZevIOSettings* settings)
{
    return state.objectOptions.cached ? state.objectOptions.links : Zev7OptionBool(settings, kZev7LinkOption, true);
}
