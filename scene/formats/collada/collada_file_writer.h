#pragma once

// The COLLADA 1.4.1 writer plug-in ("dae"). Write builds the whole document
// as a libxml2 tree (each library element apart until the end, then placed
// in the format's order behind "asset") and saves it through a temporary
// file renamed over the target; the meshes' number texts are written from
// the meshes as it is saved (collada_late_texts.h). The element writers
// live in the collada_writer_* files, one per part of the document.

#include "scene/formats/collada/collada_late_texts.h"
#include "scene/formats/collada/collada_node_turn.h"
#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_map.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_string_list.h"
#include "scene/core/zev_time.h"
#include "scene/io/zev_file_writer.h"

#include <libxml/tree.h>

#include <cstdint>
#include <memory>

class ZevAnimCurve;
class ZevAnimLayer;
class ZevAnimStack;
class ZevCamera;
class ZevDocumentInfo;
class ZevFileTexture;
class ZevMesh;
class ZevNamesBefore;
class ZevSurfaceMaterial;
class ZevTexture;
class ZevScene;
struct ZevWriterCreation;

// Frames per second of the scene's time mode (its custom rate in the
// custom mode).
double ColladaSceneFrameRate(const ZevScene* scene);

// Whether a light of the type ("LightType") has a form in the format:
// point, directional and spot; area and volume lights have none.
inline bool ColladaLightTypeWritten(int type) { return type >= 0 && type <= 2; }

class ColladaFileWriter : public ZevFileWriter {
public:
    // Seconds since 1970-01-01 UTC; "created" and "modified" come from it.
    using Clock = int64_t (*)();

    ColladaFileWriter(ZevManager& manager, int id, ZevStatus& status);
    ~ColladaFileWriter() override;
    static ZevFileWriter* Create(const ZevWriterCreation& creation);

    using ZevFileWriter::FileCreate;
    bool FileCreate(const char* name) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetWriteOptions() override { return false; }
    bool Write(ZevDocument* document) override;
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;
    void SetProgressHandler(ZevProgressReporter*) override {}

    void SetClock(Clock clock) { mClock = clock; }
    void ReportError(ZevString text);
    void ReportWarning(ZevString text);
    // A text of the scene as the document can hold it: each character XML
    // 1.0 has no place for, and each byte sequence that is no UTF-8, made
    // U+FFFD; a change is said, naming the text by `what` ("The author").
    ZevString HoldableText(const char* text, const char* what);
    // The same of an element's whole text, whose line breaks at either end
    // a reader takes for layout: those are left out, and said.
    ZevString HoldableElementText(const char* text, const char* what);
    // An object as a message names it: its name as the scene gave it (not
    // as the document encodes it), quoted as the notes quote texts.
    ZevString SaidName(const ZevObject* object) const;
    // The name the scene gave the object before the write encoded it.
    const char* GivenName(const ZevObject* object) const;
    // The element's "name": the text given as a name attribute holds it
    // (ColladaNameAttribute); none for an empty one.
    static void SetNameAttribute(xmlNode* element, const char* given);

    // ---- document
    xmlNode* ExportAsset(xmlNode* root, ZevDocumentInfo* info);
    bool InsertLibraries(xmlNode* asset);
    void PrepareNodesRecursive(ZevNode* node);

    // ---- visual scene and nodes
    // Triangulates the meshes of the tree when asked and tessellates its
    // surfaces, all before the document is begun: the meshes whose numbers
    // the save writes are the ones their counts were taken from.
    void TriangulateNodeMeshes(ZevNode* root);
    xmlNode* ExportVisualScene(ZevScene* scene);
    xmlNode* ExportNodeRecursive(xmlNode* parent, ZevNode* node);
    xmlNode* ExportNode(xmlNode* parent, ZevNode* node);
    bool ExportNodeAttribute(xmlNode* parent, ZevNode* node);
    void ExportFrameRateExtra(xmlNode* extra, ZevScene* scene);
    void ExportTimeSpanExtra(xmlNode* extra, ZevScene* scene);
    void ExportSceneAmbientLight(xmlNode* visualScene);

    // ---- transforms
    bool ExportTransforms(xmlNode* element, ZevNode* node);
    bool IsTranslationAnimated(ZevNode* node);
    bool IsRotationAnimated(ZevNode* node);
    bool IsRotationChannelAnimated(ZevNode* node, int channel);
    bool IsScalingAnimated(ZevNode* node);
    // The local matrix at the time: global with the destination pivot set,
    // under the inverse of the parent's.
    ZevAffineMatrix LocalMatrixAt(ZevNode* node, const ZevTime& time);
    // The value of the property's channel that the document's elements
    // carry: what the export take plays where no curve animates the channel
    // (a curve of one key, beside which a reader may have left the property
    // at its default, is written as no animation); `stated` is the
    // property's own value of the channel.
    double HeldValue(ZevProperty& property, int channel, double stated);
    // Of a property of one value, and of one of three.
    double HeldValue(ZevProperty& property);
    ZevVector4 HeldVector(ZevProperty& property);

