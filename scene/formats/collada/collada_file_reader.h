#pragma once

// The COLLADA 1.4 reader plug-in ("dae"). FileOpen parses the whole
// document and keeps it; Read builds the scene from it and frees it. Each
// FileOpen starts with empty indexes, so one reader may read several
// documents in turn. The element readers live in the collada_reader_*
// files, one per part of the document.

#include "scene/formats/collada/collada_id_hash.h"
#include "scene/formats/collada/collada_list_losses.h"
#include "scene/formats/collada/collada_param_stack.h"
#include "scene/formats/collada/collada_sampler_data.h"
#include "scene/formats/collada/collada_source_read_ahead.h"
#include "scene/formats/collada/collada_unknown_elements.h"
#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_array.h"
#include "scene/core/zev_map.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_string_list.h"
#include "scene/io/zev_file_reader.h"

#include <libxml/tree.h>

#include <string_view>
#include <unordered_map>

class ZevAffineMatrix;
class ZevAnimLayer;
class ZevCamera;
class ZevCluster;
class ZevDisplayLayer;
class ZevFileTexture;
class ZevGeometry;
class ZevGlobalSettings;
class ZevLight;
class ZevMesh;
class ZevProperty;
class ZevSurfaceMaterial;
struct ZevReaderCreation;

// A library element of the document and what was built from it.
struct ColladaLibraryEntry {
    xmlNode* element = nullptr;
    ZevObject* object = nullptr;
    // Extra objects of the element: a geometry's mesh first, then lines.
    ZevArray<ZevObject*> objects;
};

// One "animation_clip": the animations it holds and its layer. The id is
// the clip's "id", else its "name", else a generated name unique among the
// clips: it names the clip's take and stack.
struct ColladaClipEntry {
    ZevString id;
    ColladaNameSet animations;
    ZevAnimLayer* layer = nullptr;
};

// A library element name and the name of its items.
struct ColladaLibrary {
    const char* library;
    const char* item;
};

class ColladaFileReader : public ZevFileReader {
public:
    static const ColladaLibrary kEffects, kMaterials, kImages, kGeometries, kControllers, kLights, kCameras, kNodes,
        kAnimations;
    // Deep nesting and huge node counts are refused element by element.
    static constexpr int kMaximumNesting = 64;
    static constexpr int kMaximumNodes = 1000000;
    // Library nodes instanced within library nodes may build at most this
    // many nodes per node or instance_node element of the document (and
    // never fewer than the minimum): the file bounds its expansion.
    static constexpr int kNodesPerElement = 32;
    static constexpr int kMinimumNodeBudget = 4096;

    ColladaFileReader(ZevManager& manager, int id, ZevStatus& status);
    ~ColladaFileReader() override;
    static ZevFileReader* Create(const ZevReaderCreation& creation);

    using ZevFileReader::FileOpen;
    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    bool Read(ZevDocument* document) override;
    bool GetAxisInfo(ZevAxisSystem* axisSystem, ZevSystemUnit* systemUnit) override;
    ZevArray<ZevTakeInfo*>* GetTakeInfo() override;

    // ---- shared by the element readers
    void ReportError(const ZevString& text);
    void ReportWarning(const ZevString& text);
    ZevObject* GetLibraryObject(const ColladaLibrary& library, const ZevString& id);
    ZevObject* CreateLibraryObject(const ColladaLibrary& library, xmlNode* element);
    ZevAnimLayer* GetAnimLayerFor(const ZevString& animationId);

