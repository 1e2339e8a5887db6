// Pose, selection node and collection records on reading: bind and rest
// pose entries with their matrices, the indices of selection nodes, and
// the version fields of selection sets and plain collections.

#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/formats/zev7/zev7_selection_fields.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_selection.h"

namespace {

// Up to 16 values row after row, the rest zero; identity without the field.
ZevMatrix Zev7ReadPoseMatrix(ZevStreamFieldFile& file)
{
    ZevMatrix matrix;
    matrix.SetIdentity();
    if (!file.FieldReadBegin("Matrix"))
        return matrix;
    int count = 0;
    const double* values = file.FieldReadArrayDouble(count);
    if (!values)
        count = 0;
    for (int i = 0; i < 16; ++i)
        matrix.Set(i / 4, i % 4, i < count ? values[i] : 0.0);
    file.FieldReadEnd();
    return matrix;
}

} // namespace

bool Zev7FileReader::ReadPose(ZevScene*, ZevPose* pose, bool isBindPose)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    ReadObjectProperties(pose);
    const int count = file.FieldReadNamedInt("NbPoseNodes", 0);
    // The count is the file's claim; only "PoseNode" fields present are read.
    for (int i = 0; i < count && file.FieldReadBegin("PoseNode"); ++i) {
        if (file.FieldReadBlockBegin()) {
            const int64_t id = file.FieldReadNamedInt64("Node", 0);
            const ZevMatrix matrix = Zev7ReadPoseMatrix(file);
            const bool local = !isBindPose && file.FieldReadNamedInt("Local", 0) != 0;
            if (id != -1) {
                if (ZevObject* object = FindObject(id))
                    pose->Add(ZevNode::Cast(object), matrix, local, true);
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    return true;
}

bool Zev7FileReader::ReadSelectionNode(ZevSelectionNode* selectionNode)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("SelectionNode", 100);
    ReadObjectProperties(selectionNode);
    Zev7ReadSelectionNodeFields(file, *selectionNode);
    return true;
}

bool Zev7FileReader::ReadSelectionSet(ZevSelectionSet* selectionSet)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("Collection", 100);
    ReadObjectProperties(selectionSet);
    file.FieldReadNamedInt("NbSelectionNodes", 0);
    return true;
}