    // ---- geometry
    xmlNode* ExportGeometry(ZevNode* node);
    xmlNode* ExportMesh(ZevNode* node);
    xmlNode* ExportShapeGeometry(ZevMesh* mesh, const ZevString& id);
    xmlNode* ExportPositionSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base);
    bool ExportLayerElementSources(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base);
    xmlNode* ExportNormalSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base, int layer);
    xmlNode* ExportUVSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base, int layer);
    xmlNode* ExportVertexColorSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base, int layer);
    xmlNode* ExportVertices(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base);
    xmlNode* ExportPolygons(xmlNode* meshElement, ZevMesh* mesh, const ZevString& materialName, int materialNumber,
                            const ZevString& base, bool morph);
    // Every control-point and layer index the polygon lists would read is
    // inside its array; otherwise an error naming the owner.
    bool CheckMeshIndices(ZevMesh* mesh);
    // The mesh as messages name it: its node, or itself when it has none
    // (a morph target's mesh bears its shape's name); quoted as notes quote.
    const char* MeshOwnerName(ZevMesh* mesh) const;
    ZevString MeshOwnerSaid(ZevMesh* mesh) const;

    // ---- materials, effects and images
    xmlNode* ExportMaterial(ZevSurfaceMaterial* material);
    xmlNode* ExportEffect(ZevSurfaceMaterial* material, const ZevString& id);
    // The value of a CgFX shader parameter as the "setparam"'s one child.
    void ExportParamValue(const ZevProperty& property, xmlNode* setParam);
    ZevString ExportImage(ZevFileTexture* texture);
    bool ExportMeshTextures(ZevMesh* mesh);
    bool AddTextureToEffect(xmlNode* materialElement, ZevTexture* texture, const ZevString& imageId, int layer,
                            int channel);
    xmlNode* ExportTextureElement(ZevTexture* texture, const ZevString& imageId, int layer);
    void ExportNodeMaterials(ZevNode* node);
    // Whether the texture gets a material of its own ("-Material"): it
    // asks for the default material and the mesh has no material of its
    // node to carry it (else its polygons would be written twice).
    static bool HasOwnTextureMaterial(const ZevObject* texture, ZevMesh* mesh);
    static const char* GetChannelName(int channel);

    // ---- cameras and lights
    xmlNode* ExportCameraToLibrary(ZevNode* node);
    xmlNode* ExportLightToLibrary(ZevNode* node);
    xmlNode* ExportCamera(ZevNode* node);
    xmlNode* ExportLight(ZevNode* node);
    // The "id" of the camera or light element the node instances: the
    // attribute's name, else the node's and "-camera" or "-light"; empty
    // when the node has neither, or a light the format has no form for.
    ZevString AttributeElementId(ZevNode* node) const;

    // ---- controllers
    bool ExportSkinController(ZevMesh* mesh);
    bool ExportMorphController(ZevMesh* mesh);
    void CopyMeshForShape(ZevMesh* target, ZevMesh* base);
    bool ExportPendingShapeGeometries();

    // The "id" of the node's element: its "COLLADA_ID" text when it has
    // one (made a valid id no other element holds), else its name. Channels
    // that drive the node target this id.
    ZevString NodeElementId(ZevNode* node) const;

    // ---- animation
    // Every take that holds animation: one alone as it is, in a clip of
    // its name unless the reader gives it that name anyway; several as
    // clips, each with its own animations.
    bool ExportAnimationTakes(ZevScene* scene);
    // The takes that hold animation when there are several (the export
    // stack first), else none. One alone that holds animation becomes the
    // export take (and the scene's current one), the export stack or not.
    void CollectAnimationTakes(ZevScene& scene);
    // Whether a channel first..last of the property has keys in the export
    // layer or in the layer of any take written.
    bool IsAnimatedInAnyTake(ZevProperty& property, int first, int last);
    // The stack's first layer (the one written), or null.
    static ZevAnimLayer* FirstLayerOf(ZevAnimStack* stack);
    bool ExportAnimationRecursive(ZevNode* node);
    bool ExportNodeAnimation(ZevNode* node, xmlNode* animation);
    bool ExportCurveAnimation(xmlNode* parent, ZevAnimCurve* curve, const ZevString& target,
                              const ZevString& component, bool morph, bool percent, bool attribute);
    // A curve made for one write, destroyed with it.
    struct MadeCurve {
        MadeCurve() = default;
        MadeCurve(const MadeCurve&) = delete;
        MadeCurve& operator=(const MadeCurve&) = delete;
        ~MadeCurve();
        ZevAnimCurve* curve = nullptr;
    };
    // The curve the animation of the property's channel in the take being
    // written comes from: the take's curve where it animates the channel;
    // in a clip, where the take holds the channel still at another value
    // than the elements carry (compared as written, after the divisor), a
    // curve of one key holding the take's value (its own curve, or one made
    // into `made`); else null.
    ZevAnimCurve* ChannelCurveToWrite(ZevProperty& property, int channel, ZevAnimCurve* curve, double stated,
                                      double divisor, MadeCurve& made);
    // Whether a take written holds a channel first..last of the property at
    // another value than the export take's.
    bool IsHeldOtherwiseInAnyTake(ZevProperty& property, int first, int last);
    void ConvertFocalLengthCurve(ZevAnimCurve* target, ZevAnimCurve* focalLength, ZevCamera* camera);
    // The sampling of a node's transform animation: first and last time
    // and count; false when the node's transforms are not animated.
    bool GetMatrixSamples(ZevNode* node, double& first, double& last, long long& count);
    // Sample i of count from first: a period apart, the last one at last.
    double SampleSeconds(double first, double last, long long count, long long i) const;
    // The node's sample times (seconds, rising) appended; when the rate is
    // the scene's own, its transform keys between are sampled too. False
    // when its transforms are not animated.
    bool AppendMatrixSampleTimes(ZevNode* node, ZevArray<double>& times);
    // The nodes of the tree whose transforms are sampled, in the order the
    // animation walk meets them; sampled a block of nodes at a time.
    void CollectSampledNodes(ZevNode* root);
    // The sampled matrices of the node (its block's sampled first), or null
    // when the node's transforms are not sampled.
    const ZevAffineMatrix* FindSampledMatrices(ZevNode* node);
    // A block's matrices, evaluated time after time: the evaluator's cache
    // serves one time at once, so node after node would evaluate the whole
    // tree again at every sample.
    void SampleMatricesByTime(int block);

