// Pose, character pose, selection and container records: pose entries name
// their nodes and hold their matrices as plain values, character poses
// nest their scene whole, selections and containers take the ZEV 7
// writer's fields.

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev5/zev5_writer.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev6/zev6_savable_members.h"
#include "scene/formats/zev7/zev7_record_writers.h"
#include "scene/formats/zev7/zev7_selection_fields.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_selection.h"

#include <string>

// Writes poses, character poses, selections and containers to the stream in mFieldFile. For most
// of them the loops here choose the objects, and shared record functions, given this writer and
// the stream, write the records; WritePoseNodes, WriteSelectionNodeContent and
// WriteSelectionSetMembers provide inner fields. Character poses go another way: their header and
// blocks are opened here, and a whole scene is exported into them on the same stream. A null scene
// or document gives false, while one with nothing to write gives true.
bool Zev6FileWriter::WritePoses(ZevScene* scene)
{
    if (!scene)
        return false;
    for (int i = 0; i < scene->GetPoseCount(); ++i) {
        ZevPose* pose = scene->GetPose(i);
        if (Zev6IsSavableObject(pose))
            Zev7WritePoseRecord(*this, *mFieldFile, *pose);
    }
    return true;
}

void Zev6FileWriter::WritePoseNodes(ZevPose* pose)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // The count goes ahead of the entries, so the loop must write one entry for each index;
    // skipping a node would make the number wrong.
    file.FieldWriteNamedInt("NbPoseNodes", pose->GetCount());
    for (int i = 0; i < pose->GetCount(); ++i) {
        file.FieldWriteBegin("PoseNode");
        file.FieldWriteBlockBegin();
        // Any prefix is stripped before "Model::" is added, so that it appears just once:
        // "Model::Hip" and "Hip" both give "Model::Hip".
        const std::string node =
            std::string("Model::") + ZevObject::StripPrefix(pose->GetNodeName(i).GetCurrentName()).Buffer();
        file.FieldWriteNamedString("Node", node.c_str());
        const ZevMatrix& matrix = pose->GetMatrix(i);
        double values[16];
        // Flattens the matrix with the first index changing slowest: v = 6 reads Get(1, 2), as 6 /
        // 4 is 1 and 6 % 4 is 2.
        for (int v = 0; v < 16; ++v)
            values[v] = matrix.Get(v / 4, v % 4);
        file.FieldWriteNamedDoubleValues("Matrix", 16, values);
        // Only rest poses carry this field, so its absence does not mean that the matrix is
        // global.
        if (pose->IsRestPose())
            file.FieldWriteNamedBool("Local", pose->IsLocalMatrix(i));
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

bool Zev6FileWriter::WriteCharacterPoses(ZevScene* scene)
{
    if (!scene)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    for (int i = 0; i < scene->GetCharacterPoseCount(); ++i) {
        ZevCharacterPose* characterPose = scene->GetCharacterPose(i);
        // Nothing has been opened at this point, so skipping the pose leaves the blocks balanced.
        if (!characterPose || !WriteObjectHeader(characterPose, "Pose"))
            continue;
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("PoseScene");
        file.FieldWriteBlockBegin();
        // Runs inside two open blocks, the record's and that of "PoseScene". The four calls after
        // it close them from the inside out, whatever the nested write did.
        WriteCharacterPoseContent(characterPose);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    return true;
}

void Zev6FileWriter::WriteCharacterPoseContent(ZevCharacterPose* characterPose)
{
    // Without a pose scene nothing is written, and the caller's "PoseScene" block stays empty.
    ZevScene* poseScene = characterPose ? characterPose->GetPoseScene() : nullptr;
    if (!poseScene)
        return;
    // The nested write's own reason stays in the status; the record around
    // it is closed all the same.
    Zev5ExportPoseScene(*mManager, mIOSettings, *poseScene, *mFieldFile, *mStatus);
}

bool Zev6FileWriter::WriteSelectionNodes(ZevDocument* document)
{
    if (!document)
        return false;
    // The helper hands over savable members only, so no further test is needed in the loop.
    for (ZevSelectionNode* selectionNode : Zev6SavableMembersOf<ZevSelectionNode>(document))
        Zev7WriteSelectionNodeRecord(*this, *mFieldFile, *selectionNode);
    return true;
}

void Zev6FileWriter::WriteSelectionNodeContent(ZevSelectionNode* selectionNode)
{
    Zev7WriteSelectionNodeFields(*mFieldFile, *selectionNode);
}

bool Zev6FileWriter::WriteSelectionSets(ZevDocument* document)
{
    if (!document)
        return false;
    for (ZevSelectionSet* selectionSet : Zev6SavableMembersOf<ZevSelectionSet>(document))
        Zev7WriteSelectionSetRecord(*this, *mFieldFile, *selectionSet);
    return true;
}

void Zev6FileWriter::WriteSelectionSetMembers(ZevSelectionSet* selectionSet)
{
    Zev7WriteSelectionSetMemberFields(*mFieldFile, *selectionSet);
}

bool Zev6FileWriter::WriteContainers(ZevScene* scene)
{
    if (!scene)
        return false;
    const ZevProperty& root = scene->GetRootProperty();
    const ZevCriteria containers = ZevCriteria::ObjectType(ZevContainer::ClassId);
    for (int i = 0; i < root.GetSrcObjectCount(containers); ++i) {
        // Containers come from the root's connections and are not tested for being savable here,
        // as poses are. The cast result is checked, so a source that is not a container is
        // skipped.
        if (ZevContainer* container = ZevContainer::Cast(root.GetSrcObject(containers, i)))
            Zev7WriteContainerRecord(*this, *mFieldFile, *container, EmbedsMedia());
    }
    return true;
}
