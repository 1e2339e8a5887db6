#pragma once

// The ways from the built-in plug-ins to the format classes. scene/io
// links no file format: each slot below is filled by scene/startup with a
// function of the format's own library that makes its reader or writer.
// An empty slot creates nothing, so its format fails to open ("Unexpected
// file type" on import, "File not created" on export).

class ZevDocument;
class ZevExporter;
class ZevFieldFile;
class ZevFileReader;
class ZevFileWriter;
class ZevImporter;
class ZevManager;
class ZevScene;
class ZevStatus;

// Reader classes the built-in plug-ins create.
enum ZevReaderClass {
    eZev5SceneReader,
    eZev6FileReader,
    eZev7FileReader,
    eDxfFileReader,
    eObjFileReader,
    eThreeDsFileReader,
    eColladaFileReader,
    eAbcFileReader,
    eBvhFileReader,
    eHtrFileReader,
    eTrcFileReader,
    eAsfFileReader,
    eAmcFileReader,
    eC3dFileReader,
    eMcdAoaFileReader,
    eZipContainerReader,
    eZevReaderClassCount,
};

// Writer classes the exporter creates (the ZEV 5 scene writer only for
// scenes nested in field files).
enum ZevWriterClass {
    eZev5SceneWriter,
    eZev6FileWriter,
    eZev7FileWriter,
    eDxfFileWriter,
    eObjFileWriter,
    eColladaFileWriter,
    eBvhFileWriter,
    eHtrFileWriter,
    eTrcFileWriter,
    eAsfFileWriter,
    eAmcFileWriter,
    eC3dFileWriter,
    eMcdAoaFileWriter,
    eZevWriterClassCount,
};

// What a reader is made from. Each class takes what its constructor
// needs: ZEV readers the importer too, the zip reader the importer's
// embedding extraction folder, the Alembic reader no status.
struct ZevReaderCreation {
    ZevManager& manager;
    ZevImporter& importer;
    // The reader id in the registry.
    int id;
    // The importer's status.
    ZevStatus& status;
    // The MCD/AOA reader's format flag (0 AOA, 1 MCD); 0 for the others.
    int variant;
};

struct ZevWriterCreation {
    ZevManager& manager;
    ZevExporter& exporter;
    int id;
    // The exporter's status.
    ZevStatus& status;
    // ZEV writers: the file mode (0 ASCII, 1 binary, 2 encrypted); the
    // MCD/AOA writer: its format flag (0 AOA, 1 MCD); 0 for the others.
    int variant;
};

// Null when the object cannot be made. The result is deleted with delete.
using ZevReaderCreator = ZevFileReader* (*)(const ZevReaderCreation& creation);
using ZevWriterCreator = ZevFileWriter* (*)(const ZevWriterCreation& creation);

// The ZEV 5 scene reader's and writer's own operations on a field file
// another reader or writer holds open. The reader or writer given is one
// the ZEV 5 slot made.
using ZevZev5ReadFromFieldFile = bool (*)(ZevFileReader& zev5Reader, ZevScene& scene, ZevFieldFile& file);
using ZevZev5ReadOptionsFromFieldFile = bool (*)(ZevFileReader& zev5Reader, ZevFieldFile& file);
using ZevZev5WriteToFieldFile = bool (*)(ZevFileWriter& zev5Writer, ZevDocument* document, ZevFieldFile& file);

// Null empties a slot; a class outside the enumeration is ignored.
void ZevSetReaderCreator(ZevReaderClass which, ZevReaderCreator creator);
ZevReaderCreator ZevGetReaderCreator(ZevReaderClass which);
void ZevSetWriterCreator(ZevWriterClass which, ZevWriterCreator creator);
ZevWriterCreator ZevGetWriterCreator(ZevWriterClass which);
void ZevSetZev5FieldFileOperations(ZevZev5ReadFromFieldFile read, ZevZev5ReadOptionsFromFieldFile readOptions,
                                   ZevZev5WriteToFieldFile write);
ZevZev5ReadFromFieldFile ZevGetZev5ReadFromFieldFile();
ZevZev5ReadOptionsFromFieldFile ZevGetZev5ReadOptionsFromFieldFile();
ZevZev5WriteToFieldFile ZevGetZev5WriteToFieldFile();

// The slot's creator applied; null for an empty slot.
ZevFileReader* ZevCreateReaderOfClass(ZevReaderClass which, const ZevReaderCreation& creation);
ZevFileWriter* ZevCreateWriterOfClass(ZevWriterClass which, const ZevWriterCreation& creation);
