#pragma once

// The fifteen reader formats and seventeen writer formats the toolkit
// carries, registered into each manager's registry in a fixed order (which
// gives every format its id), and the ZEV reader factory that picks the
// ZEV 5, 6 or 7 reader by the file's version.

class ZevFileReader;
class ZevImporter;
class ZevIOPluginRegistry;
class ZevManager;

// Native ids are the first ZEV reader's and the first ZEV 7 writer's.
void ZevRegisterBuiltInIOPlugins(ZevIOPluginRegistry& registry);

// The ZEV reader plug-in's create callback: probes the importer's file
// name, ZevFile or stream (in that order of preference) with the ZEV 5, 6
// and 7 readers and creates the one whose version fits; null when none
// opens it or the version is 8 or above. Without any source, a ZEV 7
// reader. The importer's status is left as it was before the probes.
ZevFileReader* ZevCreateZevReaderByVersion(ZevManager& manager, ZevImporter& importer, int subFormat, int id);

// Information callbacks of the two ZEV writer plug-ins (binary, ASCII and
// encrypted formats each), read by the ZEV export option declaration.
void* ZevZev7WriterInfo(int query, int formatIndex);
void* ZevZev6WriterInfo(int query, int formatIndex);
