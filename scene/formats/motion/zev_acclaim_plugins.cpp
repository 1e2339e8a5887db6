/*
 * Reads and writes Acclaim motion capture, in which an ASF file holds a skeleton and an AMC file
 * holds the motion played on it. The two meet in the asfDocument slot of the settings' import or
 * export info: an ASF read or write leaves its skeleton there, and a later AMC read or write with
 * the same settings takes it up. With the slot empty, the AMC reader looks for a skeleton file
 * beside the motion, while the AMC writer builds a skeleton from the scene and writes that file
 * itself. Reading goes from text to skeleton to nodes; writing goes from the single root node
 * through SkeletonOfScene to text.
 */
#include "scene/formats/motion/zev_acclaim_plugins.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/formats/export/held_transform_values.h"
#include "scene/formats/export/renamed_texts.h"
#include "scene/formats/export/scene_document.h"
#include "scene/formats/export/written_names.h"
#include "scene/formats/motion/zev_amc_file.h"
#include "scene/formats/motion/zev_asf_document.h"
#include "scene/formats/motion/zev_asf_file.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_short_report.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace acclaim_options = zev_motion_options;

constexpr const char kAcclaimNoSingleRoot[] = "Scene must have a single root node";

// "Import|AdvOptGrp|FileFormat|<group>|<name>" and the export form.
ZevString AcclaimOption(bool exportSide, const char* group, const char* name)
{
    // With exportSide false, group "Acclaim_ASF" and name "MotionLimits" the result is
    // "Import|AdvOptGrp|FileFormat|Acclaim_ASF|MotionLimits".
    ZevString path = exportSide ? "Export|AdvOptGrp|FileFormat|" : "Import|AdvOptGrp|FileFormat|";
    path += group;
    path += "|";
    path += name;
    return path;
}

bool AcclaimBool(ZevIOSettings* settings, bool exportSide, const char* group, const char* name, bool fallback)
{
    // The path is a temporary that lives until the end of this statement, so its buffer stays
    // valid for the whole call but must not be kept after it.
    return acclaim_options::GetBool(settings, AcclaimOption(exportSide, group, name).Buffer(), fallback);
}

// What both readers' options step sets under their group.
void SetAcclaimReadOptions(ZevIOSettings* settings, const char* group)
{
    if (!settings)
        return;
    // These values equal the fallbacks that the two Read methods and ReadSkeletonBeside pass to
    // AcclaimBool. Change a default in both places, or a read will depend on whether the options
    // step ran.
    const struct {
        const char* name;
        bool value;
    } values[] = {{"MotionCreateReferenceNode", true},
                  {"MotionDummyNodes", false},
                  {"MotionLimits", false},
                  {"MotionBaseTInOffset", true},
                  {"MotionBaseRInPrerotation", true}};
    for (const auto& value : values)
        settings->SetBoolProp(AcclaimOption(false, group, value.name).Buffer(), value.value);
}

// "<skeleton>:reference", "ASF:reference" for an unnamed skeleton.
ZevString AcclaimReferenceName(const ZevAsfDocument& skeleton)
{
    // A skeleton named "walker" gives "walker:reference". Both readers build the name here, which
    // is how an AMC read finds the reference node an ASF read made for the same skeleton.
    ZevString name = skeleton.GetName()[0] ? skeleton.GetName() : "ASF";
    name += ":reference";
    return name;
}

// Returns a borrowed pointer: the settings keep the skeleton, so callers must not destroy it. The
// cast is unchecked and relies on the slot holding nothing but ASF documents. Null means either no
// settings or no skeleton held yet.
ZevAsfDocument* HeldSkeleton(ZevIOSettings* settings, bool exportSide)
{
    if (!settings)
        return nullptr;
    ZevIODirectionInfo& info = exportSide ? settings->GetExportInfo() : settings->GetImportInfo();
    return static_cast<ZevAsfDocument*>(info.asfDocument);
}

// Why the hierarchy cannot be an ASF skeleton, or null when it can.
const char* AsfNamesRefusal(ZevFileWriter& writer, ZevNode& root)
{
    ZevString spaces;
    if (!writer.CheckSpaceInNodeNames(&root, spaces))
        return "Spaces are not allowed in ASF node names";
    // The file calls the top joint "root" whatever its node is called, so a node of that name
    // below it would leave two joints under one name.
    if (root.FindChild("root", true))
        return "Model name \"root\" is only allowed for the ASF root node";
    return nullptr;
}

