// The document's asset, the instanced visual scene, its extensions and the
// node hierarchy with the attributes its instances bring.

#include "scene/formats/collada/collada_file_reader.h"
#include "scene/formats/collada/collada_node_turn.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_time_mode.h"
#include "scene/core/zev_time_span.h"
#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"

#include <cmath>
#include <cstring>

namespace {

// Skips the text and comment nodes libxml2 keeps among the children. A null parent gives null, so
// a loop over a missing element simply does not run.
xmlNode* ColladaFirstElementChild(const xmlNode* element)
{
    for (xmlNode* child = element ? element->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            return child;
    }
    return nullptr;
}

// The step that goes with ColladaFirstElementChild. Unlike it, this one needs an element that is
// not null, which the loops ensure by testing before they step.
xmlNode* ColladaNextElement(const xmlNode* element)
{
    for (xmlNode* child = element->next; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            return child;
    }
    return nullptr;
}

// A node that holds nothing but a camera, or nothing at all, as the view
// cameras of modelling programs ("persp", "top" ...) do. Transforms and
// extras do not count; any other instance or a child node does.
bool ColladaHoldsNothingButACamera(const xmlNode* element)
{
    for (xmlNode* child = ColladaFirstElementChild(element); child; child = ColladaNextElement(child)) {
        if (ColladaSupport::IsNamed(child, "node") || ColladaSupport::IsNamed(child, "instance_node") ||
            ColladaSupport::IsNamed(child, "instance_geometry") ||
            ColladaSupport::IsNamed(child, "instance_controller") || ColladaSupport::IsNamed(child, "instance_light"))
            return false;
    }
    return true;
}

} // namespace

// Carries the asset's axis, unit and document texts over to the scene. Settings and info may each
// be null, and the part that needs the missing one is then skipped. Elements not named here are
// passed over without a report.
bool ColladaFileReader::ReadAsset(xmlNode* asset, ZevGlobalSettings* settings, ZevDocumentInfo* info)
{
    for (xmlNode* child = ColladaFirstElementChild(asset); child; child = ColladaNextElement(child)) {
        if (ColladaSupport::IsNamed(child, "up_axis")) {
            const ZevString word = ColladaSupport::FirstWord(child);
            // Starts as the Y_UP system, so that "Y_UP" needs no branch and an unrecognised word
            // falls back to it after the warning. Without an <up_axis> element the settings keep
            // the axes they have.
            ZevAxisSystem axes(2, 2, 0);
            if (word == "X_UP")
                axes = ZevAxisSystem(1, 2, 0);
            else if (word == "Z_UP")
                axes = ZevAxisSystem(3, -2, 0);
            else if (word != "Y_UP")
                ReportWarning(ZevString("Unrecognized up_axis value: ") + word);
            if (settings)
                settings->SetAxisSystem(axes);
        } else if (ColladaSupport::IsNamed(child, "unit")) {
            if (settings)
                settings->SetSystemUnit(ColladaSupport::ReadUnit(child));
        } else if (ColladaSupport::IsNamed(child, "contributor")) {
            // The test of info in the loop condition skips the whole contributor when there is
            // nowhere to store it. With several contributors, a later author or comment replaces
            // an earlier one.
            for (xmlNode* item = ColladaFirstElementChild(child); item && info; item = ColladaNextElement(item)) {
                // The whole text: a name or a comment of several words stays whole.
                if (ColladaSupport::IsNamed(item, "author"))
                    info->mAuthor = ColladaSupport::WithoutLayout(ColladaSupport::GetElementText(item));
                else if (ColladaSupport::IsNamed(item, "comments"))
                    info->mComment = ColladaSupport::WithoutLayout(ColladaSupport::GetElementText(item));
            }
        } else if (info) {
            // Picks the field to fill, or null for elements that have none, such as dates. The
            // tests run before the text is fetched, so the assignment is written once for all
            // four.
            ZevString* field = ColladaSupport::IsNamed(child, "title")      ? &info->mTitle
                               : ColladaSupport::IsNamed(child, "subject")  ? &info->mSubject
                               : ColladaSupport::IsNamed(child, "keywords") ? &info->mKeywords
                               : ColladaSupport::IsNamed(child, "revision") ? &info->mRevision
                                                                 : nullptr;
            if (field)
                *field = ColladaSupport::WithoutLayout(ColladaSupport::GetElementText(child));
        }
    }
    return true;
}

