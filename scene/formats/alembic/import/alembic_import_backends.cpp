/*
 * Registers two factory functions, one making scene importers and one making cache readers.
 * Installing only hands over the pointers; each factory call returns a new object from plain new.
 */
#include "scene/formats/alembic/import/alembic_import_backends.h"

#include "scene/formats/alembic/import/alembic_cache_reader.h"
#include "scene/formats/alembic/import/alembic_scene_importer.h"
#include "scene/formats/alembic/reader/abc_scene_import_backend.h"
#include "scene/geometry/zev_cache_backends.h"

namespace {

AbcSceneImportBackend* AlembicMakeSceneImportBackend(int mode)
{
    return new AlembicSceneImporter(mode != 0);
}

ZevCacheAlembicReader* AlembicMakeCacheReader()
{
    return new AlembicCacheReader();
}

} // namespace

void AlembicInstallImportBackends()
{
    AbcSetSceneImportBackendFactory(&AlembicMakeSceneImportBackend);
    ZevSetCacheAlembicReaderFactory(&AlembicMakeCacheReader);
}