// Depth first, each parent ahead of its children, which puts the skeleton's root at index 0.
// NameSegmentsForFiles relies on that order to let the root have its name before any other segment
// claims it.
void GatherSegments(ZevAsfSegment& segment, std::vector<ZevAsfSegment*>& segments)
{
    segments.push_back(&segment);
    for (ZevAsfSegment* child : segment.children)
        GatherSegments(*child, segments);
}

// Each segment the name the files hold for it, none twice: its own where
// the files hold it, the root's "root" first.
void NameSegmentsForFiles(ZevAsfDocument& skeleton)
{
    // The segments, given and written lists run in parallel: index i means the same segment in all
    // three, so none may be filtered or reordered alone.
    std::vector<ZevAsfSegment*> segments;
    if (skeleton.GetRoot())
        GatherSegments(*skeleton.GetRoot(), segments);
    std::vector<std::string> given;
    for (const ZevAsfSegment* segment : segments)
        given.push_back(std::string(segment->name.Buffer(), segment->name.GetLength()));
    const std::vector<std::string> written = ZevUniqueWrittenNames(given, &ZevAsfFile::NameAsWritten, nullptr);
    // An empty writtenName marks a segment whose own name goes into the file unchanged; only a
    // differing name is stored.
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i]->writtenName = given[i] == written[i] ? ZevString() : ZevString(written[i].c_str());
}

void AddRenamedSegments(const ZevAsfSegment& segment, ZevRenamedTexts& renamed)
{
    // The root is left out because NoteAsfJointNames adds it with the node's name, and dummy
    // segments are not reported. The children of a skipped segment are still visited.
    if (segment.parent && !segment.dummy)
        renamed.Add(segment.name.Buffer(), segment.NameInFile());
    for (const ZevAsfSegment* child : segment.children)
        AddRenamedSegments(*child, renamed);
}

// An ASF skeleton's first segment is "root" whatever the node was called;
// the joints the files hold under another name than their node's.
void NoteAsfJointNames(ZevManager& manager, const ZevNode& root, const ZevAsfDocument& skeleton)
{
    ZevRenamedTexts renamed("joint", "joints");
    renamed.Add(root.GetName(), "root");
    if (skeleton.GetRoot())
        AddRenamedSegments(*skeleton.GetRoot(), renamed);
    renamed.Note(manager);
}

// The hierarchy's skeleton as the writers of the group (Acclaim_ASF, or
// Acclaim_AMC when the motion writer writes its own) build it; null when
// it cannot be built.
ZevAsfDocument* SkeletonOfScene(ZevIOSettings* settings, const char* group, ZevScene& scene, ZevNode& root)
{
    // Translation dofs on every joint when asked for; otherwise on the
    // joints whose translation moves.
    const bool translation = AcclaimBool(settings, true, group, "MotionTranslation", false);
    // The scale stays at 1 unless global positions are asked for and the root has a parent; then
    // that parent's local scaling is passed to the build, since the parent itself is not part of
    // the skeleton.
    ZevVector4 scale(1.0, 1.0, 1.0, 1.0);
    if (acclaim_options::GetBool(settings, acclaim_options::kExportFromGlobalPosition, true) && root.GetParent())
        scale = root.GetParent()->EvaluateLocalScaling(ZevTime(ZevTime::kInfinite));
    const bool writeDefault = AcclaimBool(settings, true, group, "MotionWriteDefaultAsBaseTR", true);
    ZevAsfDocument* skeleton = ZevAsfDocument::Create();
    // The frames the motion writer samples decide which joints translate.
    if (skeleton) {
        // The frames must be set before BuildFromScene runs, because the build uses them to find
        // the joints whose translation moves.
        const ZevMotionExportRange frames = ZevGetMotionExportRange(settings, scene, 30.0);
        skeleton->SetMotionFrames(frames.start, frames.step, frames.count);
    }
    if (skeleton && !skeleton->BuildFromScene(root, translation, scale, writeDefault)) {
        // Freeing the half-built skeleton here means a caller gets either a complete skeleton that
        // it must dispose of, or null with nothing to clean up.
        skeleton->DestroyAndFree();
        return nullptr;
    }
    if (skeleton) {
        // Both steps walk the segments that the build created, so they can only come after it, and
        // they must come before the skeleton is written.
        AsfFileWriter::FlagPostRotationBones(skeleton->GetRoot(), &root);
        NameSegmentsForFiles(*skeleton);
    }
    return skeleton;
}