// Finds the visual scene the document instances and hands it to ReadVisualScene. False means that
// no scene was built. Parts the format lets a document omit are reported as warnings, references
// that lead nowhere as errors.
bool ColladaFileReader::ReadScene(xmlNode* root)
{
    // The format makes both optional: a document of libraries alone, or of
    // physics scenes, is sound, only nothing this reader builds a scene of.
    xmlNode* scene = ColladaSupport::FindChildElement(root, "scene");
    if (!scene) {
        // A document of nothing but its asset is an empty scene, and reads
        // as one; libraries no scene instantiates are left out, which is said.
        bool holdsLibrary = false;
        // The 8 is the length of "library_", so "library_geometries" and "library_lights" match
        // alike. The loop stops at the first match, as one is enough for the warning.
        for (xmlNode* child = ColladaFirstElementChild(root); child && !holdsLibrary; child = ColladaNextElement(child))
            holdsLibrary = xmlStrncmp(child->name, ZevXmlText("library_"), 8) == 0;
        if (holdsLibrary)
            ReportWarning("There is no <scene> element in this COLLADA file.");
        return false;
    }
    mUnknownElements.Note(scene);
    xmlNode* instance = ColladaSupport::FindChildElement(scene, "instance_visual_scene");
    if (!instance) {
        ReportWarning("There is no <instance_visual_scene> element in the <scene> element.");
        return false;
    }
    // Tested before the ID is looked up: only the part after "#" is compared below, and it could
    // match a scene of this document by chance.
    if (SaysOtherDocument(ColladaSupport::GetAttribute(instance, "url")))
        return false;
    ZevString documentPart;
    const ZevString id = ColladaSupport::GetUrlReference(instance, documentPart);
    xmlNode* library = ColladaSupport::FindChildElement(root, "library_visual_scenes");
    if (!library) {
        ReportError("There is no <library_visual_scene> element in this COLLADA file.");
        return false;
    }
    xmlNode* visualScene = ColladaSupport::FindChildElement(library, "visual_scene");
    while (visualScene && ColladaSupport::GetAttribute(visualScene, "id") != id)
        visualScene = ColladaSupport::FindChildElement(library, "visual_scene", visualScene);
    if (!visualScene) {
        // An ID that exists in the library on another kind of element gets a message of its own,
        // since the mistake is then the reference's target and not a missing element.
        if (xmlNode* other = ColladaSupport::FindChildByAttribute(library, "id", id, ""))
            ReportError(ZevString("The <instance_visual_scene> element names \"") +
                        ColladaSupport::GetAttribute(instance, "url") + "\", which is <" + ZevPlainText(other->name) +
                        ">, not <visual_scene>.");
        else
            ReportError(ZevString("There is no <visual_scene> element with ID \"") + id + "\".");
        return false;
    }
    return ReadVisualScene(visualScene, mScene);
}

