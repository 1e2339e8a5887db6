// The writer plug-in: file, options, the order of the write, the asset
// element, the pre- and post-processing of the scene and the messages.

#include "scene/formats/collada/collada_file_writer.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_time_mode.h"
#include "scene/core/zev_xml_document_writer.h"
#include "scene/core/zev_xml_text.h"
#include "scene/formats/collada/collada_node_turn.h"
#include "scene/formats/collada/collada_renaming_strategy.h"
#include "scene/formats/export/renamed_texts.h"
#include "scene/formats/export/write_left_out.h"
#include "scene/geometry/zev_light.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_read_connections.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

int64_t ColladaSystemClock() { return static_cast<int64_t>(std::time(nullptr)); }

ZevString ColladaUtcTimeText(int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return ZevString(text);
}

} // namespace

double ColladaSceneFrameRate(const ZevScene* scene)
{
    const ZevGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
    const int mode = settings ? settings->GetTimeMode() : 0;
    return mode == 14 && settings ? settings->GetCustomFrameRate() : ZevGetFrameRate(mode);
}

ColladaFileWriter::ColladaFileWriter(ZevManager& manager, int id, ZevStatus& status)
    : ZevFileWriter(manager, id, status)
{
    mSamplingPeriod.SetSeconds(1.0 / 30.0);
}

ColladaFileWriter::~ColladaFileWriter()
{
    FileClose();
    FreeUnplacedLibraries();
    ClearPendingGeometries();
}

ZevFileWriter* ColladaFileWriter::Create(const ZevWriterCreation& creation)
{
    return new ColladaFileWriter(creation.manager, creation.id, creation.status);
}

// The target is not opened here: the save replaces it at once, so an
// export that fails half-way leaves the old file untouched. FileCreate
// checks that the folder exists (made when missing) and takes files.
bool ColladaFileWriter::FileCreate(const char* name)
{
    if (mFileOpen)
        FileClose();
    mGivenFileName = name ? name : "";
    mFileName = ZevPathUtils::Normalize(name ? name : "");
    const ZevString folder = ZevPathUtils::GetFolderName(mFileName.Buffer());
    if (!folder.IsEmpty())
        ZevPathUtils::CreateFolder(folder.Buffer());
    ZevString probePath;
    FILE* probe = mFileName.IsEmpty() ? nullptr : ZevFileUtils::CreateTemporary(folder.Buffer(), ".dae", probePath);
    if (!probe) {
        mStatus->SetCode(1, "File not opened");
        mFileName = "";
        return false;
    }
    std::fclose(probe);
    ZevFileUtils::Delete(probePath.Buffer());
    mFileOpen = true;
    return true;
}

bool ColladaFileWriter::FileClose()
{
    mFileOpen = false;
    mFileName = "";
    return true;
}

bool ColladaFileWriter::IsFileOpen() { return mFileOpen; }

void ColladaFileWriter::ReportError(ZevString text) { ColladaSupport::ReportError(mManager, text.Buffer()); }

void ColladaFileWriter::ReportWarning(ZevString text) { ColladaSupport::ReportWarning(mManager, text.Buffer()); }

namespace {

// "U+0007" or "0xE9".
ZevString ColladaCharacterName(const char* form, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, form, value);
    return ZevString(text);
}

ZevString ColladaCountedText(int count, const char* one, const char* several)
{
    return ZevString(count) + " " + (count == 1 ? one : several);
}

// What making a text holdable changed, in words; empty for nothing.
ZevString ColladaHoldableChanges(const ZevXmlTextChanges& changes)
{
    ZevString said;
    if (changes.unheld > 0)
        said = ColladaCountedText(changes.unheld, "character", "characters") + " XML 1.0 cannot hold (the first " +
               ColladaCharacterName("U+%04X", static_cast<unsigned>(changes.firstUnheld)) + ") written as U+FFFD";
    if (changes.notUtf8 > 0) {
        if (!said.IsEmpty())
            said += ", ";
        said += ColladaCountedText(changes.notUtf8, "byte", "bytes") + " that " +
                (changes.notUtf8 == 1 ? "is" : "are") + " not UTF-8 (the first " +
                ColladaCharacterName("0x%02X", changes.firstNotUtf8) + ") written as U+FFFD";
    }
    return said;
}

