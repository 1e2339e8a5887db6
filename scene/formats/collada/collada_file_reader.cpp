// The reader's lifecycle, the order of work and the indexes the element
// readers share.

#include "scene/formats/collada/collada_file_reader.h"

#include "scene/formats/collada/collada_renaming_strategy.h"
#include "scene/formats/collada/collada_xml_tree.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_file.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_xml_text.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"
#include "scene/processing/zev_user_notification.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstring>

namespace {

// The parser never reaches the network, loads no DTD, expands no entity
// and prints nothing; text nodes may be large (big meshes). Short texts
// (most attribute values, the layout between elements) are kept inside
// their nodes: the tree is read, never edited in place, and a block less
// per text is a good part of a many-mesh document's allocations.
constexpr int kColladaParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE |
                                     XML_PARSE_BIG_LINES | XML_PARSE_COMPACT;

const char* const kUnableToParse = "Unable to parse xml/dae file";

// Byte comparison of the first four bytes, terminator included.
int ColladaCompareVersion(const ZevString& version, const char* reference)
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(version.Buffer());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(reference);
    // A longer version sorts above its own beginning: "1.4.1" against "1.4" matches three bytes,
    // then '.' beats the terminator and gives 1, while "1.4" itself gives 0. The terminator check
    // ends the loop before it reads past a shorter text.
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (!a[i])
            break;
    }
    return 0;
}

// What the index of sources and animations and the node budget need, from
// one walk of the document instead of one per question: the descendants of
// the first library of animations, of geometries and of controllers, by
// name and library, in document order; and the count of "node" and
// "instance_node" elements, which bounds the nodes library nodes may build.
struct ColladaIndexWalk {
    ZevArray<xmlNode*> animations;
    // Index 0, 1 and 2 stand for animations, geometries and controllers, as in the libraries array
    // of ColladaWalkForIndex.
    ZevArray<xmlNode*> sources[3];
    ZevArray<xmlNode*> inputs[3];
    long long nodeElements = 0;
};

// Walks the tree in document order and keeps in library which of the three subtrees it is in, -1
// for none. That value changes only at children of the root, so everything below a library element
// inherits it. The node count comes before the library test, because nodes in visual scenes lie
// outside these libraries.
void ColladaWalkForIndex(const xmlNode* root, ColladaIndexWalk& walk)
{
    const xmlNode* const libraries[3] = {ColladaSupport::FindChildElement(root, "library_animations"),
                                         ColladaSupport::FindChildElement(root, "library_geometries"),
                                         ColladaSupport::FindChildElement(root, "library_controllers")};
    int library = -1;
    for (const xmlNode* node = root; node; node = ColladaSupport::NextInTree(node, root)) {
        if (node->parent == root && node != root) {
            // A child of the root starts the next subtree: one library's, or none.
            library = -1;
            for (int i = 0; i < 3; ++i) {
                if (libraries[i] && node == libraries[i])
                    library = i;
            }
        }
        if (node->type == XML_ELEMENT_NODE &&
            (ColladaSupport::IsNamed(node, "node") || ColladaSupport::IsNamed(node, "instance_node")))
            ++walk.nodeElements;
        // The library element itself is none of its own descendants.
        if (library < 0 || node == libraries[library] || !node->name)
            continue;
        xmlNode* held = const_cast<xmlNode*>(node);
        if (library == 0 && ColladaSupport::IsNamed(node, "animation"))
            walk.animations.Add(held);
        else if (ColladaSupport::IsNamed(node, "source"))
            walk.sources[library].Add(held);
        else if (ColladaSupport::IsNamed(node, "input"))
            walk.inputs[library].Add(held);
    }
}

} // namespace

