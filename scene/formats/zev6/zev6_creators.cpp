/*
 * Makes the ZEV 6 reader and writer with plain new from a creation record and hands them to the
 * caller.
 */
#include "scene/formats/zev6/zev6_creators.h"

#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/io/zev_io_format_creators.h"

ZevFileWriter* Zev6CreateFileWriter(const ZevWriterCreation& creation)
{
    auto* writer = new Zev6FileWriter(creation.manager, &creation.exporter, creation.id, creation.status);
    // The constructor takes no format, so it is set before anyone gets the writer.
    writer->SetFileFormat(creation.variant);
    return writer;
}

ZevFileReader* Zev6CreateFileReader(const ZevReaderCreation& creation)
{
    return new Zev6FileReader(creation.manager, &creation.importer, creation.id, creation.status);
}