// The text given and the text written, quoted as every writer's renaming
// notes quote them, so the reader of the note sees what to look for.
ZevString ColladaGivenAsWritten(const char* given, const ZevString& written)
{
    return ZevString(": ") + ZevQuotedInNote(given) + " as " + ZevQuotedInNote(written.Buffer());
}

} // namespace

ZevString ColladaFileWriter::HoldableText(const char* text, const char* what)
{
    ZevXmlTextChanges changes;
    const ZevString holdable = ZevXmlHoldableText(text, &changes);
    if (changes.Any())
        ReportWarning(ZevString(what) + ": " + ColladaHoldableChanges(changes) + ColladaGivenAsWritten(text, holdable));
    return holdable;
}

const char* ColladaFileWriter::GivenName(const ZevObject* object) const
{
    if (!object)
        return "";
    const char* current = object->GetName() ? object->GetName() : "";
    // An object made during the write (a mesh the triangulation makes, a
    // material for a texture) may stand where one gone stood: the name
    // taken is its own unless it is still the one the encoding gave.
    const auto* encoded = mEncodedNames.Find(object);
    if (!encoded || encoded->value != current)
        return current;
    const char* given = mNamesBefore ? mNamesBefore->GivenName(*object) : nullptr;
    return given ? given : current;
}

ZevString ColladaFileWriter::SaidName(const ZevObject* object) const { return ZevQuotedInNote(GivenName(object)); }

void ColladaFileWriter::SetNameAttribute(xmlNode* element, const char* given)
{
    const ZevString name = ColladaNameAttribute(given);
    if (!name.IsEmpty())
        ColladaSupport::SetAttribute(element, "name", name.Buffer());
}

ZevString ColladaFileWriter::HoldableElementText(const char* text, const char* what)
{
    ZevXmlTextChanges changes;
    const ZevString holdable = ZevXmlHoldableText(text, &changes);
    const ZevString read = ColladaSupport::WithoutLayout(holdable);
    ZevString said = ColladaHoldableChanges(changes);
    if (read.GetLength() != holdable.GetLength()) {
        if (!said.IsEmpty())
            said += ", ";
        said += "the line breaks and blanks around it left out (a reader takes them for layout)";
    }
    if (!said.IsEmpty())
        ReportWarning(ZevString(what) + ": " + said + ColladaGivenAsWritten(text, read));
    return read;
}

xmlNode* ColladaFileWriter::GetLibrary(Library& library)
{
    if (!library.element)
        library.element = xmlNewNode(nullptr, ZevXmlText(library.name));
    return library.element;
}

void ColladaFileWriter::AddToLibrary(Library& library, xmlNode* item)
{
    xmlNode* element = GetLibrary(library);
    if (!element || !item)
        return;
    xmlAddChild(element, item);
    const ZevString id = ColladaSupport::GetAttribute(item, "id");
    if (!id.IsEmpty() && !library.ids.Find(id))
        library.ids.Insert(id, item);
}

xmlNode* ColladaFileWriter::FindInLibrary(const Library& library, const char* id)
{
    if (!library.element)
        return nullptr;
    const auto* entry = library.ids.Find(ZevString(id));
    return entry ? entry->value : nullptr;
}

void ColladaFileWriter::FreeUnplacedLibraries()
{
    Library* libraries[] = {&mAnimations, &mCameras,  &mControllers,  &mGeometries,    &mImages,
                            &mLights,     &mMaterials, &mEffects,      &mVisualScenes, &mAnimationClips};
    for (Library* library : libraries) {
        if (library->element && !library->element->parent)
            xmlFreeNode(library->element);
        library->element = nullptr;
        library->ids.Clear();
    }
}

