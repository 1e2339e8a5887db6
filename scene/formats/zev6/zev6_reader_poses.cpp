// The ZEV 6 reader's bind and rest poses (entries naming the nodes of this
// file by full name, with their matrices and, for rest poses, local flags)
// and the "Pose" records of the Objects section.

#include "scene/core/zev_matrix.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

bool Zev6FileReader::ReadPose(ZevScene* scene, ZevPose* pose, bool isBindPose)
{
    (void)scene;
    if (!pose || !mFieldFile)
        return true;
    ZevStreamFieldFile& file = *mFieldFile;
    // The writer keeps the pose's own properties in its block.
    ReadObjectProperties(pose, file, true);
    const int count = file.FieldReadNamedInt("NbPoseNodes", 0);
    // The count only bounds the "PoseNode" fields present.
    for (int i = 0; i < count && file.FieldReadBegin("PoseNode"); ++i) {
        if (file.FieldReadBlockBegin()) {
            const std::string name = file.FieldReadNamedString("Node", "");
            static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            // Values the field leaves out stay those of the identity.
            double values[16];
            std::copy(std::begin(kIdentity), std::end(kIdentity), values);
            file.FieldReadNamedDoubleValues("Matrix", values, 16, kIdentity);
            // Bind-pose matrices are always global.
            const bool local = !isBindPose && file.FieldReadNamedInt("Local", 0) != 0;
            ZevMatrix matrix;
            for (int v = 0; v < 16; ++v)
                matrix.Set(v / 4, v % 4, values[v]);
            pose->Add(ZevNode::Cast(FindReadObject(name.c_str())), matrix, local, true);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    return true;
}

void Zev6FileReader::ReadPoseRecord(ZevScene* scene, const char* subtype, const char* name)
{
    if (!scene || !subtype)
        return;
    if (std::strcmp(subtype, "CharacterPose") == 0) {
        const int posesBefore = scene->GetCharacterPoseCount();
        const int index = scene->CreateCharacterPose(name);
        ZevCharacterPose* characterPose = index >= posesBefore ? scene->GetCharacterPose(index) : nullptr;
        if (characterPose && !ReadCharacterPose(characterPose))
            scene->DestroyCharacterPose(index);
        return;
    }
    const bool bind = std::strcmp(subtype, "BindPose") == 0;
    if (!bind && std::strcmp(subtype, "RestPose") != 0)
        return;
    ZevPose* pose = ZevPose::Create(mManager, name);
    if (!pose)
        return;
    pose->SetIsBindPose(bind);
    if (ReadPose(scene, pose, bind))
        scene->AddPose(pose);
    else
        pose->Destroy();
}