    // ---- document, asset and scene
    bool ImportDocument(ZevScene* scene, xmlNode* root);
    bool CheckVersion(const ZevString& version);
    // Also sets the node budget: both come from one walk of the document.
    void IndexSourcesAndAnimations();
    void BuildElementRegistry();
    bool ReadAsset(xmlNode* asset, ZevGlobalSettings* settings, ZevDocumentInfo* info);
    bool ReadScene(xmlNode* root);
    bool ReadVisualScene(xmlNode* visualScene, ZevScene* scene);
    bool ReadVisualSceneMax3d(xmlNode* technique, ZevScene* scene);
    bool ReadVisualSceneFcollada(xmlNode* technique, ZevScene* scene);
    bool ReadVisualSceneMaya(xmlNode* technique);
    ZevNode* ReadNode(xmlNode* element);
    bool AcceptNodeId(const ZevString& id);
    bool ReadNodeFcollada(xmlNode* technique, ZevNode* node);
    bool ReadNodeXsi(xmlNode* technique, ZevNode* node);
    bool ReadNodeZev(xmlNode* technique, ZevNode* node);

    // ---- transforms
    void ReadNodeTransforms(xmlNode* element, ZevNode* node);
    int SetRotationComponent(xmlNode* rotate, ZevVector4& value);
    bool ReadLookAt(xmlNode* element, ZevVector4& eye, ZevVector4& interest, ZevVector4& up,
                    ZevAffineMatrix& matrix);
    void RotationOrderFromAxes(ZevNode* node, const ZevArray<int>& axes);

    // ---- geometry
    ZevGeometry* ReadGeometry(const ZevString& id, ZevStringList& symbols);
    ZevGeometry* ReadMesh(xmlNode* mesh, ZevStringList& symbols, ZevArray<ZevObject*>& objects);
    bool ReadVertices(xmlNode* vertices, ZevGeometry* geometry);
    bool ReadPrimitives(xmlNode* meshElement, ZevMesh* mesh, ZevStringList& symbols);
    void PadUVIndices(ZevMesh* mesh);
    // The geometry of the mesh holds corrupt data: status code 1 and an
    // error, both naming the geometry and the damage.
    void SayCorrupted(const xmlNode* meshElement, const ZevString& damage);
    // Frees the real array texts of a mesh read in full that no input
    // outside it names: no reading needs them again.
    void ReleaseMeshSources(xmlNode* meshElement);

    // ---- controllers
    ZevGeometry* ReadController(const ZevString& id, ZevStringList& symbols);
    ZevGeometry* ReadMorph(xmlNode* morph, ZevStringList& symbols);
    bool ReadSkin(xmlNode* skin);
    // The influences of a skin's vertex_weights on its clusters (joint
    // order), read by the offsets of its inputs; what the lists hold
    // otherwise than they say is said, named after the controller.
    void ReadVertexWeights(xmlNode* vertexWeights, const ZevArray<ZevCluster*>& clusters, int points,
                           const ZevString& controllerId);
    // The keys of weight index of a morph's weights source, in percent.
    void ReadWeightAnimation(ZevProperty& weight, const ZevString& source, int index);

    // ---- cameras and lights
    ZevCamera* ReadCamera(xmlNode* element);
    ZevLight* ReadLight(xmlNode* element);

    // ---- materials
    bool ReadBindMaterial(ZevNode* node, xmlNode* instance, ZevStringList& symbols);
    ZevSurfaceMaterial* ReadMaterial(xmlNode* element);
    ZevSurfaceMaterial* ReadEffect(xmlNode* element);
    ZevSurfaceMaterial* ReadFxComposerEffect(xmlNode* technique);
    void AddShaderParameter(ZevSurfaceMaterial* material, const ZevString& name, xmlNode* value);
    void ReadTransparency(xmlNode* shader, ZevSurfaceMaterial* material);
    void ReadEffectParameter(xmlNode* parameter, ZevProperty& property);
    ZevFileTexture* ReadTexture(xmlNode* texture);
    ZevFileTexture* ReadImage(xmlNode* element);

    // ---- animation
    bool ReadMatrixAnimation(ZevNode* node, const ZevString& target);
    bool ReadPropertyAnimation(ZevProperty& property, const ZevString& target, const char* channel);
    // The same, the keys' values multiplied by the scale (a value the
    // document gives as a fraction of the property's).
    bool ReadScaledPropertyAnimation(ZevProperty& property, const ZevString& target, const char* channel,
                                     double scale);