// Each pair names a library element and the item element it holds. BuildElementRegistry registers
// all nine kinds, and GetLibraryObject uses the pair to check that an id belongs to the kind asked
// for.
const ColladaLibrary ColladaFileReader::kEffects = {"library_effects", "effect"};
const ColladaLibrary ColladaFileReader::kMaterials = {"library_materials", "material"};
const ColladaLibrary ColladaFileReader::kImages = {"library_images", "image"};
const ColladaLibrary ColladaFileReader::kGeometries = {"library_geometries", "geometry"};
const ColladaLibrary ColladaFileReader::kControllers = {"library_controllers", "controller"};
const ColladaLibrary ColladaFileReader::kLights = {"library_lights", "light"};
const ColladaLibrary ColladaFileReader::kCameras = {"library_cameras", "camera"};
const ColladaLibrary ColladaFileReader::kNodes = {"library_nodes", "node"};
const ColladaLibrary ColladaFileReader::kAnimations = {"library_animations", "animation"};

ColladaFileReader::ColladaFileReader(ZevManager& manager, int id, ZevStatus& status)
    : ZevFileReader(manager, id, status), mFile(new ZevFile())
{
    mAnimationSampler.SetSourceReadAhead(&mReadAhead);
}

ColladaFileReader::~ColladaFileReader()
{
    if (mFile->IsOpen())
        mFile->Close();
    ResetDocumentState();
    // ResetDocumentState leaves the settings alone, as FileOpen and FileClose manage them
    // separately, so they are destroyed here.
    if (mSettings)
        mSettings->Destroy();
    delete mFile;
}

ZevFileReader* ColladaFileReader::Create(const ZevReaderCreation& creation)
{
    return new ColladaFileReader(creation.manager, creation.id, creation.status);
}

void ColladaFileReader::GetVersion(int& major, int& minor, int& revision)
{
    major = 1;
    minor = 4;
    revision = 1;
}

// Frees what belongs to one document and puts counters and flags back to their starting values.
// FileOpen calls it before parsing, and so does the destructor. Read frees just the tree, so the
// indexes stay until here. A new member that holds something of the document has to be cleared
// here too, or the next document would meet it.
void ColladaFileReader::ResetDocumentState()
{
    // Nothing parsed ahead outlives its document.
    mReadAhead.Reset();
    // The sampler must let go of its element before the tree holding it is freed.
    mAnimationSampler.SetElement(nullptr);
    ColladaFreeXmlDocument(mDocument);
    mDocument = nullptr;
    mRoot = nullptr;
    for (ZevTakeInfo* info : mTakeInfos)
        delete info;
    mTakeInfos.Clear();
    for (auto& entry : mRegistry)
        delete entry.second;
    mRegistry.clear();
    for (auto& entry : mAnimationTargets)
        delete entry.value;
    mAnimationTargets.Clear();
    mAnimatedElements.Clear();
    mSources.Clear();
    mSourceInputs.clear();
    mSourceInputsKnown = false;
    for (ColladaClipEntry* clip : mClips)
        delete clip;
    mClips.Clear();
    mSkins.Clear();
    mNodes.Clear();
    mSidNodes.Clear();
    mLookAts.Clear();
    mControllersInProgress.Clear();
    mLibraryNodesInProgress.Clear();
    mReadTargets.Clear();
    mUnfitTargets.Clear();
    mTargetAliases.Clear();
    mBakedNodes.Clear();
    mUnknownElements.Clear();
    mElementsById.Clear();
    mElementsByIdMade = false;
    mNodeDepth = 0;
    mNodesBuilt = 0;
    mNodeBudget = kMinimumNodeBudget;
    mNodeBudgetSpent = false;
    // Information never handed to a scene is the reader's to destroy.
    if (mDocumentInfo)
        mDocumentInfo->Destroy();
    mDocumentInfo = nullptr;
    mDefaultLayer = nullptr;
}

