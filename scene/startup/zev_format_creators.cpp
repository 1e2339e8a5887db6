// One line per file-format class that a built-in plug-in creates; a slot
// left out keeps its format failing cleanly ("Unexpected file type").

#include "scene/startup/zev_format_creators.h"

#include "scene/formats/zev5/zev5_reader.h"
#include "scene/formats/zev5/zev5_writer.h"
#include "scene/formats/zev6/zev6_creators.h"
#include "scene/formats/zev7/zev7_creators.h"
#include "scene/formats/alembic/reader/abc_file_reader.h"
#include "scene/formats/collada/collada_file_reader.h"
#include "scene/formats/alembic/import/alembic_import_backends.h"
#include "scene/formats/collada/collada_file_writer.h"
#include "scene/formats/zip/zip_container_reader.h"
#include "scene/formats/dxf/dxf_file_reader.h"
#include "scene/formats/dxf/dxf_file_writer.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/formats/obj/obj_file_writer.h"
#include "scene/formats/3ds/plugins/tds_file_reader.h"
#include "scene/formats/motion/zev_acclaim_plugins.h"
#include "scene/formats/motion/zev_bvh_plugin.h"
#include "scene/formats/motion/zev_htr_plugin.h"
#include "scene/formats/motion/zev_marker_plugins.h"
#include "scene/io/zev_io_format_creators.h"

// Pairs slot ids with factory functions and creates no reader or writer itself, so calling it
// costs little and opens no file. It is called from a static initialiser in
// zev_builtin_classes.cpp, before main, so the setters must not depend on globals constructed in
// other files. The lines name different slots, which leaves their order free.
void ZevInstallFormatCreators()
{
    ZevSetReaderCreator(eZev5SceneReader, Zev5CreateSceneReader);
    ZevSetWriterCreator(eZev5SceneWriter, Zev5CreateSceneWriter);
    // These three functions work on a field file that is already open to the caller, and they go
    // in through one call instead of a slot. The reading, option reading and writing functions
    // must keep this argument order.
    ZevSetZev5FieldFileOperations(Zev5ReadSceneFromFieldFile, Zev5ReadOptionsFromFieldFile, Zev5WriteSceneToFieldFile);
    ZevSetReaderCreator(eZev6FileReader, Zev6CreateFileReader);
    ZevSetReaderCreator(eZev7FileReader, Zev7CreateFileReader);
    ZevSetWriterCreator(eZev6FileWriter, Zev6CreateFileWriter);
    ZevSetWriterCreator(eZev7FileWriter, Zev7CreateFileWriter);
    ZevSetReaderCreator(eColladaFileReader, &ColladaFileReader::Create);
    ZevSetWriterCreator(eColladaFileWriter, &ColladaFileWriter::Create);
    // Alembic gets a reader and no writer here, as do the zip container and 3DS formats below.
    ZevSetReaderCreator(eAbcFileReader, &AbcFileReader::Create);
    // The reader slot alone does not cover Alembic import; its back ends are installed by their
    // own library.
    AlembicInstallImportBackends();
    ZevSetReaderCreator(eZipContainerReader, &ZipContainerReader::Create);
    ZevSetReaderCreator(eDxfFileReader, &DxfFileReader::Create);
    ZevSetReaderCreator(eObjFileReader, &ObjFileReader::Create);
    ZevSetWriterCreator(eDxfFileWriter, &DxfFileWriter::Create);
    ZevSetWriterCreator(eObjFileWriter, &ObjFileWriter::Create);
    ZevSetReaderCreator(eThreeDsFileReader, &ThreeDsFileReader::Create);
    ZevSetReaderCreator(eBvhFileReader, &BvhFileReader::Create);
    ZevSetWriterCreator(eBvhFileWriter, &BvhFileWriter::Create);
    ZevSetReaderCreator(eHtrFileReader, &HtrFileReader::Create);
    ZevSetWriterCreator(eHtrFileWriter, &HtrFileWriter::Create);
    // Acclaim motion data is split over two files, ASF for the skeleton and AMC for the motion, so
    // each needs its own reader and writer slot.
    ZevSetReaderCreator(eAsfFileReader, &AsfFileReader::Create);
    ZevSetReaderCreator(eAmcFileReader, &AmcFileReader::Create);
    ZevSetWriterCreator(eAsfFileWriter, &AsfFileWriter::Create);
    ZevSetWriterCreator(eAmcFileWriter, &AmcFileWriter::Create);
    ZevSetReaderCreator(eTrcFileReader, &TrcFileReader::Create);
    ZevSetReaderCreator(eC3dFileReader, &C3dFileReader::Create);
    ZevSetReaderCreator(eMcdAoaFileReader, &McdAoaFileReader::Create);
    ZevSetWriterCreator(eTrcFileWriter, &TrcFileWriter::Create);
    ZevSetWriterCreator(eC3dFileWriter, &C3dFileWriter::Create);
    ZevSetWriterCreator(eMcdAoaFileWriter, &McdAoaFileWriter::Create);
}
