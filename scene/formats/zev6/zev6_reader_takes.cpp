// The ZEV 6 reader's takes: the take list and current-take option read
// ahead of the scene (as the ZEV 7 reader reads them), and the "Takes"
// block of a Summary the reader appends.

#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_take_fields.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_take_info.h"

void Zev6FileReader::PreReadTakes()
{
    if (mFieldFile)
        Zev7PreReadTakes(*mFieldFile, mIOSettings, mTakeInfos);
}

void Zev6FileReader::WriteSummaryTakes()
{
    if (!mFieldFile)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);
    file.FieldWriteNamedZevString(
        "Current", Zev7OptionString(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name", ""));
    for (const ZevTakeInfo* take : mTakeInfos) {
        Zev6BeginSummaryTake(file, *take);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}