// The skeleton file an AMC file is read against when none was read before
// it: the ASF file of the same name beside it.
ZevAsfDocument* ReadSkeletonBeside(const ZevString& motionPath, ZevIOSettings* settings, bool& present)
{
    // Lets the caller tell two null results apart: present stays false when no skeleton file could
    // be opened and turns true when one was opened but could not be read.
    present = false;
    const bool dummies = AcclaimBool(settings, false, "Acclaim_AMC", "MotionDummyNodes", false);
    const bool baseT = AcclaimBool(settings, false, "Acclaim_AMC", "MotionBaseTInOffset", true);
    const bool baseR = AcclaimBool(settings, false, "Acclaim_AMC", "MotionBaseRInPrerotation", true);
    // Both spellings are tried because file names may be case sensitive: "walk.amc" looks for
    // "walk.asf" first and "walk.ASF" second.
    for (const char* extension : {".asf", ".ASF"}) {
        const ZevString path = ZevPathUtils::ChangeExtension(motionPath.Buffer(), extension);
        // A motion whose own path already ends in the extension would otherwise be opened as its
        // own skeleton.
        if (std::strcmp(path.Buffer(), motionPath.Buffer()) == 0)
            continue;
        ZevAsfFile file(false);
        if (!file.Open(path.Buffer(), "r"))
            continue;
        // The first file that opens settles the search. If it cannot be parsed the function
        // returns null without trying the other spelling.
        present = true;
        ZevAsfDocument* skeleton = ZevAsfDocument::Create();
        if (skeleton && file.Read(*skeleton, !dummies, baseT, baseR))
            return skeleton;
        if (skeleton)
            skeleton->DestroyAndFree();
        return nullptr;
    }
    return nullptr;
}

} // namespace

AsfFileReader::AsfFileReader(ZevManager& manager, int id, ZevStatus& status)
    : ZevSkeletonFileReader(manager, id, status)
{
}

ZevFileReader* AsfFileReader::Create(const ZevReaderCreation& creation)
{
    return new AsfFileReader(creation.manager, creation.id, creation.status);
}

// Read casts mDocument to ZevAsfFile without a check, so the type created here and that cast must
// change together.
ZevMotionTextFile* AsfFileReader::NewDocument()
{
    return new ZevAsfFile(false);
}

bool AsfFileReader::GetReadOptions(bool)
{
    if (!mDocument)
        return Fail("File not opened");
    SetAcclaimReadOptions(mIOSettings, "Acclaim_ASF");
    return true;
}

bool AsfFileReader::Read(ZevDocument* document)
{
    ZevScene* scene = BeginRead(document);
    if (!scene)
        return false;
    ZevAsfDocument* skeleton = ZevAsfDocument::Create();
    const bool dummies = AcclaimBool(mIOSettings, false, "Acclaim_ASF", "MotionDummyNodes", false);
    const bool limits = AcclaimBool(mIOSettings, false, "Acclaim_ASF", "MotionLimits", false);
    const bool baseT = AcclaimBool(mIOSettings, false, "Acclaim_ASF", "MotionBaseTInOffset", true);
    const bool baseR = AcclaimBool(mIOSettings, false, "Acclaim_ASF", "MotionBaseRInPrerotation", true);
    // The whole file is parsed into the skeleton before any node is created, so a corrupted file
    // leaves no joints behind in the scene.
    if (!static_cast<ZevAsfFile*>(mDocument)->Read(*skeleton, !dummies, baseT, baseR)) {
        skeleton->DestroyAndFree();
        return FailCorrupted(7);
    }
    ZevNode* root = skeleton->CreateNodes(*scene, "", limits, baseT, baseR);
    // The names are checked while the new hierarchy is not yet attached to its parent, so a
    // rejected one can be destroyed as a unit together with the skeleton.
    if (!root || !HasUniqueNames(root)) {
        if (root)
            root->Destroy(true);
        skeleton->DestroyAndFree();
        return FailCorrupted();
    }
    ZevNode* parent = scene->GetRootNode();
    if (AcclaimBool(mIOSettings, false, "Acclaim_ASF", "MotionCreateReferenceNode", true)) {
        // If the reference node cannot be created the read goes on, and the skeleton hangs
        // directly from the scene root. The AMC reader treats the same case as an error.
        if (ZevNode* reference = ZevNode::Create(mManager, AcclaimReferenceName(*skeleton).Buffer())) {
            scene->GetRootNode()->AddChild(reference);
            parent = reference;
        }
    }
    parent->AddChild(root);
    MarkExportRoot(root);
    // The settings take the skeleton over so that a following AMC read can use it. Without
    // settings nobody could reach it later, so it is freed once the nodes exist.
    if (mIOSettings)
        mIOSettings->GetImportInfo().SetAsfScene(skeleton, true);
    else
        skeleton->DestroyAndFree();
    return true;
}

