/*
 * Sets up and tears down the reader and answers small queries on what it holds: statistics,
 * property templates and the password of the field file.
 */
#include "scene/formats/zev6/zev6_file_reader.h"

#include "scene/core/zev_name_count_list.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_reader_statistics.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_take_info.h"

Zev6FileReader::Zev6FileReader(ZevManager& manager, ZevImporter* importer, int id, ZevStatus& status)
    : ZevFileReader(manager, id, status), mImporter(importer)
{
    // The import options (the password among them) are the importer's.
    if (importer)
        mIOSettings = importer->GetIOSettings();
}

Zev6FileReader::~Zev6FileReader()
{
    // A borrowed field file belongs to the caller and stays open.
    if (mFieldFile && !mFieldFileBorrowed)
        FileClose();
    if (mDocumentInfo)
        mDocumentInfo->Destroy();
    if (mGlobalSettings)
        mGlobalSettings->Destroy();
    // The reader owns the take infos, so pointers got through GetTakeInfo end with it.
    for (ZevTakeInfo* take : mTakeInfos)
        delete take;
    mTakeInfos.Clear();
    delete mStatistics;
}

bool Zev6FileReader::GetStatistics(ZevNameCountList* statistics)
{
    if (!statistics)
        return false;
    // Cleared first, so a false result leaves an empty list, not old counts.
    statistics->Clear();
    if (!mStatistics)
        return false;
    *statistics = *mStatistics;
    return true;
}

bool Zev6FileReader::ApplyPropertyTemplate(ZevObject* object)
{
    return object && mPropertyTemplates.ApplyTo(object);
}

bool Zev6FileReader::CheckPassword(const char* password)
{
    // With no field file or no protection any password passes; a null one is checked as empty
    // text.
    if (!mFieldFile || !mFieldFile->IsPasswordProtected())
        return true;
    return mFieldFile->CheckPassword(password ? password : "");
}