bool ColladaFileWriter::Write(ZevDocument* document)
{
    if (!document) {
        mStatus->SetCode(1, "Invalid document handle");
        return false;
    }
    if (!ZevIsOf(document, ZevScene::ClassId)) {
        mStatus->SetCode(1, "Document not supported");
        return false;
    }
    ZevScene* scene = static_cast<ZevScene*>(document);
    mScene = scene;
    mTriangulate = !mIOSettings || mIOSettings->GetBoolProp("Export|AdvOptGrp|Collada|Triangulate", true);
    mSingleMatrix = !mIOSettings || mIOSettings->GetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix", true);
    // Unset (0) the scene's own rate, so sampled animation keeps the frames
    // it has; a rate the user gives rules.
    mFrameRate = mIOSettings ? mIOSettings->GetDoubleProp("Export|AdvOptGrp|Collada|FrameRate", 0.0) : 0.0;
    mSampleKeyTimes = mFrameRate == 0.0;
    if (mFrameRate == 0.0) {
        mFrameRate = ColladaSceneFrameRate(scene);
        if (!(mFrameRate > 0.0) || !std::isfinite(mFrameRate))
            mFrameRate = 30.0;
    } else if (!(mFrameRate > 0.0) || !std::isfinite(mFrameRate)) {
        ReportWarning(ZevString("Invalid frame rate: 30 is used"));
        mFrameRate = 30.0;
    }
    mSamplingPeriod.SetSeconds(1.0 / mFrameRate);

    // Each write starts from empty libraries, so one writer may save twice.
    FreeUnplacedLibraries();
    ClearPendingGeometries();

    mSuccess = PreprocessScene(*scene);
    if (!mSuccess)
        return false;
    xmlNode* root = xmlNewNode(nullptr, ZevXmlText("COLLADA"));
    if (!root) {
        mSuccess = false;
        return false;
    }
    ColladaSupport::SetAttribute(root, "xmlns", "http://www.collada.org/2005/11/COLLADASchema");
    ColladaSupport::SetAttribute(root, "version", "1.4.1");
    // Numbers are written by the toolkit's locale-free "%f"; the process
    // locale is never switched.
    xmlNode* asset = ExportAsset(root, scene->GetDocumentInfo());
    mSuccess = asset != nullptr;
    if (mSuccess) {
        TriangulateNodeMeshes(scene->GetRootNode());
        xmlNode* sceneElement = ExportVisualScene(scene);
        // A node whose attribute failed said so as an error; whether the
        // rest is saved does not hang on which node came last.
        mSuccess = sceneElement != nullptr;
        if (sceneElement && mVisualScenes.element && xmlFirstElementChild(mVisualScenes.element))
            xmlAddChild(root, sceneElement);
        else if (sceneElement)
            xmlFreeNode(sceneElement);
    }
    if (mSuccess)
        mSuccess = ExportAnimationTakes(scene);
    if (mSuccess)
        mSuccess = InsertLibraries(asset);
    bool saved = false;
    if (mSuccess) {
        mDocument = xmlNewDoc(ZevXmlText("1.0"));
        if (mDocument) {
            xmlDocSetRootElement(mDocument, root);
            root = nullptr;
            saved = mLateTexts.Changed().IsEmpty() &&
                    ZevSaveXmlDocument(mDocument, mFileName.Buffer(), &mLateTexts);
            const int error = saved ? 0 : errno;
            if (!saved && !mLateTexts.Changed().IsEmpty())
                ReportError(mLateTexts.Changed() + ": the file is not written");
            else if (!saved) {
                ReportError(ZevString("Could not save the file ") + mFileName);
                mStatus->SetCode(1, "%s", ZevCannotWriteText(mGivenFileName.Buffer(), error).c_str());
            }
        } else {
            mSuccess = false;
        }
    }
    mLateTexts.Clear();
    // The morph targets made for the document lived until its texts were written.
    ClearPendingGeometries();
    // Placed libraries go with the tree they are in; the others on their own.
    FreeUnplacedLibraries();
    if (mDocument) {
        xmlFreeDoc(mDocument);
        mDocument = nullptr;
    }
    if (root)
        xmlFreeNode(root);
    // The turn given to lights and cameras is taken off again, so the scene
    // is what it was and a second export writes the same file.
    for (int i = mTurnedNodes.GetCount() - 1; i >= 0; --i)
        ColladaRestoreTurnedNode(mTurnedNodes[i]);
    mTurnedNodes.Clear();
    if (saved) {
        // The document keeps every node and take; of the meshes it keeps
        // the normals, and no form for smoothing groups; the animation of
        // materials it does not write.
        ZevWrittenContent content;
        content.holds = "normals, not smoothing groups";
        content.writesNode = [](const ZevNode&) { return true; };
        content.holdsMotion = true;
        content.holdsDeformers = true;
        content.dropsSmoothingGroups = true;
        content.dropsMaterialAnimation = true;
        ZevNoteLeftOut(*this, *scene, content);
    }
    return saved;
}