// Parses the whole document up front, by file name and not through mFile, which serves to test
// that the file opens and to answer IsFileOpen. Settings and take information are ready after this
// call, so GetAxisInfo and GetTakeInfo can answer before Read; the scene itself is built in Read.
bool ColladaFileReader::FileOpen(const char* fileName)
{
    if (mFile->IsOpen())
        FileClose();
    if (!fileName || !mFile->Open(fileName, ZevFile::eRead)) {
        mStatus->SetCode(1, "File not opened");
        return false;
    }
    mFileName = fileName;
    ResetDocumentState();
    mDocument = ColladaReadXmlFile(fileName, kColladaParseOptions);
    if (!mDocument) {
        mStatus->SetCode(1, "%s", kUnableToParse);
        ReportError(ZevString(kUnableToParse) + "\n");
        return false;
    }
    mRoot = xmlDocGetRootElement(mDocument);
    if (mSettings)
        mSettings->Destroy();
    mSettings = ZevGlobalSettings::Create(mManager, "");
    if (xmlNode* asset = ColladaSupport::FindChildElement(mRoot, "asset")) {
        mDocumentInfo = ZevDocumentInfo::Create(mManager, "");
        ReadAsset(asset, mSettings, mDocumentInfo);
    }
    if (xmlNode* clips = ColladaSupport::FindChildElement(mRoot, "library_animation_clips")) {
        for (xmlNode* clip = ColladaSupport::FindChildElement(clips, "animation_clip"); clip;
             clip = ColladaSupport::FindChildElement(clips, "animation_clip", clip)) {
            mUnknownElements.Note(clip);
            auto* entry = new ColladaClipEntry;
            entry->id = ColladaSupport::GetAttribute(clip, "id");
            if (entry->id.IsEmpty())
                entry->id = ColladaSupport::GetAttribute(clip, "name");
            for (xmlNode* instance = ColladaSupport::FindChildElement(clip, "instance_animation"); instance;
                 instance = ColladaSupport::FindChildElement(clip, "instance_animation", instance)) {
                ZevString documentPart;
                const ZevString url = ColladaSupport::GetAttribute(instance, "url");
                // Another document's animation keeps its url: no id here is one.
                entry->animations.Insert(
                    NamesOtherDocument(url) ? url : ColladaSupport::GetUrlReference(instance, documentPart), true);
            }
            auto* info = new ZevTakeInfo;
            info->mName = entry->id;
            // Both arrays grow together, so a clip and its take information share one index;
            // NameUnnamedClips relies on that.
            mClips.Add(entry);
            mTakeInfos.Add(info);
        }
        NameUnnamedClips();
    }
    return mStatus->GetCode() == 0;
}

// Gives clips with neither id nor name the next free "clip" number, in the clip and its take
// information alike. Where only the second of three clips has a name, "clip1", the first clip
// tries clip1, finds it taken and becomes clip2; the third becomes clip3, since number runs on
// from clip to clip.
void ColladaFileReader::NameUnnamedClips()
{
    // Every clip's own text is taken first, so that no generated name
    // takes one a later clip carries.
    ColladaNameSet used;
    for (ColladaClipEntry* clip : mClips)
        used.Insert(clip->id, true);
    int number = 0;
    for (int i = 0; i < mClips.GetCount(); ++i) {
        if (!mClips[i]->id.IsEmpty())
            continue;
        ZevString name;
        do
            name = ZevString("clip") + ++number;
        while (used.Find(name));
        used.Insert(name, true);
        mClips[i]->id = name;
        mTakeInfos[i]->mName = name;
    }
}

// Closes the file and drops the settings, so GetAxisInfo returns false afterwards. The parsed tree
// and the take information are not touched; ResetDocumentState frees them.
bool ColladaFileReader::FileClose()
{
    if (!mFile->IsOpen()) {
        mStatus->SetCode(1, "File not opened");
        return false;
    }
    mFile->Close();
    mFileName.Clear();
    if (mSettings)
        mSettings->Destroy();
    mSettings = nullptr;
    return true;
}

