/*
 * Looks up a kind in a fixed table, sets up one clash renamer from the row it finds, and sends the
 * names of the scene's objects through it, class by class. Encoding visits each class twice, once
 * in each of two clash modes, while decoding visits it once. When the classes are done, the same
 * renamer may go on to namespace clashes, starting at the root node. The renamer is a local of one
 * call, so its settings and map do not carry over to the next.
 */
#include "scene/io/zev_scene_name_renamer.h"

#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_name_clash_renamer.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_renaming_strategy.h"

namespace {

// Chosen for each row apart from its direction: kind 10 encodes yet takes Decode, and kind 11
// decodes yet takes Resolve.
enum class NameSpaceStep { None, Resolve, Decode };

// Settings for one kind. The row does not own source and target; the table fills them with
// literals, which outlive any renamer they are handed to.
struct RenamingKind {
    int kind;
    int direction;
    bool caseSensitive;
    bool replace;
    bool digitPrefix;
    const char* source;
    const char* target;
    NameSpaceStep nameSpaces;
};

constexpr int kEncode = ZevNameClashRenamer::eEncode;
constexpr int kDecode = ZevNameClashRenamer::eDecode;

// Each kind must stand here once, since the search stops at the first match; the order of the rows
// is otherwise free.
constexpr RenamingKind kRenamingKinds[] = {
    {1, kEncode, false, true, false, ":", ":", NameSpaceStep::Resolve},
    {3, kEncode, false, true, false, ":", ":", NameSpaceStep::Resolve},
    {2, kEncode, false, true, false, ":", ":", NameSpaceStep::None},
    {6, kEncode, false, true, false, ":", ":", NameSpaceStep::None},
    {4, kEncode, true, false, false, ":", ":", NameSpaceStep::Resolve},
    {7, kDecode, false, true, false, ":", ":", NameSpaceStep::Decode},
    {10, kEncode, true, true, false, ".", ":", NameSpaceStep::Decode},
    {11, kDecode, false, true, false, ":", ".", NameSpaceStep::Resolve},
    {12, kEncode, true, false, false, ":", ":", NameSpaceStep::None},
    {16, kEncode, true, false, false, ":", ":", NameSpaceStep::None},
    {13, kDecode, true, false, false, ":", ":", NameSpaceStep::Decode},
    {17, kEncode, true, false, true, ":", "_", NameSpaceStep::Decode},
};

// A kind without a row, such as 5, gives nullptr, and RenameFor then returns before it touches any
// object.
const RenamingKind* FindRenamingKind(int kind)
{
    for (const RenamingKind& row : kRenamingKinds) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

// Every handled object of one class through the renamer; the object takes
// its name, then its namespace, from the record (decoding: the other way).
void RenameClassObjects(ZevScene* scene, const ZevClassId& classId, ZevNameClashRenamer& renamer, bool decode)
{
    ZevVisitSceneObjectsOfClasses(scene, {classId}, [&renamer, decode](ZevObject* object) {
        // The renamer edits this local record, so the object changes only through the setters
        // below, which run even when Rename reports no change.
        ZevObjectName name(object->GetName());
        const bool changed = renamer.Rename(name);
        if (decode) {
            object->SetNameSpace(name.GetNameSpace());
            object->SetName(name.GetCurrentName());
        } else {
            object->SetName(name.GetCurrentName());
            object->SetNameSpace(name.GetNameSpace());
        }
        return changed;
    });
}

} // namespace

void ZevSceneNameRenamer::RenameFor(int kind)
{
    const RenamingKind* row = FindRenamingKind(kind);
    if (!row || !mScene)
        return;
    ZevNameClashRenamer renamer(row->direction, false);
    mRenamer = &renamer;
    renamer.SetCaseSensitive(row->caseSensitive);
    renamer.SetSourceSymbol(row->source);
    renamer.SetTargetSymbol(row->target);
    renamer.SetReplaceNonAlphanumeric(row->replace);
    renamer.SetPrefixLeadingDigit(row->digitPrefix);

    const ZevClassId classes[] = {
        ZevAudio::ClassId,          ZevNode::ClassId,    ZevNodeAttribute::ClassId, ZevPose::ClassId,
        ZevGlobalSettings::ClassId, ZevSurfaceMaterial::ClassId, ZevTexture::ClassId, ZevVideo::ClassId,
        ZevDeformer::ClassId,       ZevSubDeformer::ClassId,     ZevConstraint::ClassId,
    };
    const bool decode = row->direction == kDecode;
    for (const ZevClassId& classId : classes) {
        if (decode) {
            RenameClassObjects(mScene, classId, renamer, true);
            continue;
        }
        // Changing the mode empties the map: duplicates are found among the
        // objects of one class within one pass.
        renamer.SetClashMode(ZevNameClashRenamer::eCasePass);
        RenameClassObjects(mScene, classId, renamer, false);
        // This visit reads the names the first one has already written back to the objects, so the
        // order of the two matters.
        renamer.SetClashMode(ZevNameClashRenamer::eNumberingPass);
        RenameClassObjects(mScene, classId, renamer, false);
    }
    // Comes after the last class, so it meets the names and namespaces that the visits above have
    // left.
    if (row->nameSpaces == NameSpaceStep::Resolve)
        renamer.ResolveNameSpaceClashes(mScene->GetRootNode(), true);
    else if (row->nameSpaces == NameSpaceStep::Decode)
        renamer.DecodeNameSpaceClashes(mScene->GetRootNode());
    // The renamer dies with this call; the member would dangle if it kept the address.
    mRenamer = nullptr;
}