AmcFileReader::AmcFileReader(ZevManager& manager, int id, ZevStatus& status)
    : ZevSkeletonFileReader(manager, id, status)
{
}

ZevFileReader* AmcFileReader::Create(const ZevReaderCreation& creation)
{
    return new AmcFileReader(creation.manager, creation.id, creation.status);
}

ZevMotionTextFile* AmcFileReader::NewDocument()
{
    // A new document means a header not yet read. Without this reset, a reader used for a second
    // file would skip GetReadOptions in Read because of the first file's header.
    mHeaderRead = false;
    ZevAmcFile* file = new ZevAmcFile(false);
    file->SetIOSettings(GetIOSettings());
    return file;
}

bool AmcFileReader::GetReadOptions(bool)
{
    if (!mDocument)
        return Fail("File not opened");
    if (mIOSettings) {
        // The reset keeps the skeleton an ASF import left for this very
        // motion: freeing it would make the importer's usual order (open,
        // options, read) refuse every AMC file.
        ZevIODirectionInfo& info = mIOSettings->GetImportInfo();
        ZevIOHeldDocument* skeleton = info.asfDocument;
        // The slot is emptied before the reset so that Reset finds no skeleton to free, and is
        // filled again afterwards. The order of these three lines matters.
        info.asfDocument = nullptr;
        info.Reset(0);
        info.asfDocument = skeleton;
    }
    SetAcclaimReadOptions(mIOSettings, "Acclaim_AMC");
    if (!static_cast<ZevAmcFile*>(mDocument)->ReadOptions()) {
        return FailCorrupted(7, "File is corrupted");
    }
    // Set only once the header was read successfully; until then Read calls this method itself.
    mHeaderRead = true;
    return true;
}

// Tries the file's base name, then the name with 1, 2 and so on. In a scene holding "walk" and
// "walk 1", a file called walk gives "walk", then "walk 1", and ends with "walk 2". Names are
// compared exactly, so a difference in case makes a different take.
ZevString AmcFileReader::MakeUniqueTakeName(ZevScene& scene) const
{
    const ZevString base = ZevPathUtils::GetFileName(mFileName.Buffer(), false);
    ZevArray<ZevString*> names;
    scene.FillAnimStackNameArray(names);
    ZevString candidate = base;
    for (int number = 1;; ++number) {
        bool taken = false;
        for (ZevString* name : names)
            taken = taken || std::strcmp(name->Buffer(), candidate.Buffer()) == 0;
        if (!taken)
            break;
        candidate = base;
        candidate += " ";
        candidate += ZevString(number);
    }
    // The array holds pointers to strings that this method has to delete; the candidate is a
    // separate string and outlives them.
    ZevArrayDeleteAll(names);
    return candidate;
}

