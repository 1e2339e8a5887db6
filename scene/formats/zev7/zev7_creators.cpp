/*
 * Builds the ZEV 7 reader and writer from a creation record by handing its members to the
 * constructors; both come from new and pass to the caller.
 */
#include "scene/formats/zev7/zev7_creators.h"

#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/io/zev_io_format_creators.h"

ZevFileReader* Zev7CreateFileReader(const ZevReaderCreation& creation)
{
    return new Zev7FileReader(creation.manager, &creation.importer, creation.id, creation.status);
}

ZevFileWriter* Zev7CreateFileWriter(const ZevWriterCreation& creation)
{
    return new Zev7FileWriter(creation.manager, &creation.exporter, creation.variant, creation.id, creation.status);
}