bool ColladaFileReader::IsFileOpen() { return mFile->IsOpen(); }

bool ColladaFileReader::GetReadOptions(bool /*parseFileAsNeeded*/) { return true; }

bool ColladaFileReader::GetAxisInfo(ZevAxisSystem* axisSystem, ZevSystemUnit* systemUnit)
{
    if (!mSettings)
        return false;
    if (axisSystem)
        *axisSystem = mSettings->GetAxisSystem();
    if (systemUnit)
        *systemUnit = mSettings->GetSystemUnit();
    return true;
}

ZevArray<ZevTakeInfo*>* ColladaFileReader::GetTakeInfo() { return &mTakeInfos; }

// Builds the scene from the tree FileOpen parsed. The class check has to come before the
// static_cast below. Once the import has run, the tree is freed whatever the result, so a second
// Read finds mDocument null and fails until FileOpen parses again.
bool ColladaFileReader::Read(ZevDocument* document)
{
    if (!document) {
        mStatus->SetCode(1, "Invalid document handle");
        return false;
    }
    if (!document->GetClassId().Is(ZevScene::ClassId)) {
        mStatus->SetCode(1, "Document not supported");
        return false;
    }
    if (!mDocument) {
        mStatus->SetCode(1, "%s", kUnableToParse);
        ReportError(ZevString(kUnableToParse) + "\n");
        return false;
    }
    // The number parsers are locale-free: the process locale stays as it is.
    if (!ImportDocument(static_cast<ZevScene*>(document), mRoot)) {
        if (mStatus->GetCode() == 0)
            mStatus->SetCode(1, "%s", kUnableToParse);
        ReportError(ZevString(kUnableToParse) + "\n");
    }
    mReadAhead.Reset();
    mAnimationSampler.SetElement(nullptr);
    ColladaFreeXmlDocument(mDocument);
    mDocument = nullptr;
    mRoot = nullptr;
    return mStatus->GetCode() == 0;
}

// The order of steps matters: IndexSourcesAndAnimations sets the node budget and
// BuildElementRegistry fills the ids, both of which CheckNodeExpansion needs, and that check must
// pass before ReadScene runs. The result is false for a root that is not COLLADA and whenever the
// status holds a code at the end.
bool ColladaFileReader::ImportDocument(ZevScene* scene, xmlNode* root)
{
    mScene = scene;
    if (!mDefaultLayer) {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, "Take 001");
        mDefaultLayer = ZevAnimLayer::Create(scene, "Layer0");
        if (stack && mDefaultLayer)
            stack->ConnectMember(mDefaultLayer);
    }
    if (!root || std::strcmp(ZevPlainText(root->name), "COLLADA") != 0)
        return false;
    CheckVersion(ColladaSupport::GetAttribute(root, "version"));
    ZevGlobalSettings* global = scene->GetGlobalSettings();
    if (global) {
        global->SetAmbientColor(ZevColor(0, 0, 0, 1));
        // The settings are gone when FileClose came between FileOpen and Read; the scene's unit
        // and axes are then not set here.
        if (mSettings) {
            global->SetSystemUnit(mSettings->GetSystemUnit());
            global->SetAxisSystem(mSettings->GetAxisSystem());
        }
    }
    if (mDocumentInfo) {
        scene->SetDocumentInfo(mDocumentInfo);
        // The scene has the information now; a pointer left here would let ResetDocumentState
        // destroy it.
        mDocumentInfo = nullptr;
    }
    IndexSourcesAndAnimations();
    BuildElementRegistry();
    AliasAttributeTargets();
    // Without a scene read, what it would have held is said once, there.
    if (CheckNodeExpansion(root) && ReadScene(root)) {
        ReportUnreadAnimations();
        ReportUnreadClips();
    }
    mUnknownElements.Say(*this);
    ChooseActiveStack(scene);
    ColladaRenamingStrategy strategy;
    strategy.DecodeScene(scene);
    return mStatus->GetCode() == 0;
}

