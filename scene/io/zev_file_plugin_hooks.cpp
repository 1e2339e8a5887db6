// The readers' and writers' calls into loaded extension plug-ins. The
// manager keeps no plug-in list yet; until it does there is nothing to
// visit and no parameter block can be matched.

#include "scene/io/zev_file_reader.h"
#include "scene/io/zev_file_writer.h"

void ZevFileReader::PluginsReadBegin(ZevScene&) {}

void ZevFileReader::PluginsReadEnd(ZevScene&) {}

void ZevFileReader::ReadPluginParameters(const char*, const char*) {}

void ZevFileWriter::PluginsWriteBegin(ZevScene&) {}

void ZevFileWriter::PluginsWriteEnd(ZevScene&) {}

void ZevFileWriter::WritePluginParameters(ZevFieldFile&, bool) {}
