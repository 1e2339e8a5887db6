// One line per file-format class that a built-in plug-in creates; a slot
// left out keeps its format failing cleanly ("Unexpected file type").

#include "scene/startup/zev_format_creators.h"

#include "scene/formats/alembic/reader/abc_file_reader.h"
#include "scene/formats/zip/zip_container_reader.h"
#include "scene/io/zev_io_format_creators.h"

void ZevInstallFormatCreators()
{
    ZevSetReaderCreator(eAbcFileReader, &AbcFileReader::Create);
    ZevSetReaderCreator(eZipContainerReader, &ZipContainerReader::Create);
}