void ColladaFileReader::ChooseActiveStack(ZevScene* scene)
{
    // Writers write the active stack (or the first): that is the default
    // one only when it holds animation, else the first clip's that does.
    if (!scene->ActiveAnimStackName.Get().IsEmpty())
        return;
    if (mDefaultLayer && mDefaultLayer->GetMemberCount() > 0)
        return;
    for (ColladaClipEntry* clip : mClips) {
        if (clip->layer && clip->layer->GetMemberCount() > 0) {
            scene->ActiveAnimStackName.Set(clip->id);
            return;
        }
    }
}

// Warns but does not reject: the result is true for every version. "1.3.1" sorts below "1.4" and
// is called old, "1.4.1" lies between the two bounds and passes silently, and "1.5.0" sorts above
// "1.5" and is called newer.
bool ColladaFileReader::CheckVersion(const ZevString& version)
{
    if (ColladaCompareVersion(version, "1.4") < 0) {
        ReportWarning(ZevString("Old Collada format (") + version + "). " +
                      "This format is weakly supported and could cause read errors. " +
                      "There is strong support for Collada format 1.4.*.");
    } else if (ColladaCompareVersion(version, "1.5") >= 0) {
        ReportWarning(ZevString("Collada format (") + version + ") " +
                      " newer than supported format 1.4.*. Might be weakly supported.");
    }
    return true;
}

namespace {

// The bytes of the array texts of the first count sources, counted no
// further than limit.
size_t ColladaArrayTextBytes(const ZevArray<xmlNode*>& sources, int count, size_t limit)
{
    size_t bytes = 0;
    for (int i = 0; i < count && bytes < limit; ++i) {
        for (const xmlNode* array = sources[i]->children; array; array = array->next) {
            if (array->type != XML_ELEMENT_NODE)
                continue;
            // The room left shrinks with each text: with limit 100, a text of 70 bytes leaves 30,
            // so a next one of 50 adds 30 and the count ends at exactly 100. Both loop conditions
            // keep bytes below limit here, so limit - bytes cannot wrap.
            for (const xmlNode* text = array->children; text && bytes < limit; text = text->next) {
                if ((text->type == XML_TEXT_NODE || text->type == XML_CDATA_SECTION_NODE) && text->content)
                    bytes += strnlen(reinterpret_cast<const char*>(text->content), limit - bytes);
            }
        }
    }
    return bytes;
}

} // namespace