// Reads the nodes in document order, then settles what needs the whole hierarchy: skins, look-at
// targets and the unit. The reader's node maps are filled by ReadNode along the way, so these last
// steps cannot move into the loop.
bool ColladaFileReader::ReadVisualScene(xmlNode* visualScene, ZevScene* scene)
{
    ColladaSupport::SetNameAndColladaId(scene, ColladaSupport::GetAttribute(visualScene, "name"),
                                        ColladaSupport::GetAttribute(visualScene, "id"));
    // The unit the document's asset set, kept as the one the finished scene is to be in. The
    // second variable starts equal to it and changes only if the visual scene has an asset with a
    // unit of its own.
    const ZevSystemUnit documentUnit = mSettings ? mSettings->GetSystemUnit() : ZevSystemUnit();
    ZevSystemUnit unit = documentUnit;
    for (xmlNode* child = ColladaFirstElementChild(visualScene); child; child = ColladaNextElement(child)) {
        if (ColladaSupport::IsNamed(child, "node")) {
            // Null is a normal answer here: ReadNode leaves out the view cameras of modelling
            // programs and nodes it could not create.
            if (ZevNode* node = ReadNode(child))
                scene->GetRootNode()->AddChild(node);
        } else if (ColladaSupport::IsNamed(child, "extra")) {
            for (xmlNode* technique = ColladaSupport::FindChildElement(child, "technique"); technique;
                 technique = ColladaSupport::FindChildElement(child, "technique", technique)) {
                const ZevString profile = ColladaSupport::GetAttribute(technique, "profile");
                if (profile == "MAX3D")
                    ReadVisualSceneMax3d(technique, scene);
                else if (profile == "FCOLLADA")
                    ReadVisualSceneFcollada(technique, scene);
                else if (profile == "MAYA")
                    ReadVisualSceneMaya(technique);
                else
                    ReportWarning(ZevString("The unsupported technique element with profile \"") + profile +
                                  "\" in visual_scene element \"" + ColladaSupport::GetAttribute(visualScene, "id") +
                                  "\"");
            }
        } else if (ColladaSupport::IsNamed(child, "asset")) {
            if (xmlNode* unitElement = ColladaSupport::FindChildElement(child, "unit"))
                unit = ColladaSupport::ReadUnit(unitElement);
        } else if (ColladaSupport::IsNamed(child, "evaluate_scene")) {
            // Render passes: the format's own, nothing a scene here holds.
            ReportWarning(ZevString("Structure ") + ZevPlainText(child->name) + " unknown");
        } else {
            ReportError(ZevString("Structure ") + ZevPlainText(child->name) + " unknown");
        }
    }
    // Left until all nodes are read, because the joints of a skin may stand later in the document
    // than the node that instances it.
    for (auto& skin : mSkins)
        ReadSkin(skin.value);
    // Pairs of a node and the ID of its target, gathered by ReadNodeZev. A target may be a node
    // read after the one that looks at it, so the IDs are resolved only now; an ID without a node
    // leaves no target.
    for (auto& lookAt : mLookAts) {
        const auto* target = mNodes.Find(lookAt.value);
        if (target && target->value)
            lookAt.key->SetTarget(target->value);
    }
    // Done last, when every child hangs below the root; a node added afterwards would keep its
    // size in the other unit. Equal units need no conversion.
    if (unit != documentUnit)
        documentUnit.ApplyToChildren(scene->GetRootNode(), unit);
    return true;
}

// Takes the frame rate from the MAX3D extension and reports other elements. The result is true in
// every case, as nothing here stops the scene from being read.
bool ColladaFileReader::ReadVisualSceneMax3d(xmlNode* technique, ZevScene* scene)
{
    ZevGlobalSettings* settings = scene->GetGlobalSettings();
    for (xmlNode* child = ColladaFirstElementChild(technique); child; child = ColladaNextElement(child)) {
        if (!ColladaSupport::IsNamed(child, "frame_rate")) {
            ReportWarning(ZevString("The unsupported element in visual_scene MAX3D extension: \"") +
                          ZevPlainText(child->name) + "\"");
            continue;
        }
        const double rate = ColladaSupport::ElementReal(child);
        // A rate that is zero, negative or not finite cannot describe a time mode, so it is
        // dropped and the scene keeps the mode it has.
        if (!std::isfinite(rate) || rate <= 0.0)
            continue;
        int mode = ZevGetTimeModeFromFrameRate(rate, 1e-8);
        // Mode 14 is stored together with the rate itself. A lookup result of 0 is turned into 14
        // as well, so that a rate with no mode of its own is kept as a number instead of being
        // lost.
        if (mode == 0 || mode == 14) {
            mode = 14;
            if (settings)
                settings->SetCustomFrameRate(rate);
        }
        if (settings)
            settings->SetTimeMode(mode);
    }
    return true;
}

// Takes the start and end of the timeline from the FCOLLADA extension, in seconds. Either element
// may be missing or come first, because each one changes its own end of the stored span.
bool ColladaFileReader::ReadVisualSceneFcollada(xmlNode* technique, ZevScene* scene)
{
    ZevGlobalSettings* settings = scene->GetGlobalSettings();
    for (xmlNode* child = ColladaFirstElementChild(technique); child; child = ColladaNextElement(child)) {
        const bool start = ColladaSupport::IsNamed(child, "start_time");
        if (!start && !ColladaSupport::IsNamed(child, "end_time")) {
            ReportWarning(ZevString("The unsupported element in visual_scene FCOLLADA extension: \"") +
                          ZevPlainText(child->name) + "\"");
            continue;
        }
        if (!settings)
            continue;
        ZevTimeSpan span;
        // The current span is fetched and written back for every element: setting a fresh one for
        // <start_time> would wipe the stop that an earlier <end_time> had stored.
        settings->GetTimelineDefaultTimeSpan(span);
        ZevTime time;
        time.SetSeconds(ColladaSupport::ElementReal(child));
        if (start)
            span.SetStart(time);
        else
            span.SetStop(time);
        settings->SetTimelineDefaultTimeSpan(span);
    }
    return true;
}

