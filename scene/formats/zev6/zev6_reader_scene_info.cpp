// The scene information of a Summary the reader appends: the record the
// file's Summary or main section gave, written as the ZEV 5 writer writes
// it.

#include "scene/formats/zev6/zev6_file_reader.h"

#include "scene/formats/zev5/zev5_summary_fields.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document_info.h"

bool Zev6FileReader::WriteSceneInfo(ZevDocumentInfo* info)
{
    if (mFieldFile)
        Zev5WriteSceneInfoField(*mFieldFile, info);
    return true;
}

bool Zev6FileReader::WriteThumbnail(ZevThumbnail* thumbnail)
{
    if (mFieldFile)
        Zev5WriteThumbnailField(*mFieldFile, thumbnail);
    return true;
}

void Zev6FileReader::PeekSceneInfo()
{
    if (!mFieldFile || mDocumentInfo)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldReadRewind();
    if (file.FieldReadBegin("Objects")) {
        if (file.FieldReadBlockBegin()) {
            if (file.FieldReadBegin("SceneInfo")) {
                file.FieldReadString();
                const ZevString type(file.FieldReadString());
                if (file.FieldReadBlockBegin()) {
                    mDocumentInfo = ReadSceneInfo(type.Buffer());
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    file.FieldReadRewind();
}