// Builds the shared lookups from one walk: sources by id, how many inputs name each source, and
// animations by channel target. It adds to these containers without emptying them, so
// ResetDocumentState must have run before.
void ColladaFileReader::IndexSourcesAndAnimations()
{
    ColladaIndexWalk walk;
    if (mRoot)
        ColladaWalkForIndex(mRoot, walk);
    // The budget grows with the document's own node elements but does not fall below the minimum,
    // so a small document may still instance its nodes up to that.
    mNodeBudget = std::max<long long>(kMinimumNodeBudget, kNodesPerElement * walk.nodeElements);
    const ZevArray<xmlNode*>& animations = walk.animations;
    // The animations' sources first, then the geometries', then the controllers'.
    ZevArray<xmlNode*>& sources = walk.sources[0];
    ZevArray<xmlNode*>& inputs = walk.inputs[0];
    // Taken before the other libraries' sources join the same array: it marks the leading part
    // that belongs to animations, the part ColladaArrayTextBytes measures below.
    const int animationSources = sources.GetCount();
    for (int i = 1; i < 3; ++i) {
        for (xmlNode* source : walk.sources[i])
            sources.Add(source);
        for (xmlNode* input : walk.inputs[i])
            inputs.Add(input);
    }
    for (xmlNode* source : sources) {
        const ZevString id = ColladaSupport::GetAttribute(source, "id");
        if (id.IsEmpty())
            continue;
        // The assignment makes the last source with a given id win, whether the id was new or
        // already there, so a controller's source replaces a geometry's of the same id.
        auto inserted = mSources.Insert(id, source);
        inserted.node->value = source;
    }
    // The ids the inputs name (after the first "#", as the reader finds
    // them), counted.
    mSourceInputsKnown = true;
    for (xmlNode* input : inputs) {
        const char* text = nullptr;
        // A value that cannot be read in place leaves the counts incomplete, and the flag says so.
        // The views made below point into the tree's own text, which has to stay alive while they
        // are used.
        if (!ColladaSupport::AttributeInPlace(input, "source", text)) {
            mSourceInputsKnown = false;
            break;
        }
        const char* hash = text ? std::strchr(text, '#') : nullptr;
        ++mSourceInputs[hash ? std::string_view(hash + 1) : std::string_view()];
    }
    for (xmlNode* animation : animations) {
        mUnknownElements.Note(animation);
        for (xmlNode* sampler = ColladaSupport::FindChildElement(animation, "sampler"); sampler;
             sampler = ColladaSupport::FindChildElement(animation, "sampler", sampler))
            mUnknownElements.Note(sampler);
        for (xmlNode* channel = ColladaSupport::FindChildElement(animation, "channel"); channel;
             channel = ColladaSupport::FindChildElement(animation, "channel", channel)) {
            const ZevString target = ColladaSupport::GetTargetReference(channel);
            const int slash = target.Find('/');
            // For the target "Cube/translate.X" the animated element is "Cube", while the whole
            // text is the key in mAnimationTargets. A target without a slash serves as both.
            mAnimatedElements.Insert(slash < 0 ? target : target.Left(static_cast<size_t>(slash)), true);
            auto inserted = mAnimationTargets.Insert(target, nullptr);
            if (!inserted.node->value)
                inserted.node->value = new ZevArray<xmlNode*>;
            inserted.node->value->Add(animation);
        }
    }
    // The texts stay in place while anything may read them: index lists
    // give up theirs once read, a mesh's real arrays once it is read.
    if (mReadAheadOn) {
        // The threshold is the larger of a fixed floor and an amount per animation, so a document
        // with many animations needs more text before Prepare is called. With a floor of 1000, 20
        // per animation and 100 animations, wanted is 2000.
        const size_t perAnimation = mReadAheadMinimumPerAnimation * static_cast<size_t>(animations.GetCount());
        const size_t wanted = perAnimation > mReadAheadMinimum ? perAnimation : mReadAheadMinimum;
        if (ColladaArrayTextBytes(sources, animationSources, wanted) >= wanted)
            mReadAhead.Prepare(animations, mSources);
    }
}

// Registers the items under parent, and items of the same name nested in them, by id. A repeated
// id, in this library or another, keeps its entry but takes the later element and forgets any
// object held for the earlier one. Items nested deeper than kMaximumNesting are left out, which
// bounds the recursion.
void ColladaFileReader::RegisterItems(xmlNode* parent, const char* item, int depth)
{
    if (depth > kMaximumNesting)
        return;
    for (xmlNode* element = ColladaSupport::FindChildElement(parent, item); element;
         element = ColladaSupport::FindChildElement(parent, item, element)) {
        ColladaLibraryEntry*& entry =
            mRegistry.try_emplace(ColladaSupport::GetAttribute(element, "id"), nullptr).first->second;
        if (!entry)
            entry = new ColladaLibraryEntry;
        entry->element = element;
        entry->object = nullptr;
        entry->objects.Clear();
        RegisterItems(element, item, depth + 1);
    }
}

void ColladaFileReader::BuildElementRegistry()
{
    // The libraries share one map, so when two kinds use the same id, the later in this list wins;
    // GetLibraryObject then reports an error when asked for the earlier kind.
    for (const ColladaLibrary* library :
         {&kEffects, &kMaterials, &kImages, &kGeometries, &kControllers, &kLights, &kCameras, &kNodes, &kAnimations})
        RegisterItems(ColladaSupport::FindChildElement(mRoot, library->library), library->item, 0);
}