private:
    // One library element, made on first use, placed by InsertLibraries;
    // its items indexed by "id".
    struct Library {
        explicit Library(const char* libraryName) : name(libraryName) {}
        const char* name;
        xmlNode* element = nullptr;
        ColladaElementMap ids;
    };
    xmlNode* GetLibrary(Library& library);
    void AddToLibrary(Library& library, xmlNode* item);
    static xmlNode* FindInLibrary(const Library& library, const char* id);
    void FreeUnplacedLibraries();
    void ClearPendingGeometries();

    bool mFileOpen = false;
    ZevString mFileName;
    // As the exporter gave it, for the words of a failed write.
    ZevString mGivenFileName;
    // The element id of the node whose animation is being written (empty
    // outside the walk: its name is then taken).
    ZevString mAnimatedNodeId;
    // Its name as the document's ids are made of it, and the id of the
    // camera or light element it instances.
    ZevString mAnimatedNodeName;
    ZevString mAnimatedAttributeId;
    bool mSuccess = false;
    xmlDoc* mDocument = nullptr;
    ZevScene* mScene = nullptr;
    ZevAnimStack* mAnimStack = nullptr;
    ZevAnimLayer* mAnimLayer = nullptr;
    // The export stack's layer, whose values the elements carry, while the
    // clips of other takes are written.
    ZevAnimLayer* mExportLayer = nullptr;
    Library mAnimations{"library_animations"};
    Library mCameras{"library_cameras"};
    Library mControllers{"library_controllers"};
    Library mGeometries{"library_geometries"};
    Library mImages{"library_images"};
    Library mLights{"library_lights"};
    Library mMaterials{"library_materials"};
    Library mEffects{"library_effects"};
    Library mVisualScenes{"library_visual_scenes"};
    Library mAnimationClips{"library_animation_clips"};
    // The number texts of the meshes written, made as the document is saved.
    ColladaLateTexts mLateTexts;
    // Morph-target geometry ids and the meshes made for them.
    ZevStringList mPendingIds;
    ZevArray<ZevMesh*> mPendingMeshes;
    bool mTriangulate = false;
    bool mSingleMatrix = false;
    double mFrameRate = 30.0;
    // No rate was given: the scene's own is used and keys off it sampled.
    bool mSampleKeyTimes = false;
    ZevTime mSamplingPeriod;
    Clock mClock = nullptr;
    struct SampledNode {
        ZevNode* node;
        // Its sample times in mSampleTimes.
        int firstTime;
        int count;
    };
    ZevArray<SampledNode> mSampledNodes;
    ZevArray<double> mSampleTimes;
    ZevRedBlackTree<ZevNode*, int> mSampledNodeOrdinal;
    // The block whose matrices are held, and where each of its nodes starts.
    int mSampledBlock = -1;
    ZevArray<ZevAffineMatrix> mSampledMatrices;
    ZevRedBlackTree<ZevNode*, int> mFirstSample;
    // Nodes whose surface was written as the mesh its tessellation gives.
    ZevRedBlackTree<ZevNode*, bool> mSurfaceNodes;
    // Nodes turned by +90 degrees before the write, turned back after it.
    ZevArray<ColladaTurnedNode> mTurnedNodes;
    ZevArray<ZevAnimStack*> mTakes;
    // The scene's names before they were encoded for the document, and
    // the names the encoding gave.
    std::unique_ptr<ZevNamesBefore> mNamesBefore;
    ZevRedBlackTree<const ZevObject*, ZevString> mEncodedNames;
    // The visual scene's id: the scene's name encoded as its objects' are.
    ZevString mVisualSceneId;
    // The element ids of nodes that keep a "COLLADA_ID" other than their name.
    ZevRedBlackTree<ZevNode*, ZevString> mKeptNodeIds;
};