xmlNode* ColladaFileWriter::ExportAsset(xmlNode* root, ZevDocumentInfo* info)
{
    xmlNode* asset = ColladaSupport::NewChild(root, "asset");
    if (!asset)
        return nullptr;
    // Each text of the document information under its own name.
    const auto addText = [this](xmlNode* parent, const char* name, const ZevString& text) {
        const ZevString what = ZevString("The ") + name;
        ColladaSupport::NewChild(parent, name, HoldableElementText(text.Buffer(), what.Buffer()).Buffer());
    };
    xmlNode* contributor = ColladaSupport::NewChild(asset, "contributor");
    if (info && contributor) {
        addText(contributor, "author", info->mAuthor);
        ColladaSupport::NewChild(contributor, "authoring_tool", "ZEV COLLADA exporter");
        addText(contributor, "comments", info->mComment);
    }
    const ZevString now = ColladaUtcTimeText(mClock ? mClock() : ColladaSystemClock());
    ColladaSupport::NewChild(asset, "created", now.Buffer());
    if (info)
        addText(asset, "keywords", info->mKeywords);
    ColladaSupport::NewChild(asset, "modified", now.Buffer());
    if (info) {
        addText(asset, "revision", info->mRevision);
        addText(asset, "subject", info->mSubject);
        addText(asset, "title", info->mTitle);
    }
    ZevGlobalSettings* settings = mScene->GetGlobalSettings();
    xmlNode* unit = ColladaSupport::NewChild(asset, "unit", "");
    const double scale = settings ? settings->GetSystemUnit().GetScaleFactor() : 1.0;
    ColladaSupport::SetAttribute(unit, "meter", ZevString(scale / 100.0).Buffer());
    ColladaSupport::SetAttribute(unit, "name", "centimeter");
    int sign = 1;
    const int up = settings ? settings->GetAxisSystem().GetUpVector(sign) : 2;
    const char* upText = up == 1 ? "X_UP" : up == 3 ? "Z_UP" : "Y_UP";
    if (up < 1 || up > 3)
        ReportWarning(ZevString("Invalid up-axis: default Y up is used"));
    if (sign < 0)
        ReportWarning(ZevString("Invalid direction for up-axis: exporter should convert scene."));
    if (settings && settings->GetAxisSystem().GetCoordSystem() == 1)
        ReportWarning(ZevString("Axis system is Left Handed: exporter should convert scene."));
    ColladaSupport::NewChild(asset, "up_axis", upText);
    return asset;
}

bool ColladaFileWriter::InsertLibraries(xmlNode* asset)
{
    Library* order[] = {&mImages,     &mMaterials,      &mEffects, &mGeometries, &mControllers,
                        &mAnimations, &mAnimationClips, &mLights,  &mCameras,    &mVisualScenes};
    xmlNode* previous = asset;
    for (Library* library : order) {
        // A library of no item is no element of the format: it stays out
        // (and goes with the others not placed).
        if (!library->element || !xmlFirstElementChild(library->element))
            continue;
        xmlAddNextSibling(previous, library->element);
        previous = library->element;
    }
    return true;
}

void ColladaFileWriter::PrepareNodesRecursive(ZevNode* node)
{
    if (!node)
        return;
    node->VisitSubtree([this](ZevNode* visited) {
        visited->SetPivotState(ZevNode::kSourcePivot, 0);
        visited->SetPivotState(ZevNode::kDestinationPivot, 0);
        // An inactive rotation turns by plain XYZ angles whatever its order
        // says; the bake would convert from that order (its pre- and
        // post-rotation it already leaves out), so it is taken off first.
        if (mSingleMatrix && !visited->GetRotationActive())
            visited->SetRotationOrder(ZevNode::kSourcePivot, 0);
        ZevNodeAttribute* attribute = visited->GetNodeAttribute();
        if (!attribute)
            return;
        // COLLADA's lights shine and its cameras look down -Z.
        ZevVector4 turn;
        if (ZevLight* light = visited->GetLight()) {
            const int type = light->LightType.Get();
            if (type != ZevLight::eSpot && type != ZevLight::eDirectional)
                return;
            turn[0] = 90.0;
        } else if (visited->GetCamera()) {
            turn[1] = 90.0;
        } else {
            return;
        }
        ColladaTurnedNode pending;
        pending.node = visited;
        pending.turn = turn;
        mTurnedNodes.Add(pending);
    });
}