bool AmcFileReader::Read(ZevDocument* document)
{
    ZevScene* scene = BeginRead(document);
    if (!scene)
        return false;
    // Without the header's rate and range the keys would fall at the
    // default rate.
    if (!mHeaderRead && !GetReadOptions(true))
        return false;
    ZevAsfDocument* skeleton = HeldSkeleton(mIOSettings, false);
    // Without settings to hold it, a skeleton read here lives as long as the read.
    struct LocalSkeleton {
        // Stays null whenever the settings hold the skeleton, so the destructor then frees
        // nothing. When it is set, every return below releases the skeleton.
        ZevAsfDocument* document = nullptr;
        ~LocalSkeleton()
        {
            if (document)
                document->DestroyAndFree();
        }
    } local;
    if (!skeleton) {
        // Read alone, the motion takes the skeleton file of its name.
        bool present = false;
        skeleton = ReadSkeletonBeside(mFileName, mIOSettings, present);
        if (!skeleton) {
            const ZevString beside =
                ZevPathUtils::GetFileName(ZevPathUtils::ChangeExtension(mFileName.Buffer(), ".asf").Buffer());
            if (present)
                mStatus->SetCode(7, "The skeleton file %s beside the motion is corrupted (or invalid)",
                                 beside.Buffer());
            else
                mStatus->SetCode(ZevStatus::kUnknownError,
                                 "An AMC file holds motion only: read its ASF skeleton first, or put %s beside it",
                                 beside.Buffer());
            return false;
        }
        // Once handed over, the skeleton is what HeldSkeleton returns for the next motion read
        // with these settings, and that read does not look beside its own file.
        if (mIOSettings)
            mIOSettings->GetImportInfo().SetAsfScene(skeleton, true);
        else
            local.document = skeleton;
    }
    const bool baseT = AcclaimBool(mIOSettings, false, "Acclaim_AMC", "MotionBaseTInOffset", true);
    const bool baseR = AcclaimBool(mIOSettings, false, "Acclaim_AMC", "MotionBaseRInPrerotation", true);
    ZevAmcFile& motion = *static_cast<ZevAmcFile*>(mDocument);
    // Has to run before MergeIntoScene, which is given the skeleton but not the motion file.
    if (!motion.Read(*scene, *skeleton, baseT, baseR))
        return FailCorrupted(7);
    // The frames present are read whatever ":FRAME-RANGE" announces; where
    // the two differ that is said, and a file that ends before the frames
    // it announces keeps the whole frames it holds. A caller's smaller
    // count is no disagreement.
    const int wanted = acclaim_options::GetInt(mIOSettings, acclaim_options::kImportFrameCount, 0);
    // Suppose the file has 120 frames. A wanted count of 50 is a limit, and 50 becomes the number
    // to expect; a wanted count of 0 or 200 is no limit, and the number the file announces is
    // used.
    const bool limited = wanted > 0 && wanted < motion.GetFrameCount();
    const int announced = limited ? wanted : motion.GetAnnouncedFrames();
    // Without one whole frame there is no motion to keep.
    if (motion.GetFramesRead() == 0 && announced > 0) {
        mStatus->SetCode(7, "%s",
                         ZevMotionCorruptedText(ZevMotionShortReport(announced, 0).Buffer()).Buffer());
        return false;
    }
    ZevString shortReport = motion.GetReport();
    // Under a limit of 50, reading 50 frames is fine and reading 30 is reported. Without a limit
    // any difference is reported, so 120 announced and 130 read is noted as well.
    if (limited ? motion.GetFramesRead() < announced : motion.GetFramesRead() != announced) {
        if (!shortReport.IsEmpty())
            shortReport += "; ";
        shortReport += ZevMotionShortReport(announced, motion.GetFramesRead());
        // Only a shortfall lowers the option to the frames really read; surplus frames leave the
        // caller's setting alone.
        if (mIOSettings && motion.GetFramesRead() < announced)
            mIOSettings->SetIntProp(acclaim_options::kImportFrameCount, motion.GetFramesRead());
    }
    const ZevString takeName = MakeUniqueTakeName(*scene);
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    ZevAnimStack* stack = static_cast<ZevAnimStack*>(scene->GetRootProperty().FindSrcObject(stacks, takeName.Buffer()));
    // CreateAnimStack is used only for its success result, so the new stack is fetched by a second
    // search under the same name.
    if (!stack && scene->CreateAnimStack(takeName.Buffer()))
        stack = static_cast<ZevAnimStack*>(scene->GetRootProperty().FindSrcObject(stacks, takeName.Buffer()));
    if (!stack)
        return Fail("The take of the motion could not be created");
    // The take must have a layer before the merge below is told to use that take by name.
    if (!stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0)) {
        ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "Layer0");
        if (!layer)
            return Fail("The take of the motion could not be created");
        stack->ConnectMember(layer);
    }
    const bool limits = AcclaimBool(mIOSettings, false, "Acclaim_AMC", "MotionLimits", false);
    ZevNode* parent = scene->GetRootNode();
    if (AcclaimBool(mIOSettings, false, "Acclaim_AMC", "MotionCreateReferenceNode", true)) {
        const ZevString referenceName = AcclaimReferenceName(*skeleton);
        // A reference node from an earlier ASF read is reused, so reading skeleton and motion in
        // turn gives one reference node rather than two.
        ZevNode* reference = scene->GetRootNode()->FindChild(referenceName.Buffer(), true);
        if (!reference)
            reference = ZevNode::Create(scene, referenceName.Buffer());
        if (!reference)
            return Fail("The reference node could not be created");
        scene->GetRootNode()->AddChild(reference);
        parent = reference;
    }
    skeleton->MergeIntoScene(*scene, *parent, takeName.Buffer(), limits, baseT, baseR);
    // The merge may have met joints that were already in the scene, so the export root is looked
    // up by the root segment's name instead of being taken from a newly created node.
    if (skeleton->GetRoot())
        MarkExportRoot(parent->FindChild(skeleton->GetRoot()->name, true));
    StoreTake(*scene, takeName.Buffer());
    // The read still succeeds. The message travels with a success code, so a caller that checks
    // only the return value will not notice that the frame counts differed.
    if (!shortReport.IsEmpty())
        mStatus->SetCode(ZevStatus::kSuccess, "%s", shortReport.Buffer());
    return true;
}

