// The toolkit's built-in classes in registration order, with their ZEV type
// names and object-type prefixes. Linking this library installs the table
// for ZevManager::RegisterClasses (see zev_builtin_classes.h).

#include "scene/startup/zev_builtin_classes.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/animation/zev_anim_curve_key_impl.h"
#include "scene/animation/zev_curve_key_hooks.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_evaluator.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_class_registry.h"
#include "scene/core/zev_external_ref_resolver.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/startup/zev_format_creators.h"
#include "scene/core/zev_message.h"
#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_cache.h"
#include "scene/cache/mc_cache_file.h"
#include "scene/cache/point_cache_file.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/processing/zev_camera_manipulator.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_library.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_object_meta_data.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene_reference.h"
#include "scene/model/zev_scene_settings.h"
#include "scene/model/zev_selection.h"
#include "scene/processing/zev_processor.h"
#include "scene/processing/zev_processor_shader_dependency.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"
#include "scene/model/zev_node_deformation.h"
#include "scene/animation/zev_deformations_evaluator.h"

namespace {

// Both curve classes create keyframe curves under the curve's class id; the
// record named after the keyframe curve stays registered but unused. Key
// handles get their key objects from here on.
void GiveCurveClassTheKeyframeCurve()
{
    // Runs as the extra step of the ZevAnimCurveKFCurve row, so the key hooks come into force when
    // that row is registered and not when the library is loaded. The create, copy and destroy
    // functions belong to one implementation and are replaced as a set. A key made by one
    // implementation and destroyed by another would be released by code that does not know its
    // layout.
    ZevCurveKeyHooks::SetCreate(&ZevAnimCurveKeyImplCreate);
    // Copying needs its own hook because a key handle does not know the concrete type of the key
    // object behind it. The clone function has to produce the same kind of object as the create
    // hook above, since both results end up in the same destroy hook.
    ZevCurveKeyHooks::SetCopy(&ZevAnimCurveKeyImplClone);
    // Takes the objects made by either of the two hooks above. A change to how
    // ZevAnimCurveKeyImplCreate or ZevAnimCurveKeyImplClone obtains its memory has to be matched
    // in ZevAnimCurveKeyImplDestroy.
    ZevCurveKeyHooks::SetDestroy(&ZevAnimCurveKeyImplDestroy);
    // The ZevAnimCurve row carries a null allocator, so until this call the table gives that class
    // no way to make an object. The id named here must already be registered, which holds because
    // the ZevAnimCurve row stands directly before the ZevAnimCurveKFCurve row that triggers this
    // step. Moving the keyframe row above it would aim the replacement at an id that is not set up
    // yet.
    ZevManager::ReplaceAllocator(ZevAnimCurve::ClassId, &ZevAllocateObject<ZevAnimCurveKFCurve>);
    // From here both static ids compare as the same class, so code that asks for
    // ZevAnimCurveKFCurve::ClassId gets the id of ZevAnimCurve. The kRows entry holds the address
    // of this static and not a copy, so reading the id through the row also gives the new value.
    // The assignment has to follow the registration of the keyframe row, because storing that
    // row's own id afterwards would undo it.
    ZevAnimCurveKFCurve::ClassId = ZevAnimCurve::ClassId;
    // Uses the same text as the prefix column of the ZevAnimCurve row, so the two have to change
    // together. The keyframe curve's row leaves its prefix null, and the id it now shares carries
    // this one.
    ZevAnimCurve::ClassId.SetObjectTypePrefix("AnimCurve::");
}

// Extra step of the ZevAnimEvalClassic row. The wrapper has the shape the table's step column
// takes, with no arguments and no result, and drops whatever the called function may return. The
// labels have no tie to the evaluator in this code, but the position of that row decides when they
// are added, so moving or removing the row also affects the log labels.
void AddLogLabels() { ZevMessageLabels::AddLogLabels(); }

// name, static id, parent, allocator, ZEV type, ZEV subtype, object-type
// prefix, extra step.
const ZevClassRow kRows[] = {
    {"ZevObject", &ZevObject::ClassId, nullptr, &ZevAllocateObject<ZevObject>, "Object", nullptr, nullptr, nullptr},
    {"ZevThumbnail", &ZevThumbnail::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevThumbnail>, "Thumbnail", nullptr, "Thumbnail::", nullptr},
    {"ZevDocumentInfo", &ZevDocumentInfo::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevDocumentInfo>, "SceneInfo", nullptr, nullptr, nullptr},
    {"ZevGeometryWeightedMap", &ZevGeometryWeightedMap::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevGeometryWeightedMap>, "GeometryWeightedMap", nullptr, "GeometryWeightedMap::", nullptr},
    {"ZevPose", &ZevPose::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevPose>, "Pose", nullptr, "Pose::", nullptr},
    {"ZevControlSetPlug", &ZevControlSetPlug::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevControlSetPlug>, "ControlSetPlug", "ControlSetPlug", "ControlSetPlug::", nullptr},
    {"ZevCharacterPose", &ZevCharacterPose::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevCharacterPose>, "Pose", "CharacterPose", "Pose::", nullptr},
    {"ZevIOSettings", &ZevIOSettings::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevIOSettings>, nullptr, nullptr, nullptr, nullptr},
    {"ZevCache", &ZevCache::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevCache>, "Cache", nullptr, "Cache::", nullptr},
    {"ZevGlobalSettings", &ZevGlobalSettings::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevGlobalSettings>, "GlobalSettings", nullptr, nullptr, nullptr},
    {"ZevIOBase", &ZevIOBase::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevIOBase>, nullptr, nullptr, nullptr, nullptr},
    {"ZevEnvironment", &ZevEnvironment::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevEnvironment>, "DAdoEnvironment", nullptr, "DAdoEnvironment::", nullptr},
    {"ZevObjectMetaData", &ZevObjectMetaData::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevObjectMetaData>, "ObjectMetaData", "ObjectMetaData", "ObjectMetaData::", nullptr},
    {"ZevCollection", &ZevCollection::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevCollection>, "Collection", nullptr, "Collection::", nullptr},
    {"ZevCollectionExclusive", &ZevCollectionExclusive::ClassId, &ZevCollection::ClassId, &ZevAllocateObject<ZevCollectionExclusive>, "CollectionExclusive", nullptr, "CollectionExclusive::", nullptr},
    {"ZevDocument", &ZevDocument::ClassId, &ZevCollection::ClassId, &ZevAllocateObject<ZevDocument>, "Document", nullptr, "Document::", nullptr},
    {"ZevScene", &ZevScene::ClassId, &ZevDocument::ClassId, &ZevAllocateObject<ZevScene>, "Scene", nullptr, "Scene::", nullptr},
    {"ZevLibrary", &ZevLibrary::ClassId, &ZevDocument::ClassId, &ZevAllocateObject<ZevLibrary>, nullptr, nullptr, nullptr, nullptr},
    {"ZevContainer", &ZevContainer::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevContainer>, "Container", "Container", "Container::", nullptr},
    {"ZevContainerTemplate", &ZevContainerTemplate::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevContainerTemplate>, "Container", "ContainerTemplate", nullptr, nullptr},
    {"ZevSceneReference", &ZevSceneReference::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevSceneReference>, "SceneReference", "SceneReference", "SceneReference::", nullptr},
    {"ZevSelectionSet", &ZevSelectionSet::ClassId, &ZevCollection::ClassId, &ZevAllocateObject<ZevSelectionSet>, "Collection", "SelectionSet", "SelectionSet::", nullptr},
    {"ZevSelectionNode", &ZevSelectionNode::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevSelectionNode>, "SelectionNode", nullptr, "SelectionNode::", nullptr},
    {"ZevDisplayLayer", &ZevDisplayLayer::ClassId, &ZevCollectionExclusive::ClassId, &ZevAllocateObject<ZevDisplayLayer>, "CollectionExclusive", "DisplayLayer", "DisplayLayer::", nullptr},
    {"ZevMediaClip", &ZevMediaClip::ClassId, &ZevObject::ClassId, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ZevAudioLayer", &ZevAudioLayer::ClassId, &ZevCollection::ClassId, &ZevAllocateObject<ZevAudioLayer>, "AudioLayer", nullptr, "AudioLayer::", nullptr},
    {"ZevAudio", &ZevAudio::ClassId, &ZevMediaClip::ClassId, &ZevAllocateObject<ZevAudio>, "Audio", "Clip", "Audio::", nullptr},
    {"ZevAnimStack", &ZevAnimStack::ClassId, &ZevCollection::ClassId, &ZevAllocateObject<ZevAnimStack>, "AnimationStack", nullptr, "AnimStack::", nullptr},
    {"ZevAnimLayer", &ZevAnimLayer::ClassId, &ZevCollection::ClassId, &ZevAllocateObject<ZevAnimLayer>, "AnimationLayer", nullptr, "AnimLayer::", nullptr},
    {"ZevAnimCurveNode", &ZevAnimCurveNode::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevAnimCurveNode>, "AnimationCurveNode", nullptr, "AnimCurveNode::", nullptr},
    {"ZevAnimCurveBase", &ZevAnimCurveBase::ClassId, &ZevObject::ClassId, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ZevAnimCurve", &ZevAnimCurve::ClassId, &ZevAnimCurveBase::ClassId, nullptr, "AnimationCurve", nullptr, "AnimCurve::", nullptr},
    {"ZevAnimCurveKFCurve", &ZevAnimCurveKFCurve::ClassId, &ZevAnimCurve::ClassId, &ZevAllocateObject<ZevAnimCurveKFCurve>, "AnimationCurve", nullptr, nullptr, &GiveCurveClassTheKeyframeCurve},
    {"ZevAnimEvaluator", &ZevAnimEvaluator::ClassId, &ZevObject::ClassId, nullptr, nullptr, nullptr, "AnimEvaluator::", nullptr},
    {"ZevAnimEvalClassic", &ZevAnimEvalClassic::ClassId, &ZevAnimEvaluator::ClassId, &ZevAllocateObject<ZevAnimEvalClassic>, "AnimationEvaluator", nullptr, nullptr, &AddLogLabels},
    {"ZevImporter", &ZevImporter::ClassId, &ZevIOBase::ClassId, &ZevAllocateObject<ZevImporter>, nullptr, nullptr, nullptr, nullptr},
    {"ZevExporter", &ZevExporter::ClassId, &ZevIOBase::ClassId, &ZevAllocateObject<ZevExporter>, nullptr, nullptr, nullptr, nullptr},
    {"ZevNode", &ZevNode::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevNode>, "Model", nullptr, "Model::", nullptr},
    {"ZevGenericNode", &ZevGenericNode::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevGenericNode>, "GenericNode", "GenericNode", nullptr, nullptr},
    {"ZevDeformer", &ZevDeformer::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevDeformer>, "Deformer", nullptr, "Deformer::", nullptr},
    {"ZevSubDeformer", &ZevSubDeformer::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevSubDeformer>, "SubDeformer", nullptr, "SubDeformer::", nullptr},
    {"ZevConstraint", &ZevConstraint::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevConstraint>, "Constraint", "Constraint", "Constraint::", nullptr},
    {"ZevVideo", &ZevVideo::ClassId, &ZevMediaClip::ClassId, &ZevAllocateObject<ZevVideo>, "Video", "Clip", "Video::", nullptr},
    {"ZevSurfaceMaterial", &ZevSurfaceMaterial::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevSurfaceMaterial>, "Material", nullptr, "Material::", nullptr},
    {"ZevNodeAttribute", &ZevNodeAttribute::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevNodeAttribute>, "NodeAttribute", "NodeAttribute", "NodeAttribute::", nullptr},
    {"ZevSkin", &ZevSkin::ClassId, &ZevDeformer::ClassId, &ZevAllocateObject<ZevSkin>, "Deformer", "Skin", nullptr, nullptr},
    {"ZevBlendShape", &ZevBlendShape::ClassId, &ZevDeformer::ClassId, &ZevAllocateObject<ZevBlendShape>, "Deformer", "BlendShape", nullptr, nullptr},
    {"ZevVertexCacheDeformer", &ZevVertexCacheDeformer::ClassId, &ZevDeformer::ClassId, &ZevAllocateObject<ZevVertexCacheDeformer>, "Deformer", "VertexCacheDeformer", nullptr, nullptr},
    {"ZevCluster", &ZevCluster::ClassId, &ZevSubDeformer::ClassId, &ZevAllocateObject<ZevCluster>, "Deformer", "Cluster", nullptr, nullptr},
    {"ZevBlendShapeChannel", &ZevBlendShapeChannel::ClassId, &ZevSubDeformer::ClassId, &ZevAllocateObject<ZevBlendShapeChannel>, "Deformer", "BlendShapeChannel", nullptr, nullptr},
    {"ZevConstraintAim", &ZevConstraintAim::ClassId, &ZevConstraint::ClassId, &ZevAllocateObject<ZevConstraintAim>, "Constraint", "Aim", nullptr, nullptr},
    {"ZevConstraintParent", &ZevConstraintParent::ClassId, &ZevConstraint::ClassId, &ZevAllocateObject<ZevConstraintParent>, "Constraint", "Parent-Child", nullptr, nullptr},
    {"ZevConstraintPosition", &ZevConstraintPosition::ClassId, &ZevConstraint::ClassId, &ZevAllocateObject<ZevConstraintPosition>, "Constraint", "Position From Positions", nullptr, nullptr},
    {"ZevConstraintRotation", &ZevConstraintRotation::ClassId, &ZevConstraint::ClassId, &ZevAllocateObject<ZevConstraintRotation>, "Constraint", "Rotation From Rotations", nullptr, nullptr},
    {"ZevConstraintScale", &ZevConstraintScale::ClassId, &ZevConstraint::ClassId, &ZevAllocateObject<ZevConstraintScale>, "Constraint", "Scale From Scales", nullptr, nullptr},
    {"ZevCharacter", &ZevCharacter::ClassId, &ZevConstraint::ClassId, &ZevAllocateCharacter, "Constraint", "Character", nullptr, nullptr},
    {"ZevConstraintSingleChainIK", &ZevConstraintSingleChainIK::ClassId, &ZevConstraint::ClassId, &ZevAllocateObject<ZevConstraintSingleChainIK>, "Constraint", "Single Chain IK", nullptr, nullptr},
    {"ZevConstraintCustom", &ZevConstraintCustom::ClassId, &ZevConstraint::ClassId, &ZevAllocateObject<ZevConstraintCustom>, "Constraint", "Custom", nullptr, nullptr},
    {"ZevCachedEffect", &ZevCachedEffect::ClassId, &ZevNodeAttribute::ClassId, &ZevAllocateObject<ZevCachedEffect>, nullptr, nullptr, nullptr, nullptr},
    {"ZevLODGroup", &ZevLODGroup::ClassId, &ZevNodeAttribute::ClassId, &ZevAllocateObject<ZevLODGroup>, "NodeAttribute", "LodGroup", nullptr, nullptr},
    {"ZevNull", &ZevNull::ClassId, &ZevNodeAttribute::ClassId, &ZevAllocateObject<ZevNull>, "NodeAttribute", "Null", nullptr, nullptr},
    {"ZevMarker", &ZevMarker::ClassId, &ZevNodeAttribute::ClassId, &ZevAllocateObject<ZevMarker>, nullptr, nullptr, nullptr, nullptr},
    {"ZevCamera", &ZevCamera::ClassId, &ZevNodeAttribute::ClassId, &ZevAllocateObject<ZevCamera>, "NodeAttribute", "Camera", nullptr, nullptr},
    {"ZevCameraStereo", &ZevCameraStereo::ClassId, &ZevCamera::ClassId, &ZevAllocateObject<ZevCameraStereo>, "NodeAttribute", "CameraStereo", nullptr, nullptr},
    {"ZevCameraSwitcher", &ZevCameraSwitcher::ClassId, &ZevNodeAttribute::ClassId, &ZevAllocateObject<ZevCameraSwitcher>, "NodeAttribute", "CameraSwitcher", nullptr, nullptr},
    {"ZevLight", &ZevLight::ClassId, &ZevNodeAttribute::ClassId, &ZevAllocateObject<ZevLight>, "NodeAttribute", "Light", nullptr, nullptr},
    {"ZevSkeleton", &ZevSkeleton::ClassId, &ZevNodeAttribute::ClassId, &ZevAllocateObject<ZevSkeleton>, nullptr, nullptr, nullptr, nullptr},
    {"ZevOpticalReference", &ZevOpticalReference::ClassId, &ZevNodeAttribute::ClassId, &ZevAllocateObject<ZevOpticalReference>, "NodeAttribute", "Optical", nullptr, nullptr},
    {"ZevLayerContainer", &ZevLayerContainer::ClassId, &ZevNodeAttribute::ClassId, &ZevAllocateObject<ZevLayerContainer>, nullptr, nullptr, nullptr, nullptr},
    {"ZevGeometryBase", &ZevGeometryBase::ClassId, &ZevLayerContainer::ClassId, &ZevAllocateObject<ZevGeometryBase>, "Geometry", nullptr, "Geometry::", nullptr},
    {"ZevShape", &ZevShape::ClassId, &ZevGeometryBase::ClassId, &ZevAllocateObject<ZevShape>, "Geometry", "Shape", nullptr, nullptr},
    {"ZevGeometry", &ZevGeometry::ClassId, &ZevGeometryBase::ClassId, &ZevAllocateObject<ZevGeometry>, nullptr, nullptr, nullptr, nullptr},
    {"ZevMesh", &ZevMesh::ClassId, &ZevGeometry::ClassId, &ZevAllocateObject<ZevMesh>, "Geometry", "Mesh", nullptr, nullptr},
    {"ZevPatch", &ZevPatch::ClassId, &ZevGeometry::ClassId, &ZevAllocateObject<ZevPatch>, "Geometry", "Patch", nullptr, nullptr},
    {"ZevNurbs", &ZevNurbs::ClassId, &ZevGeometry::ClassId, &ZevAllocateObject<ZevNurbs>, "Geometry", "Nurb", nullptr, nullptr},
    {"ZevNurbsSurface", &ZevNurbsSurface::ClassId, &ZevGeometry::ClassId, &ZevAllocateObject<ZevNurbsSurface>, "Geometry", "NurbsSurface", nullptr, nullptr},
    {"ZevNurbsCurve", &ZevNurbsCurve::ClassId, &ZevGeometry::ClassId, &ZevAllocateObject<ZevNurbsCurve>, "Geometry", "NurbsCurve", nullptr, nullptr},
    {"ZevLine", &ZevLine::ClassId, &ZevGeometry::ClassId, &ZevAllocateObject<ZevLine>, "Geometry", "Line", nullptr, nullptr},
    {"ZevTrimNurbsSurface", &ZevTrimNurbsSurface::ClassId, &ZevGeometry::ClassId, &ZevAllocateObject<ZevTrimNurbsSurface>, "Geometry", "TrimNurbsSurface", nullptr, nullptr},
    {"ZevBoundary", &ZevBoundary::ClassId, &ZevGeometry::ClassId, &ZevAllocateObject<ZevBoundary>, "Geometry", "Boundary", nullptr, nullptr},
    {"ZevProceduralGeometry", &ZevProceduralGeometry::ClassId, &ZevGeometry::ClassId, &ZevAllocateObject<ZevProceduralGeometry>, "Geometry", nullptr, nullptr, nullptr},
    {"ZevSubDiv", &ZevSubDiv::ClassId, &ZevGeometry::ClassId, &ZevAllocateObject<ZevSubDiv>, "Geometry", "Subdiv", nullptr, nullptr},
    {"ZevImplementation", &ZevImplementation::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevImplementation>, "Implementation", nullptr, "Implementation::", nullptr},
    {"ZevBindingTableBase", &ZevBindingTableBase::ClassId, &ZevObject::ClassId, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ZevBindingTable", &ZevBindingTable::ClassId, &ZevBindingTableBase::ClassId, &ZevAllocateObject<ZevBindingTable>, "BindingTable", nullptr, "BindingTable::", nullptr},
    {"ZevBindingOperator", &ZevBindingOperator::ClassId, &ZevBindingTableBase::ClassId, &ZevAllocateObject<ZevBindingOperator>, "BindingOperator", nullptr, "BindingOperator::", &ZevBindingOperator::RegisterFunctions, &ZevBindingOperator::UnregisterFunctions},
    {"ZevTexture", &ZevTexture::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevTexture>, nullptr, nullptr, nullptr, nullptr},
    {"ZevFileTexture", &ZevFileTexture::ClassId, &ZevTexture::ClassId, &ZevAllocateObject<ZevFileTexture>, "Texture", nullptr, "Texture::", nullptr},
    {"ZevLayeredTexture", &ZevLayeredTexture::ClassId, &ZevTexture::ClassId, &ZevAllocateObject<ZevLayeredTexture>, "LayeredTexture", nullptr, "LayeredTexture::", nullptr},
    {"ZevProceduralTexture", &ZevProceduralTexture::ClassId, &ZevTexture::ClassId, &ZevAllocateObject<ZevProceduralTexture>, "ProceduralTexture", nullptr, "ProceduralTexture::", nullptr},
    {"ZevSurfaceLambert", &ZevSurfaceLambert::ClassId, &ZevSurfaceMaterial::ClassId, &ZevAllocateObject<ZevSurfaceLambert>, "Material", nullptr, nullptr, nullptr},
    {"ZevSurfacePhong", &ZevSurfacePhong::ClassId, &ZevSurfaceLambert::ClassId, &ZevAllocateObject<ZevSurfacePhong>, "Material", nullptr, nullptr, nullptr},
    {"ZevCameraManipulator", &ZevCameraManipulator::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevCameraManipulator>, nullptr, nullptr, nullptr, nullptr},
    {"ZevProcessor", &ZevProcessor::ClassId, &ZevObject::ClassId, &ZevAllocateObject<ZevProcessor>, nullptr, nullptr, nullptr, nullptr},
    {"ZevProcessorXRefCopy", &ZevProcessorXRefCopy::ClassId, &ZevProcessor::ClassId, &ZevAllocateObject<ZevProcessorXRefCopy>, nullptr, nullptr, nullptr, nullptr},
    {"ZevProcessorXRefCopyUserLibrary", &ZevProcessorXRefCopyUserLibrary::ClassId, &ZevProcessorXRefCopy::ClassId, &ZevAllocateObject<ZevProcessorXRefCopyUserLibrary>, nullptr, nullptr, nullptr, nullptr},
    {"ZevProcessorShaderDependency", &ZevProcessorShaderDependency::ClassId, &ZevProcessor::ClassId, &ZevAllocateObject<ZevProcessorShaderDependency>, nullptr, nullptr, nullptr, nullptr},
};

// The row count is computed from the array, so a new row needs no second edit, but kRows must stay
// a true array for the division to work. Rows are ordered so that a parent stands above its
// children: ZevObject comes first with a null parent, and ZevSurfacePhong follows
// ZevSurfaceLambert, which follows ZevSurfaceMaterial. A null allocator marks a class with no
// object of its own to create, such as ZevMediaClip. ZevBindingOperator is the one row with a
// ninth entry, the function that undoes its extra step.
const ZevClassTable kTable{kRows, static_cast<int>(sizeof(kRows) / sizeof(kRows[0]))};

// A document keeps its information record as a member, not as a connection.
const ZevObject* DocumentInfoOf(const ZevObject* document)
{
    // The null test comes first because the class test calls through the pointer. The class test
    // in turn has to precede the cast below, since static_cast checks nothing at run time. Callers
    // get null both for a missing object and for one that is not a document, and cannot tell the
    // two apart.
    if (!document || !document->GetClassId().Is(ZevDocument::ClassId))
        return nullptr;
    // The result is handed back as a plain ZevObject pointer, which works because the
    // ZevDocumentInfo definition is included above and the compiler can see its base class.
    // Nothing is created or copied here: the record stays with its document, so the pointer must
    // not be destroyed by the caller or kept longer than the document. A walk over the document's
    // connections would not find this object.
    return static_cast<const ZevDocument*>(document)->GetDocumentInfo();
}

// Has no data and exists for the side effects of its constructor. The single instance below turns
// those calls into something that happens during static initialisation, without any function
// having to be called by the program. There is no destructor, so nothing installed here is taken
// back at exit by this type.
struct Installer {
    // Runs while global objects are being constructed. The language does not fix the order of that
    // between source files, so nothing called from here may rely on a global with a constructor in
    // another file being ready. Setters that store a pointer in a plain, constant-initialised
    // variable meet this rule. An exception leaving this constructor would end the program, as
    // there is no caller to catch it.
    Installer()
    {
        // Passes the address of the table, so kTable and kRows have to live as long as the
        // program, which their namespace scope gives them. The rows refer to the ClassId statics
        // by address, and such an address is valid even if the object behind it has not been
        // constructed yet. That is why the table can be handed over this early, while reading an
        // id through it has to wait until registration.
        ZevSetBuiltInClassTable(&kTable);
        // Hands over two functions as a pair without calling either of them here, so loading the
        // library does not itself set up the curve pools. The order of the arguments matters: the
        // function that prepares the pools comes first and the one that gives them up second. Both
        // belong to KFCurve, and a replacement for one has to fit the other.
        ZevSetKeyPoolHooks(&KFCurve::InitPools, &KFCurve::ReleasePools);
        // Unlike the hook lines around it, this calls the class's own Install function directly,
        // so its work is done during static initialisation and falls under the same rule about
        // globals in other files. The reference also makes the linker bring in the point cache
        // code, which a static library could otherwise leave out.
        PointCacheFile::Install();
        // Does for the second cache file format what the line above does for the first. Each class
        // installs itself, so support for one can be removed by dropping its line and its include
        // without touching the other.
        MCCacheFile::Install();
        // The deformation code sits with the animation sources and is reached through a stored
        // function pointer instead of a direct call. Without this line the hook would keep
        // whatever value it had before, and DeformGeometry would not be reached through it. The
        // signature of DeformGeometry has to stay in step with the type the setter takes.
        ZevSetGeometryDeformationHook(&ZevDeformationsEvaluator::DeformGeometry);
        // DocumentInfoOf is in the unnamed namespace and has no name outside this source file, so
        // this pointer is the way other code gets to it. The resolver can then ask for a
        // document's information record while passing and receiving plain ZevObject pointers.
        ZevExternalRefResolver::SetDocumentInfoLookup(&DocumentInfoOf);
        // Another create and destroy pair, this time tied to a manager. The registry is not
        // created here, because no manager needs to exist during static initialisation. What the
        // first function makes is meant to be given up by the second, so the two have to be
        // replaced together.
        ZevSetIOPluginRegistryHooks(&ZevIOPluginRegistry::CreateForManager, &ZevIOPluginRegistry::DestroyForManager);
        // Fills the reader and writer slots in the same pass, so they are set before main uses a
        // plug-in. This reference is also what makes the linker pull in zev_format_creators.cpp,
        // and through it the format libraries named there. A program that links this table
        // therefore needs those libraries on its link line too.
        ZevInstallFormatCreators();
    }
};
// Constructing this object is what performs the installation, although nothing refers to it by
// name. It stands below kRows, kTable and DocumentInfoOf because the constructor uses them, and
// objects within one source file are initialised from top to bottom. Deleting it as an unused
// variable would leave the class table, the hooks and the format slots unset while everything
// still compiled.
const Installer gInstaller;

} // namespace

// A const at namespace scope is private to its source file by default, so extern is needed to make
// the symbol visible to the linker. The extern "C" part keeps the name free of C++ mangling, so a
// link option can spell it as written here. It stands outside the unnamed namespace because names
// in there have internal linkage. The linker needs the symbol and not its value; a rename has to
// be made in the header and in the link option as well.
extern "C" const int ZevBuiltInClassesLinked = 1;