bool ColladaFileReader::IsAnimated(const ZevString& id) const { return mAnimatedElements.Find(id) != nullptr; }

ColladaLibraryEntry* ColladaFileReader::FindEntry(const ZevString& id) const
{
    const auto found = mRegistry.find(id);
    return found != mRegistry.end() ? found->second : nullptr;
}

// Returns the object for an id, building it through CreateLibraryObject when the entry holds none.
// Library nodes are not kept in the entry: each call builds a new one, and the id stays in
// mLibraryNodesInProgress during the build so that a cycle is noticed. For the other kinds a null
// result is not remembered as a failure, so the next call tries again.
ZevObject* ColladaFileReader::GetLibraryObject(const ColladaLibrary& library, const ZevString& id)
{
    ColladaLibraryEntry* entry = FindEntry(id);
    if (!entry) {
        ReportError(ZevString("No <") + library.item + "> element with ID \"" + id + "\" exists.");
        return nullptr;
    }
    // An id of another kind of element builds nothing of this kind.
    if (!ColladaSupport::IsNamed(entry->element, library.item)) {
        ReportError(ZevString("The element with ID \"") + id + "\" is <" + ZevPlainText(entry->element->name) +
                    ">, not <" + library.item + ">.");
        return nullptr;
    }
    if (entry->object)
        return entry->object;
    const bool libraryNode = std::strcmp(library.library, kNodes.library) == 0;
    if (libraryNode) {
        // A library node that instances itself would never end.
        if (mLibraryNodesInProgress.Find(id)) {
            ReportError(ZevString("The <node> element with ID \"") + id + "\" instances itself; it is skipped.");
            return nullptr;
        }
        mLibraryNodesInProgress.Insert(id, true);
    }
    ZevObject* object = CreateLibraryObject(library, entry->element);
    if (libraryNode)
        mLibraryNodesInProgress.RemoveKey(id);
    else
        entry->object = object;
    return object;
}

// Geometries, controllers and animations have no case here and give null.
ZevObject* ColladaFileReader::CreateLibraryObject(const ColladaLibrary& library, xmlNode* element)
{
    const ZevString name(library.library);
    if (name == kEffects.library)
        return static_cast<ZevObject*>(ReadEffect(element));
    if (name == kMaterials.library)
        return static_cast<ZevObject*>(ReadMaterial(element));
    if (name == kImages.library)
        return static_cast<ZevObject*>(ReadImage(element));
    if (name == kLights.library)
        return static_cast<ZevObject*>(ReadLight(element));
    if (name == kCameras.library)
        return static_cast<ZevObject*>(ReadCamera(element));
    if (name == kNodes.library)
        return static_cast<ZevObject*>(ReadNode(element));
    return nullptr;
}

void ColladaFileReader::ReportError(const ZevString& text) { ColladaSupport::ReportError(mManager, text); }

void ColladaFileReader::ReportWarning(const ZevString& text) { ColladaSupport::ReportWarning(mManager, text); }

// Asked before a node is built; false means the node is skipped. The depth and kMaximumNodes
// limits give a warning and leave the status alone, while an exhausted budget sets an error.
// mNodesBuilt counts the nodes let in; mNodeDepth is read but not changed here, so it has to be
// kept up to date elsewhere.
bool ColladaFileReader::EnterNode(xmlNode* element)
{
    if (mNodeDepth >= kMaximumNesting || mNodesBuilt >= kMaximumNodes) {
        // The bounds are the reader's, not the format's: the document may be sound.
        ReportWarning(ZevString("The <node> element with ID \"") + ColladaSupport::GetAttribute(element, "id") +
                      "\" is nested too deep or past the node limit; it is skipped.");
        return false;
    }
    // Only library nodes instanced again and again get here (the count
    // before reading lets no such document through): every other node is
    // one element of the document.
    if (mNodesBuilt >= mNodeBudget) {
        RefuseNodeExpansion();
        return false;
    }
    ++mNodesBuilt;
    return true;
}