AsfFileWriter::AsfFileWriter(ZevManager& manager, int id, ZevStatus& status)
    : ZevSkeletonFileWriter(manager, id, status)
{
}

ZevFileWriter* AsfFileWriter::Create(const ZevWriterCreation& creation)
{
    return new AsfFileWriter(creation.manager, creation.id, creation.status);
}

ZevMotionTextFile* AsfFileWriter::NewDocument()
{
    return new ZevAsfFile(false);
}

bool AsfFileWriter::GetWriteOptions()
{
    if (!mIOSettings)
        return true;
    mIOSettings->GetExportInfo().Reset(1);
    // From here to the end the options get the writer's own defaults, overwriting whatever was set
    // before; a caller's choices have to be made after this call.
    mIOSettings->SetBoolProp(acclaim_options::kExportFromGlobalPosition, false);
    mIOSettings->SetBoolProp(AcclaimOption(true, "Acclaim_ASF", "MotionTranslation").Buffer(), false);
    mIOSettings->SetBoolProp(AcclaimOption(true, "Acclaim_ASF", "MotionFrameRateUsed").Buffer(), true);
    mIOSettings->SetBoolProp(AcclaimOption(true, "Acclaim_ASF", "MotionFrameRange").Buffer(), false);
    mIOSettings->SetBoolProp(AcclaimOption(true, "Acclaim_ASF", "MotionWriteDefaultAsBaseTR").Buffer(), false);
    return true;
}

// Walks bones and nodes side by side, pairing children by index, so it depends on the skeleton
// keeping the scene's child order. Where one side has fewer children, the surplus on the other is
// not visited. A bone whose node has a post-rotation gets limitsOff.
void AsfFileWriter::FlagPostRotationBones(ZevAsfSegment* bone, ZevNode* node)
{
    if (!bone || !node)
        return;
    if (node->GetPostRotation(0) != ZevVector4(0.0, 0.0, 0.0, 0.0))
        bone->limitsOff = true;
    for (int i = 0; i < bone->GetChildCount() && i < node->GetChildCount(); ++i)
        FlagPostRotationBones(bone->GetChild(i), node->GetChild(i));
}

bool AsfFileWriter::Write(ZevDocument* document)
{
    ZevScene* scene = ZevSceneOfDocument(document, *mStatus);
    if (!scene)
        return false;
    if (!mDocument)
        return Fail("File not opened");
    ZevNode* root = FindRootNode(*scene);
    if (!root)
        return Fail(kAcclaimNoSingleRoot);
    // All refusals come before the skeleton is built and before anything goes into the file.
    if (const char* refusal = AsfNamesRefusal(*this, *root))
        return Fail(refusal);
    ZevString takeRefusal;
    if (!ZevChooseMotionTake(*scene, takeRefusal))
        return Fail(takeRefusal.Buffer());
    // Rest poses read from the properties stand where the take holds
    // each still channel.
    const ZevHeldTransformValues held(*scene);
    // The build reads the rest poses, so it must happen while the held values above are in force,
    // which is until this method returns.
    ZevAsfDocument* skeleton = SkeletonOfScene(mIOSettings, "Acclaim_ASF", *scene, *root);
    if (!skeleton)
        return Fail("The skeleton could not be built from the scene's hierarchy");
    static_cast<ZevAsfFile*>(mDocument)->Write(*skeleton);
    // From here the settings own the skeleton, even if FinishWrite fails. That is why the exits
    // below destroy it only when there are no settings.
    if (mIOSettings)
        mIOSettings->GetExportInfo().SetAsfScene(skeleton, true);
    if (!FinishWrite()) {
        if (!mIOSettings)
            skeleton->DestroyAndFree();
        return false;
    }
    NoteLeftOut(*scene, *root, "one skeleton; its motion goes to an .amc file", false);
    // Reads the names stored in the skeleton, so it must come before the skeleton is freed.
    NoteAsfJointNames(*mManager, *root, *skeleton);
    if (!mIOSettings)
        skeleton->DestroyAndFree();
    return true;
}