    ZevScene* GetScene() const { return mScene; }
    // On (the default), the animation samplers' arrays and interpolation
    // names are parsed on several threads from when the first animation is
    // read; off, each sampler parses its own. The scene and messages are
    // the same.
    void SetSourceReadAhead(bool on) { mReadAheadOn = on; }
    // Read-ahead starts only when the array texts of the animations'
    // sources hold at least kReadAheadMinimumTextBytes and, on average,
    // kReadAheadMinimumBytesPerAnimation per animation: below either,
    // starting threads costs more than parsing on them saves (measured:
    // slower for every document of 30-key animations up to 19 MB, faster
    // only from about 6 MB of animations of 1,000 keys and more).
    static constexpr size_t kReadAheadMinimumTextBytes = size_t{6} << 20;
    static constexpr size_t kReadAheadMinimumBytesPerAnimation = size_t{64} << 10;
    void SetSourceReadAheadMinimum(size_t bytes, size_t bytesPerAnimation)
    {
        mReadAheadMinimum = bytes;
        mReadAheadMinimumPerAnimation = bytesPerAnimation;
    }
    // Threads the read-ahead has started since the reader was made.
    int GetSourceReadAheadThreads() const { return mReadAhead.GetThreadsStarted(); }
    // On (the default), each curve's keys are handed over in one pass
    // (ColladaSamplerData::SetKeyGrouping); off, one by one. The same curves.
    void SetKeyGrouping(bool on) { mAnimationSampler.SetKeyGrouping(on); }

private:
    using AnimationTargets = ZevRedBlackTree<ZevString, ZevArray<xmlNode*>*>;
    // Looked up once per reference: hashed.
    using Registry = std::unordered_map<ZevString, ColladaLibraryEntry*, ColladaIdHash>;
    using NodeMap = ZevRedBlackTree<ZevString, ZevNode*>;
    using LookAtMap = ZevRedBlackTree<ZevNode*, ZevString>;

    // The animations listed under the target, or under the document's
    // target it stands for; listed is the document's target.
    const AnimationTargets::Node* FindAnimations(const ZevString& target, ZevString& listed) const;

    // Frees the document and empties every index, map and list.
    void ResetDocumentState();
    ColladaLibraryEntry* FindEntry(const ZevString& id) const;
    void RegisterItems(xmlNode* parent, const char* item, int depth);
    ZevDisplayLayer* FindOrCreateDisplayLayer(const ZevString& name);
    // The unit factor of an animation element to the document's unit.
    double AnimationUnitFactor(xmlNode* animation);
    // Whether any animation targets the element of this id.
    bool IsAnimated(const ZevString& id) const;
    // Counts a node about to be built; false past the node or nesting cap.
    bool EnterNode(xmlNode* element);
    // Clips left without a name get "clip" and a number no clip carries.
    void NameUnnamedClips();
    // The nodes the element builds with its nested and instanced nodes,
    // counted through the library without building any (each library node
    // counted once, a count past the budget given as budget + 1).
    using ExpansionCounts = ZevRedBlackTree<const xmlNode*, long long>;
    long long CountNodesBuilt(const xmlNode* element, ExpansionCounts& counts, int depth);
    // False, with the status set, when the visual scene would build more
    // nodes than the node budget.
    bool CheckNodeExpansion(const xmlNode* root);
    void RefuseNodeExpansion();
    // A scene without an active stack gets the first clip's stack when
    // only clips hold animation.
    void ChooseActiveStack(ZevScene* scene);
    // The element of the id anywhere in the document, or null.
    xmlNode* ElementWithId(const ZevString& id);
    // Channels aimed at a light's or camera's element through the name of
    // the node that holds it ("<node>-lib/sid"), also listed under the
    // element's own id.
    void AliasAttributeTargets();
    // Says the channels and clips no value read took, one notification per
    // kind of loss.
    void ReportUnreadAnimations();
    void ReportUnreadClips();
    // The library element an instance names, or null when it names none of
    // the library's kind, which is said with the node and the url (an
    // element of another document as a warning, the reader reads only this
    // one; an id of nothing or of another kind as an error).
    xmlNode* InstancedElement(xmlNode* instance, const ColladaLibrary& library, const ZevString& id,
                              const ZevString& node);
    // An error, or a warning where the document is sound and only holds
    // what the reader does not read.
    void ReportInstanceLoss(xmlNode* instance, const ZevString& node, const ZevString& why, bool unread = false);
    // Whether a reference ("url", "target", "source") names an element of
    // another document: "parts.dae#wheel", not "#wheel" nor a path to this
    // document's own file.
    bool NamesOtherDocument(const ZevString& reference) const;
    // The same, said as a warning when it does.
    bool SaysOtherDocument(const ZevString& reference);
    // Whether the geometry a geometry or controller id comes down to is one
    // the format allows and the reader does not read: a spline, a convex
    // mesh or a surface in place of a mesh, or a base in another document.
    bool GeometryOfUnreadForm(const ZevString& id);
    // A node's transform elements read into the stack's slots although the
    // stack does not know some of their sids: only when those are animated
    // and the elements are plainly one translation, turns about distinct
    // axes and one scaling, in that order.
    bool ReadsUnknownSidsInSlots(xmlNode* element, const ZevString& id);