void ColladaFileReader::RefuseNodeExpansion()
{
    // EnterNode can get here for one node after another; the error is reported once.
    if (mNodeBudgetSpent)
        return;
    mNodeBudgetSpent = true;
    const ZevString text = ZevString("The document's library nodes expand to more than ") +
                           static_cast<int>(std::min<long long>(mNodeBudget, kMaximumNodes)) +
                           " nodes; the document is refused.";
    mStatus->SetCode(1, "%s", text.Buffer());
    ReportError(text);
}

// Counts the nodes that reading element would build: itself, its nested nodes and what each
// instance_node brings in. counts remembers the total of each instanced node, so later instances
// reuse it and chains of repeated instances stay cheap. If B holds one child node and A instances
// B twice, B gives 2 and A gives 1 + 2 + 2 = 5.
long long ColladaFileReader::CountNodesBuilt(const xmlNode* element, ExpansionCounts& counts, int depth)
{
    if (depth > kMaximumNesting)
        return 0;
    long long total = 1;
    for (const xmlNode* child = element->children; child && total <= mNodeBudget; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (ColladaSupport::IsNamed(child, "node")) {
            total += CountNodesBuilt(child, counts, depth + 1);
            continue;
        }
        if (!ColladaSupport::IsNamed(child, "instance_node"))
            continue;
        ZevString documentPart;
        const ColladaLibraryEntry* entry = FindEntry(ColladaSupport::GetUrlReference(child, documentPart));
        // An instance adds nothing when its url names another document, an unknown id or an
        // element that is not a node.
        if (!documentPart.IsEmpty() || !entry || !ColladaSupport::IsNamed(entry->element, "node"))
            continue;
        auto* known = counts.Find(entry->element);
        if (!known) {
            // A library node within its own instances counts nothing there:
            // the reader skips it.
            counts.Insert(entry->element, 0);
            const long long built = CountNodesBuilt(entry->element, counts, depth + 1);
            // The recursion may have inserted more entries, so the zero put in above is looked up
            // afresh before the total replaces it.
            known = counts.Find(entry->element);
            known->value = built;
        }
        total += known->value;
    }
    // One above the budget is enough to show that it is exceeded. With this cap and the loop
    // stopping past the budget, total stays within twice the budget plus one, so chains of
    // doubling instances cannot overflow it.
    return std::min(total, mNodeBudget + 1);
}

// Refuses an oversized document before ReadScene builds nodes. The top nodes of all visual scenes
// go into one total, and they share counts, so a library node counted for one instance is not
// walked again for another. A total equal to the budget passes; one more does not. The registry
// must be filled, because CountNodesBuilt resolves instances through FindEntry.
bool ColladaFileReader::CheckNodeExpansion(const xmlNode* root)
{
    ExpansionCounts counts;
    long long total = 0;
    for (const xmlNode* library = root->children; library; library = library->next) {
        if (library->type != XML_ELEMENT_NODE || !ColladaSupport::IsNamed(library, "library_visual_scenes"))
            continue;
        for (const xmlNode* scene = library->children; scene; scene = scene->next) {
            if (scene->type != XML_ELEMENT_NODE || !ColladaSupport::IsNamed(scene, "visual_scene"))
                continue;
            for (const xmlNode* node = scene->children; node; node = node->next) {
                if (node->type == XML_ELEMENT_NODE && ColladaSupport::IsNamed(node, "node"))
                    total += CountNodesBuilt(node, counts, 0);
                if (total > mNodeBudget) {
                    RefuseNodeExpansion();
                    return false;
                }
            }
        }
    }
    return true;
}
