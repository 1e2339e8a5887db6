#include "scene/formats/alembic/reader/abc_file_reader.h"

#include "scene/core/zev_status.h"
#include "scene/formats/alembic/reader/abc_scene_import_backend.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/model/zev_scene.h"

namespace {

constexpr int kAbcBackendMode = 1;

AbcSceneImportBackendFactory gAbcBackendFactory = nullptr;

} // namespace

void AbcSetSceneImportBackendFactory(AbcSceneImportBackendFactory factory)
{
    gAbcBackendFactory = factory;
}

AbcSceneImportBackendFactory AbcGetSceneImportBackendFactory()
{
    return gAbcBackendFactory;
}

AbcFileReader::AbcFileReader(ZevManager& manager, int id, ZevStatus& status)
    : ZevFileReader(manager, id, status), mBackend(gAbcBackendFactory ? gAbcBackendFactory(kAbcBackendMode) : nullptr)
{
}

AbcFileReader::~AbcFileReader()
{
    delete mBackend;
}

ZevFileReader* AbcFileReader::Create(const ZevReaderCreation& creation)
{
    return new AbcFileReader(creation.manager, creation.id, creation.status);
}

void AbcFileReader::GetVersion(int& major, int& minor, int& revision)
{
    major = 1;
    minor = 0;
    revision = 0;
}

bool AbcFileReader::FileOpen(const char* fileName)
{
    if (!mBackend) {
        if (!mClosed)
            GetStatus().SetCode(ZevStatus::kUnknownError, "No Alembic back end is available to read %s",
                                fileName ? fileName : "");
        return false;
    }
    if (!fileName || !*fileName)
        return false;
    if (mBackend->Open(fileName, kAbcBackendMode))
        return true;
    const char* reason = mBackend->GetOpenError();
    if (reason && *reason)
        GetStatus().SetCode(ZevStatus::kUnknownError, "%s", reason);
    return false;
}

bool AbcFileReader::FileClose()
{
    delete mBackend;
    mBackend = nullptr;
    mClosed = true;
    return true;
}

bool AbcFileReader::IsFileOpen()
{
    return mBackend && mBackend->IsOpen();
}

bool AbcFileReader::GetReadOptions(bool)
{
    return true;
}

bool AbcFileReader::Read(ZevDocument* document)
{
    if (!document) {
        GetStatus().SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    if (!document->GetClassId().Is(ZevScene::ClassId) || !mBackend)
        return false;
    return mBackend->ImportScene(*static_cast<ZevScene*>(document));
}