bool ColladaFileWriter::PreprocessScene(ZevScene& scene)
{
    mScene = &scene;
    mNamesBefore = std::make_unique<ZevNamesBefore>(scene);
    ColladaRenamingStrategy renaming;
    renaming.EncodeScene(&scene);
    mEncodedNames.Clear();
    const ZevProperty& objects = scene.GetRootProperty();
    for (int i = 0; i < objects.GetSrcObjectCount(); ++i) {
        if (const ZevObject* object = objects.GetSrcObject(i))
            mEncodedNames.Insert(object, ZevString(object->GetName()));
    }
    // A node's kept id is an id as its name is: valid, and held by no other.
    mKeptNodeIds.Clear();
    if (ZevNode* root = scene.GetRootNode()) {
        root->VisitSubtree([&](ZevNode* node) {
            const ZevProperty kept = node->FindProperty("COLLADA_ID");
            if (node == root || !kept.IsValid() || kept.Get<ZevString>().IsEmpty() ||
                kept.Get<ZevString>() == node->GetName())
                return;
            ZevObjectName id(kept.Get<ZevString>().Buffer());
            renaming.EncodeString(id, false);
            mKeptNodeIds.Insert(node, ZevString(id.GetCurrentName()));
        });
    }
    mTurnedNodes.Clear();
    PrepareNodesRecursive(scene.GetRootNode());
    if (mSingleMatrix && scene.GetRootNode())
        scene.GetRootNode()->ResetPivotSetAndConvertAnimation(mFrameRate, false, false, false);
    // Turned after the bake, in the pivot set the matrices are evaluated
    // with, the written matrices carry the turn and taking it off again
    // needs no second bake.
    const int turnedSet = mSingleMatrix ? ZevNode::kDestinationPivot : ZevNode::kSourcePivot;
    for (int i = 0; i < mTurnedNodes.GetCount(); ++i)
        mTurnedNodes[i] = ColladaTurnNode(mTurnedNodes[i].node, mTurnedNodes[i].turn, turnedSet);
    ZevMaterialConverter converter(mManager);
    converter.AssignTexturesToLayerElements(&scene);

    mAnimStack = nullptr;
    const ZevString current = scene.ActiveAnimStackName.Get();
    const int stackCount = scene.GetSrcObjectCount<ZevAnimStack>();
    for (int i = 0; i < stackCount && !mAnimStack; ++i) {
        ZevAnimStack* stack = scene.GetSrcObject<ZevAnimStack>(i);
        if (stack && current == stack->GetName())
            mAnimStack = stack;
    }
    if (!mAnimStack && stackCount > 0)
        mAnimStack = scene.GetSrcObject<ZevAnimStack>(0);
    if (!mAnimStack) {
        mAnimStack = ZevAnimStack::Create(&scene, "dummy");
        ZevAnimLayer* layer = ZevAnimLayer::Create(&scene, "dummyL");
        if (mAnimStack && layer)
            mAnimStack->ConnectMember(layer);
    }
    mAnimLayer = FirstLayerOf(mAnimStack);
    mExportLayer = mAnimLayer;
    CollectAnimationTakes(scene);

    if (ZevString(scene.GetName()).IsEmpty()) {
        ZevString name("dummy");
        if (ZevDocumentInfo* info = scene.GetDocumentInfo()) {
            const ZevString path = info->DocumentUrl.Get();
            if (!path.IsEmpty())
                name = ZevPathUtils::GetFileName(path.Buffer(), false);
        }
        scene.SetName(name.Buffer());
    }
    // The scene's name keeps what it is; its id is made as its objects' are.
    ZevObjectName sceneId(scene.GetName());
    renaming.EncodeString(sceneId, false);
    mVisualSceneId = sceneId.GetCurrentName();
    return true;
}

bool ColladaFileWriter::PostprocessScene(ZevScene& scene)
{
    ZevMaterialConverter converter(mManager);
    converter.ConnectTexturesToMaterials(&scene);
    return false;
}
