#include "scene/formats/zev6/zev6_take_fields.h"

#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_take_info.h"

void Zev6BeginSummaryTake(ZevStreamFieldFile& file, const ZevTakeInfo& take)
{
    file.FieldWriteBegin("Take");
    file.FieldWriteZevString(take.mName);
    file.FieldWriteBlockBegin();
    if (!take.mDescription.IsEmpty())
        file.FieldWriteNamedString("Comments", take.mDescription.Buffer());
    file.FieldWriteNamedTimeSpan("LocalTime", take.mLocalTimeSpan.GetStart(), take.mLocalTimeSpan.GetStop());
    file.FieldWriteNamedTimeSpan("ReferenceTime", take.mReferenceTimeSpan.GetStart(),
                                 take.mReferenceTimeSpan.GetStop());
}