AmcFileWriter::AmcFileWriter(ZevManager& manager, int id, ZevStatus& status)
    : ZevSkeletonFileWriter(manager, id, status)
{
}

ZevFileWriter* AmcFileWriter::Create(const ZevWriterCreation& creation)
{
    return new AmcFileWriter(creation.manager, creation.id, creation.status);
}

ZevMotionTextFile* AmcFileWriter::NewDocument()
{
    ZevAmcFile* file = new ZevAmcFile(false);
    file->SetIOSettings(GetIOSettings());
    return file;
}

bool AmcFileWriter::GetWriteOptions()
{
    if (!mIOSettings)
        return true;
    mIOSettings->GetExportInfo().Reset(1);
    mIOSettings->SetBoolProp(acclaim_options::kExportFromGlobalPosition, false);
    mIOSettings->SetBoolProp(AcclaimOption(true, "Acclaim_AMC", "MotionTranslation").Buffer(), false);
    mIOSettings->SetBoolProp(AcclaimOption(true, "Acclaim_AMC", "MotionFrameRateUsed").Buffer(), true);
    mIOSettings->SetBoolProp(AcclaimOption(true, "Acclaim_AMC", "MotionFrameRange").Buffer(), false);
    // The skeleton written beside the motion is the one the ASF writer
    // writes.
    mIOSettings->SetBoolProp(AcclaimOption(true, "Acclaim_AMC", "MotionWriteDefaultAsBaseTR").Buffer(), false);
    return true;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3. An
// infinite or NaN input does not come out finite, which the check in Write relies on.
double AmcFileWriter::NearestInteger(double x)
{
    const double whole = std::floor(x);
    return x - whole < 0.5 ? whole : whole + 1.0;
}

bool AmcFileWriter::Write(ZevDocument* document)
{
    ZevScene* scene = ZevSceneOfDocument(document, *mStatus);
    if (!scene)
        return false;
    if (!mDocument)
        return Fail("File not opened");
    ZevNode* root = FindRootNode(*scene);
    if (!root)
        return Fail(kAcclaimNoSingleRoot);
    ZevString takeRefusal;
    if (!ZevChooseMotionTake(*scene, takeRefusal))
        return Fail(takeRefusal.Buffer());
    // Rest poses read from the properties stand where the take holds
    // each still channel.
    const ZevHeldTransformValues held(*scene);
    // Without the skeleton of an ASF write before it, the motion is written
    // against the scene's own skeleton, and that skeleton beside it as the
    // ASF file of the same name: an AMC file is read against it.
    ZevAsfDocument* skeleton = HeldSkeleton(mIOSettings, true);
    // A skeleton file not put in place is dropped with the failed write.
    struct BesideSkeleton {
        ZevAsfFile file{false};
        // Filled only when this write builds its own skeleton. One borrowed from the settings is
        // never stored here, so the destructor cannot free it.
        ZevAsfDocument* document = nullptr;
        ZevString path;
        ~BesideSkeleton()
        {
            if (file.IsOpen())
                file.Discard();
            if (document)
                document->DestroyAndFree();
        }
    } own;
    if (!skeleton) {
        if (const char* refusal = AsfNamesRefusal(*this, *root))
            return Fail(refusal);
        const ZevString beside = ZevPathUtils::ChangeExtension(mFileName.Buffer(), ".asf");
        // A motion path that already ends in ".asf" maps to itself, and the skeleton would then
        // take the place of the motion file.
        if (mFileName.IsEmpty() || std::strcmp(beside.Buffer(), mFileName.Buffer()) == 0)
            return Fail("No ASF skeleton was written before this motion, and its own cannot be written beside it");
        own.document = SkeletonOfScene(mIOSettings, "Acclaim_AMC", *scene, *root);
        skeleton = own.document;
        if (!skeleton)
            return Fail("The skeleton could not be built from the scene's hierarchy");
        own.path = beside;
        // Cleared so that a failure which sets no error code is not explained by one left over
        // from an earlier call.
        errno = 0;
        if (!own.file.Open(beside.Buffer(), "w"))
            return FailBesideSkeleton(beside.Buffer(), errno);
        // The text is written now, but the file stays open until the motion is complete; any
        // return before CloseTogether discards it through the destructor.
        own.file.Write(*skeleton);
    }
    // The frames come from the nodes' evaluated transforms: pivots need no
    // baking into the animation, and the scene is left as it was.
    skeleton->BindToScene(*root);

    const FrameTiming timing = ExportFrameTiming(*scene);
    const double rate = timing.rate;
    // Rounding absorbs small errors in the product: a start that comes out as 14.9999 frames
    // becomes frame 15, where plain truncation would give 14.
    const double first = NearestInteger(timing.start.GetSeconds() * rate);
    // Frame numbers beyond 32 bits cannot be written; refuse them rather
    // than convert out of range.
    if (!std::isfinite(first) || std::fabs(first) > 2147483647.0 ||
        std::fabs(first + timing.count - 1.0) > 2147483647.0)
        return Fail("The frame numbers of the motion do not fit in an AMC file");
    const int firstFrame = static_cast<int>(first);
    // The range is inclusive: a first frame of 15 with 100 frames ends at 114.
    const int lastFrame = firstFrame + timing.count - 1;
    // With global positions the root's parent (identity without one).
    const bool useGlobal = acclaim_options::GetBool(mIOSettings, acclaim_options::kExportFromGlobalPosition, true);
    ZevNode* globalParent = useGlobal ? root->GetParent() : nullptr;
    ZevAmcFile& file = *static_cast<ZevAmcFile*>(mDocument);
    file.WriteHeader(*skeleton, AcclaimBool(mIOSettings, true, "Acclaim_AMC", "MotionFrameRateUsed", true), rate,
                     AcclaimBool(mIOSettings, true, "Acclaim_AMC", "MotionFrameRange", true), firstFrame, lastFrame);
    ZevAffineMatrix global;
    ZevTime time = timing.start;
    // Frames are numbered from 1 in the body even when the range in the header starts elsewhere.
    // The parent is evaluated again for each frame because it may be animated too.
    for (int i = 1; i <= timing.count; ++i) {
        if (globalParent)
            global = globalParent->EvaluateGlobalTransform(time);
        file.WriteFrame(*skeleton, time, i, useGlobal ? &global : nullptr);
        time += timing.step;
    }
    // An open skeleton file is the sign that this write made its own skeleton. With a borrowed
    // one, only the motion file needs finishing.
    if (!own.file.IsOpen()) {
        if (!FinishWrite())
            return false;
    } else {
        // The motion and its skeleton are put in place together, or neither is.
        errno = 0;
        if (!mDocument->CloseTogether(own.file)) {
            // Saved at once, because the calls that follow may change errno.
            const int error = errno;
            // With error 0 the helper is asked about the skeleton's path alone. If it finds a
            // reason there, the skeleton is named as the cause; otherwise the failure is reported
            // against the motion file.
            if (!ZevCreationFailureReason(own.path.Buffer(), 0).empty())
                return FailBesideSkeleton(own.path.Buffer(), error);
            return Fail(ZevCannotWriteText(mFileName.Buffer(), error).c_str());
        }
    }
    NoteLeftOut(*scene, *root, "the motion of one skeleton, the skeleton its .asf file", true);
    // Renamed joints are reported only for a skeleton built here; one taken from an ASF write had
    // its names reported by that write.
    if (own.document)
        NoteAsfJointNames(*mManager, *root, *own.document);
    return true;
}

// Why the skeleton file beside the motion cannot be written, and that the
// motion file then stays as it was: the two go together.
bool AmcFileWriter::FailBesideSkeleton(const char* skeletonPath, int error)
{
    const std::string reason = ZevCreationFailureReason(skeletonPath, error);
    struct stat status;
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as a
    // motion file that is there.
    const bool motionThere = ::lstat(ZevPathUtils::ToPlatformPath(mFileName.Buffer()).Buffer(), &status) == 0;
    // With no reason found, the separator is dropped as well, and the text runs straight from
    // "cannot be written" to the semicolon.
    mStatus->SetCode(ZevStatus::kUnknownError, "The skeleton file %s beside the motion cannot be written%s%s; %s",
                     skeletonPath, reason.empty() ? "" : ": ", reason.c_str(),
                     motionThere ? "the motion file is left as it was" : "no motion file is written");
    return false;
}