    ZevFile* mFile = nullptr;
    ZevString mFileName;
    xmlDoc* mDocument = nullptr;
    ZevAnimLayer* mDefaultLayer = nullptr;
    ZevScene* mScene = nullptr;
    ZevGlobalSettings* mSettings = nullptr;
    ZevDocumentInfo* mDocumentInfo = nullptr;
    ZevArray<ZevTakeInfo*> mTakeInfos;
    xmlNode* mRoot = nullptr;
    Registry mRegistry;
    AnimationTargets mAnimationTargets;
    // The element ids the animation targets start with ("id" of "id/sid"):
    // an element not among them needs no target looked up.
    ColladaNameSet mAnimatedElements;
    ColladaElementMap mSources;
    // How many inputs of the geometries, controllers and animations name
    // each source id (views of the document's own text); unknown when an
    // input names its source in a form read only through a copy.
    std::unordered_map<std::string_view, int> mSourceInputs;
    bool mSourceInputsKnown = false;
    ZevArray<ColladaClipEntry*> mClips;
    ColladaElementMap mSkins;
    NodeMap mNodes;
    NodeMap mSidNodes;
    LookAtMap mLookAts;
    ColladaParamStack mParams;
    // Channel targets some value took keys from, targets whose keys did not
    // fit the value, and the targets listed again under another id (the
    // listed one to the document's own).
    ColladaNameSet mReadTargets;
    ColladaNameSet mUnfitTargets;
    ZevRedBlackTree<ZevString, ZevString> mTargetAliases;
    // Ids of nodes whose transform was baked into TRS.
    ColladaNameSet mBakedNodes;
    // Every element of the document by id, made when first asked for.
    ColladaElementMap mElementsById;
    bool mElementsByIdMade = false;
    // What the primitive lists of the mesh being read leave out.
    ColladaListLosses mListLosses;
    // Elements of no known name where the reader reads an element's children.
    ColladaUnknownElements mUnknownElements;

    int mNodeDepth = 0;
    int mNodesBuilt = 0;
    long long mNodeBudget = kMinimumNodeBudget;
    bool mNodeBudgetSpent = false;
    // Controllers and library nodes being built, against self-reference.
    ColladaNameSet mControllersInProgress;
    ColladaNameSet mLibraryNodesInProgress;

    bool mReadAheadOn = true;
    size_t mReadAheadMinimum = kReadAheadMinimumTextBytes;
    size_t mReadAheadMinimumPerAnimation = kReadAheadMinimumBytesPerAnimation;
    // The samplers' arrays of the document, parsed when first asked for.
    ColladaSourceReadAhead mReadAhead;
    // One sampler for every animation, so that its arrays keep their storage.
    ColladaSamplerData mAnimationSampler;
};