// Looks through the scene's layers by name before making a new one. The "layer" attribute of a
// node and the <layer> element of the MAYA extension thus lead to the same layer object when they
// use the same name.
ZevDisplayLayer* ColladaFileReader::FindOrCreateDisplayLayer(const ZevString& name)
{
    const ZevCriteria criteria = ZevCriteria::ObjectType(ZevDisplayLayer::ClassId);
    const int count = mScene->GetRootProperty().GetSrcObjectCount(criteria);
    for (int i = 0; i < count; ++i) {
        ZevObject* layer = mScene->GetRootProperty().GetSrcObject(criteria, i);
        // The criteria let through display layers only, which is what makes the cast below valid.
        if (layer && name == layer->GetName())
            return static_cast<ZevDisplayLayer*>(layer);
    }
    return ZevDisplayLayer::Create(mScene, name);
}

// Reads <layer> elements whose text lists node IDs separated by blanks. The IDs are looked up in
// mNodes, so nodes must have been read before the extension; one that comes after it, or that was
// left out, is passed over.
bool ColladaFileReader::ReadVisualSceneMaya(xmlNode* technique)
{
    for (xmlNode* child = ColladaFirstElementChild(technique); child; child = ColladaNextElement(child)) {
        if (!ColladaSupport::IsNamed(child, "layer")) {
            ReportWarning(ZevString("The unsupported element in visual_scene MAYA extension: \"") +
                          ZevPlainText(child->name) + "\"");
            continue;
        }
        const ZevString name = ColladaSupport::GetAttribute(child, "name");
        // Layers are found again by name, so one without a name could not be told from another.
        if (name.IsEmpty())
            continue;
        ZevDisplayLayer* layer = FindOrCreateDisplayLayer(name);
        const ZevString text = ColladaSupport::GetElementText(child);
        // The cursor points into the text's buffer and ParseToken moves it forward, so the text
        // has to stay alive and unchanged until the loop ends.
        const char* cursor = text;
        ZevString word;
        while (layer && ColladaSupport::ParseToken(cursor, word, &cursor)) {
            const auto* found = mNodes.Find(word);
            // A node may already be in the layer through its "layer" attribute, which ReadNode
            // handled; the test keeps it from being connected a second time.
            if (found && found->value && !layer->HasMember(found->value))
                layer->ConnectMember(found->value);
        }
    }
    return true;
}

// Refuses the IDs modelling programs give their view cameras. Whole IDs are compared, so "persp1"
// or "topLamp" is accepted. ReadNode asks this only about nodes that hold nothing but a camera, so
// a group called "left" with geometry in it is kept.
bool ColladaFileReader::AcceptNodeId(const ZevString& id)
{
    for (const char* camera : {"persp", "top", "bottom", "left", "right", "side", "front", "back"}) {
        if (id == camera) {
            ReportWarning(ZevString("Camera ") + id + " will not be imported.");
            return false;
        }
    }
    return true;
}

namespace {

// Whether an instance that gives a node its attribute follows the element
// among its siblings.
bool ColladaInstanceFollows(const xmlNode* element)
{
    // <instance_node> is not among the names, since what it brings is added as a child of the node
    // and needs no holder for an attribute.
    for (const xmlNode* next = ColladaNextElement(element); next; next = ColladaNextElement(next)) {
        if (ColladaSupport::IsNamed(next, "instance_geometry") || ColladaSupport::IsNamed(next, "instance_controller") ||
            ColladaSupport::IsNamed(next, "instance_light") || ColladaSupport::IsNamed(next, "instance_camera"))
            return true;
    }
    return false;
}

} // namespace

// Builds a node with its transforms, attributes and children, calling itself for nested <node>
// elements. COLLADA lets a node have several instances; the first goes on the node itself and
// later ones on child nodes, with "holder" standing for the one that takes the next attribute.
// Null means the node is left out, along with all below it.
ZevNode* ColladaFileReader::ReadNode(xmlNode* element)
{
    const ZevString name = ColladaSupport::GetAttribute(element, "name");
    const ZevString id = ColladaSupport::GetAttribute(element, "id");
    const ZevString sid = ColladaSupport::GetAttribute(element, "sid");
    const ZevString layerName = ColladaSupport::GetAttribute(element, "layer");
    // Used in messages only: the name helps to find a node that has no ID.
    const ZevString label = id.IsEmpty() ? name : id;
    // The ID test comes first and ends the condition when it refuses, so EnterNode is not called
    // for a view camera that is left out.
    if ((ColladaHoldsNothingButACamera(element) && !AcceptNodeId(id)) || !EnterNode(element))
        return nullptr;
    ZevDisplayLayer* layer = layerName.IsEmpty() ? nullptr : FindOrCreateDisplayLayer(layerName);
    ZevNode* node = ZevNode::Create(mScene, "");
    if (!node)
        return nullptr;
    if (layer)
        layer->ConnectMember(node);
    // Counts the nesting for the calls of ReadNode made inside the loop. There is no return
    // between here and the decrement; a new one would leave the count too high for the rest of the
    // document.
    ++mNodeDepth;
    // Has to run before the instances are read: the light and camera branches take the
    // post-rotation this call may have set and change it.
    ReadNodeTransforms(element, node);
    ZevNode* holder = node;
    for (xmlNode* child = ColladaFirstElementChild(element); child; child = ColladaNextElement(child)) {
        ZevString documentPart;
        const ZevString url = ColladaSupport::GetUrlReference(child, documentPart);
        if (ColladaSupport::IsNamed(child, "instance_geometry")) {
            ZevStringList symbols;
            // Comes before the geometry because ReadGeometry needs the symbols collected here.
            ReadBindMaterial(holder, child, symbols);
            const xmlNode* instanced = InstancedElement(child, kGeometries, url, label);
            if (ZevGeometry* geometry = instanced ? ReadGeometry(url, symbols) : nullptr) {
                // On the node itself this name is provisional, as the node is named from its
                // element after the loop. On a further holder it stays and is the name that child
                // node goes by.
                holder->SetName(geometry->GetName());
                ColladaLibraryEntry* entry = FindEntry(url);
                if (entry) {
                    // One <geometry> may have given several objects, and all that are geometries
                    // go on the same holder. The geometry returned by ReadGeometry is set by
                    // itself only if this added nothing.
                    for (ZevObject* object : entry->objects) {
                        if (object && object->GetClassId().Is(ZevGeometry::ClassId))
                            holder->AddNodeAttribute(static_cast<ZevGeometry*>(object));
                    }
                }
                if (!entry || !holder->GetNodeAttribute())
                    holder->SetNodeAttribute(geometry);
            } else if (instanced) {
                // Reported only when the element was found: InstancedElement has already reported
                // a reference that leads nowhere, and a second message would repeat the same loss.
                ReportInstanceLoss(child, label, ", which gives no geometry.", GeometryOfUnreadForm(url));
            }
        } else if (ColladaSupport::IsNamed(child, "instance_controller")) {
            ZevStringList symbols;
            ReadBindMaterial(holder, child, symbols);
            if (InstancedElement(child, kControllers, url, label)) {
                if (ZevGeometry* geometry = ReadController(url, symbols)) {
                    holder->SetName(geometry->GetName());
                    holder->SetNodeAttribute(geometry);
                } else {
                    ReportInstanceLoss(child, label, ", which gives no geometry.", GeometryOfUnreadForm(url));
                }
            }
        } else if (ColladaSupport::IsNamed(child, "instance_light")) {
            ZevObject* object = InstancedElement(child, kLights, url, label) ? GetLibraryObject(kLights, url) : nullptr;
            if (object && object->GetClassId().Is(ZevLight::ClassId)) {
                auto* light = static_cast<ZevLight*>(object);
                holder->SetName(light->GetName());
                const int type = light->LightType.Get();
                if (type == 1 || type == 2) {
                    // The writer's turn read as a post-rotation is taken off, not overwritten.
                    holder->SetPostRotation(ZevNode::kSourcePivot,
                                            ColladaTurnPostRotation(ZevVector4(-90, 0, 0),
                                                                    holder->GetPostRotation(ZevNode::kSourcePivot)));
                    holder->SetRotationActive(true);
                }
                holder->SetNodeAttribute(light);
            }
        } else if (ColladaSupport::IsNamed(child, "instance_camera")) {
            ZevObject* object = InstancedElement(child, kCameras, url, label) ? GetLibraryObject(kCameras, url) : nullptr;
            if (object && object->GetClassId().Is(ZevCamera::ClassId)) {
                auto* camera = static_cast<ZevCamera*>(object);
                holder->SetName(camera->GetName());
                ZevVector4 eye, interest, up;
                ZevAffineMatrix basis;
                // With a <lookat>, eye, interest point and up vector go to the camera, while the
                // rotation from the basis replaces the one on the holder. Without it the camera
                // keeps its library values and the node the transforms read before.
                if (ReadLookAt(element, eye, interest, up, basis)) {
                    camera->Position.Set(ZevDouble3(eye[0], eye[1], eye[2]));
                    camera->InterestPosition.Set(ZevDouble3(interest[0], interest[1], interest[2]));
                    camera->UpVector.Set(ZevDouble3(up[0], up[1], up[2]));
                    const ZevVector4 rotation = basis.GetRotation();
                    holder->LclRotation.Set(ZevDouble3(rotation[0], rotation[1], rotation[2]));
                    camera->FocusSource.Set(0);
                    // The distance from the eye to the interest point: an eye at (0, 0, 5) looking
                    // at the origin gives 5. The fourth component is left out, as it is no part of
                    // the position.
                    const ZevVector4 d = interest - eye;
                    camera->FocusDistance.Set(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
                }
                // As for lights, the turn is combined with the post-rotation already on the holder
                // instead of replacing it, here with -90 in the second component.
                holder->SetPostRotation(ZevNode::kSourcePivot,
                                        ColladaTurnPostRotation(ZevVector4(0, -90, 0),
                                                                holder->GetPostRotation(ZevNode::kSourcePivot)));
                holder->SetRotationActive(true);
                holder->SetNodeAttribute(camera);
            }
        } else if (ColladaSupport::IsNamed(child, "node")) {
            // Child nodes go below the node and not below the holder, so they do not depend on
            // which instance came before. The "continue" skips the holder step, which concerns
            // attributes only.
            if (ZevNode* childNode = ReadNode(child))
                node->AddChild(childNode);
            continue;
        } else if (ColladaSupport::IsNamed(child, "instance_node")) {
            if (InstancedElement(child, kNodes, url, label)) {
                ZevObject* object = GetLibraryObject(kNodes, url);
                if (object && object->GetClassId().Is(ZevNode::ClassId))
                    node->AddChild(static_cast<ZevNode*>(object));
            }
            // No further report is needed: InstancedElement has spoken for a reference that
            // failed.
            continue;
        } else if (ColladaSupport::IsNamed(child, "extra")) {
            for (xmlNode* technique = ColladaSupport::FindChildElement(child, "technique"); technique;
                 technique = ColladaSupport::FindChildElement(child, "technique", technique)) {
                const ZevString profile = ColladaSupport::GetAttribute(technique, "profile");
                if (profile == "FCOLLADA")
                    ReadNodeFcollada(technique, node);
                else if (profile == "XSI")
                    ReadNodeXsi(technique, node);
                else if (profile == "ZEV")
                    ReadNodeZev(technique, node);
                else
                    ReportWarning(ZevString("The unsupported technique element with profile \"") + profile +
                                  "\" in node element \"" + id + "\"");
            }
            continue;
        } else if (ColladaSupport::IsNamed(child, "lookat") || ColladaSupport::IsNamed(child, "matrix") || ColladaSupport::IsNamed(child, "rotate") ||
                   ColladaSupport::IsNamed(child, "scale") || ColladaSupport::IsNamed(child, "skew") ||
                   ColladaSupport::IsNamed(child, "translate") || ColladaSupport::IsNamed(child, "asset")) {
            // Transforms were read in one go by ReadNodeTransforms before the loop; they are named
            // here so that they are not reported as unknown.
            continue;
        } else {
            ReportError(ZevString("Structure ") + ZevPlainText(child->name) + " unknown");
            continue;
        }
        // The first attribute goes on the node, each further one on a child
        // node of its own, made here (before whatever the elements between
        // make) only when another instance follows: an unused one would only
        // be destroyed again.
        if (holder->GetNodeAttribute()) {
            // A further holder is attached only once it has its attribute, so one that stays empty
            // has no parent and can simply be destroyed after the loop. The node itself must not
            // become its own child.
            if (holder != node)
                node->AddChild(holder);
            // For a geometry, a light and a <node>: the geometry goes on the node, a new holder is
            // made because the light follows, the light goes on it, and then the holder becomes
            // null. An instance that gives nothing leaves the holder free for the next one.
            if (!ColladaInstanceFollows(child)) {
                // Only elements that use no holder are left.
                holder = nullptr;
                continue;
            }
            holder = ZevNode::Create(mScene, "");
            if (!holder)
                break;
            if (layer)
                layer->ConnectMember(holder);
        }
    }
    // Happens when an instance did follow but gave no attribute, for example because its reference
    // was broken.
    if (holder && holder != node && !holder->GetNodeAttribute())
        holder->Destroy();
    --mNodeDepth;
    // Comes after the loop because the instance branches have put their attribute's name on the
    // node.
    ColladaSupport::SetNameAndColladaId(node, name, id);
    // A joint without an attribute becomes a limb skeleton, and another node gets a null attribute
    // if it has no children either. A plain group with children stays without one, and a joint
    // that carries geometry keeps the geometry.
    if (!node->GetNodeAttribute()) {
        if (ColladaSupport::GetAttribute(element, "type") == "JOINT") {
            ZevSkeleton* skeleton = ZevSkeleton::Create(mScene, "");
            if (skeleton) {
                ColladaSupport::SetNameAndColladaId(skeleton, name, id);
                skeleton->SetSkeletonType(ZevSkeleton::eLimbNode);
                node->SetNodeAttribute(skeleton);
            }
        } else if (node->GetChildCount() == 0) {
            if (ZevNull* null = ZevNull::Create(mScene, ""))
                node->SetNodeAttribute(null);
        }
    }
    // The value is assigned after the insertion as well, so an ID that occurs twice ends up at the
    // node finished last. A parent is finished after its children.
    if (!id.IsEmpty())
        mNodes.Insert(id, node).node->value = node;
    // COLLADA requires a sid to be unique only within its scope, so the same one may occur in
    // several places; the map holds the node finished last.
    if (!sid.IsEmpty())
        mSidNodes.Insert(sid, node).node->value = node;
    return node;
}

// Takes the visibility as a number straight into the node's property; other elements of the
// extension are reported.
bool ColladaFileReader::ReadNodeFcollada(xmlNode* technique, ZevNode* node)
{
    for (xmlNode* child = ColladaFirstElementChild(technique); child; child = ColladaNextElement(child)) {
        if (ColladaSupport::IsNamed(child, "visibility"))
            node->Visibility.Set(ColladaSupport::ElementReal(child));
        else
            ReportWarning(ZevString("The unsupported element in node FCOLLADA extension: \"") +
                          ZevPlainText(child->name) + "\"");
    }
    return true;
}

// Visibility stands in a child marked with the sid "visibility", as a word. "TRUE" and "FALSE" are
// compared in capitals, and other words leave the node as it is.
bool ColladaFileReader::ReadNodeXsi(xmlNode* technique, ZevNode* node)
{
    for (xmlNode* child = ColladaFirstElementChild(technique); child; child = ColladaNextElement(child)) {
        if (!ColladaSupport::IsNamed(child, "SI_Visibility")) {
            ReportWarning(ZevString("The unsupported element in node XSI extension: \"") + ZevPlainText(child->name) +
                          "\"");
            continue;
        }
        xmlNode* value = ColladaSupport::FindChildByAttribute(child, "sid", "visibility", "");
        if (!value)
            continue;
        const ZevString word = ColladaSupport::FirstWord(value);
        if (word == "TRUE")
            node->Visibility.Set(1.0);
        else if (word == "FALSE")
            node->Visibility.Set(0.0);
    }
    return true;
}

// Notes which node this one looks at. The target may not have been read yet, so just its ID is
// stored; ReadVisualScene sets the targets once all nodes exist.
bool ColladaFileReader::ReadNodeZev(xmlNode* technique, ZevNode* node)
{
    for (xmlNode* child = ColladaFirstElementChild(technique); child; child = ColladaNextElement(child)) {
        if (!ColladaSupport::IsNamed(child, "target")) {
            ReportWarning(ZevString("The unsupported element in node ZEV extension: \"") + ZevPlainText(child->name) +
                          "\"");
            continue;
        }
        const ZevString word = ColladaSupport::FirstWord(child);
        // Drops the first character, so "#cube" is kept as "cube", the form in which mNodes holds
        // its IDs. An empty word is skipped, and a second <target> replaces the first.
        if (!word.IsEmpty())
            mLookAts.Insert(node, word.Mid(1)).node->value = word.Mid(1);
    }
    return true;
}

// Finds the element an instance names and checks that it is of the kind the library holds. Each
// way to a null result has already been reported, so callers need not and should not report it
// again.
xmlNode* ColladaFileReader::InstancedElement(xmlNode* instance, const ColladaLibrary& library, const ZevString& id,
                                             const ZevString& node)
{
    // Comes first because the ID holds only the part after "#": "other.dae#cube" would otherwise
    // be looked up as "cube" here and could hit an unrelated element.
    if (SaysOtherDocument(ColladaSupport::GetAttribute(instance, "url")))
        return nullptr;
    const ColladaLibraryEntry* entry = FindEntry(id);
    // Entries are found by ID whatever their kind, so an <instance_light> may well name a
    // <camera>. Such an entry counts as lost and gets its own message below.
    if (entry && ColladaSupport::IsNamed(entry->element, library.item))
        return entry->element;
    if (!entry)
        ReportInstanceLoss(instance, node, ZevString(", but no <") + library.item + "> element has that ID.");
    else
        ReportInstanceLoss(instance, node, ZevString(", which is <") + ZevPlainText(entry->element->name) + ">, not <" +
                                               library.item + ">.");
    return nullptr;
}

// Words all messages about an instance that brought nothing. The reason follows directly on the
// closing quote, so callers begin it with a comma. The last argument makes it a warning, for
// content that is valid but that this reader does not take in, instead of an error.
void ColladaFileReader::ReportInstanceLoss(xmlNode* instance, const ZevString& node, const ZevString& why, bool unread)
{
    const ZevString text = ZevString("The <") + ZevPlainText(instance->name) + "> element of node \"" + node +
                           "\" names \"" + ColladaSupport::GetAttribute(instance, "url") + "\"" + why;
    if (unread)
        ReportWarning(text);
    else
        ReportError(text);
}

bool ColladaFileReader::NamesOtherDocument(const ZevString& reference) const
{
    // Find gives a negative number without a "#" and 0 for "#cube"; both stay in this document. In
    // "models/a.dae", the reference "a.dae#cube" is joined to "models/a.dae" and equals the
    // document's own path, while "b.dae#cube" does not.
    const int hash = reference.Find('#');
    return hash > 0 && ZevPathUtils::Join(ZevPathUtils::GetFolderName(mFileName),
                                          reference.Left(static_cast<size_t>(hash)), true) !=
                           ZevPathUtils::Normalize(mFileName);
}

// The test together with its warning, so callers just give up when it is true. Every call with
// such a reference reports again, which is why one place should ask about it once.
bool ColladaFileReader::SaysOtherDocument(const ZevString& reference)
{
    if (!NamesOtherDocument(reference))
        return false;
    ReportWarning(ZevString("External file reference is not supported: \"") + reference + "\"");
    return true;
}

// Decides how a lost geometry is reported: true if the document is sound but uses a form this
// reader does not build, false if the document itself is at fault. ReadNode passes the result on
// to ReportInstanceLoss.
bool ColladaFileReader::GeometryOfUnreadForm(const ZevString& id)
{
    ZevString at = id;
    ColladaNameSet passed;
    // Controllers lead to their base through skins and morphs, as far as
    // the reader follows them; a chain that runs on is the reader's limit.
    for (int depth = 0; depth <= kMaximumNesting; ++depth) {
        const ColladaLibraryEntry* entry = FindEntry(at);
        // The set of IDs passed ends a chain that returns to itself: if one controller names a
        // second and the second names the first, the third step finds the ID already there. This
        // and a missing entry are faults of the document, hence false.
        if (!entry || !passed.Insert(at, true).inserted)
            return false;
        if (ColladaSupport::IsNamed(entry->element, "geometry")) {
            // A mesh is the form the reader does build, so if it gave no geometry, the cause lies
            // in its content and is reported as an error.
            if (ColladaSupport::FindChildElement(entry->element, "mesh"))
                return false;
            for (const char* form : {"convex_mesh", "spline", "brep"}) {
                if (ColladaSupport::FindChildElement(entry->element, form))
                    return true;
            }
            return false;
        }
        xmlNode* deformer = ColladaSupport::FindChildElement(entry->element, "morph");
        if (!deformer)
            deformer = ColladaSupport::FindChildElement(entry->element, "skin");
        if (!ColladaSupport::IsNamed(entry->element, "controller") || !deformer)
            return false;
        // The base lies in another document and cannot be followed; the warning has just been
        // given, so the loss itself is no error either.
        if (SaysOtherDocument(ColladaSupport::GetAttribute(deformer, "source")))
            return true;
        // One step down the chain: a skin over a morph over a geometry takes three rounds, the
        // last of which ends in the geometry branch above.
        at = ColladaSupport::GetSourceReference(deformer);
    }
    return true;
}
