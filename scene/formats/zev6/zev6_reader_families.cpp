// The ZEV 6 reader's object creation by class id, the resolution of its
// References entries against loaded documents, the stripping of document
// prefixes, the redirection of connections from nodes to attributes, and
// the registration of time warps.

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/core/zev_manager.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_reader_guards.h"
#include "scene/formats/zev6/zev6_reference_list.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/geometry/zev_texture.h"

// Creates objects by class id, fills reference entries with objects of loaded documents, moves
// connection ends from nodes to their attributes and registers time warps. Creation and the
// stripping of prefixes are handed on to the ZEV 7 code. ResolveReferences and
// RedirectConnectionToAttribute hand back their results by changing what the caller passed in, and
// leave it as it was when nothing matches.
ZevObject* Zev6FileReader::CreateObjectOfClassId(ZevManager& manager, const char* name, ZevObject* referencedObject,
                                                 const ZevClassId& classId, Zev7PropertyTemplateMap* templates)
{
    return Zev7CreateObjectFromReference(manager, name, referencedObject, classId, templates);
}

void Zev6FileReader::ResolveReferences(Zev6ReferenceList& list, ZevDocument* document, ZevDocument* otherDocument,
                                       bool forceExternal)
{
    if (!document || !otherDocument)
        return;
    // Another root makes an object external by itself; the flag is for libraries under the same
    // root, which would otherwise count as internal.
    const bool external = forceExternal || document->GetRootDocument() != otherDocument->GetRootDocument();
    const ZevString path = otherDocument->GetPathToRootDocument();
    const ZevProperty& root = otherDocument->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        ZevObject* object = root.GetSrcObject(i);
        // A document inside the other one is searched in turn and never matched as an object. That
        // call works out its own path, so entries are compared with the path of the document that
        // directly holds the object.
        if (ZevDocument* sub = ZevDocument::Cast(object)) {
            ResolveReferences(list, document, sub, forceExternal);
            continue;
        }
        const ZevString prefixed = object->GetNameWithPrefix();
        // The loop does not stop at a match, because several entries may name the same object. If
        // two objects fit one entry, the later one replaces the earlier.
        for (int e = 0; e < list.GetCount(); ++e) {
            Zev7ReferenceEntry& entry = list.GetEntry(e);
            if (entry.documentPath == path && entry.objectName == prefixed) {
                entry.object = object;
                entry.external = external;
            }
        }
    }
}

void Zev6FileReader::StripDocumentPrefixes(ZevDocument* document) { Zev7FileReader::StripDocumentPrefixes(document); }

void Zev6FileReader::RedirectConnectionToAttribute(ZevObject*& source, ZevObject*& destination)
{
    ZevNode* node = ZevNode::Cast(destination);
    if (!source || !node)
        return;
    // Deformers and weighted maps always go to the attribute. A texture does so only on a light or
    // camera node and otherwise stays connected to the node itself.
    const bool toAttribute = ZevIsOf(source, ZevDeformer::ClassId) ||
                             ZevIsOf(source, ZevGeometryWeightedMap::ClassId) ||
                             (ZevIsOf(source, ZevTexture::ClassId) && (node->GetLight() || node->GetCamera()));
    if (toAttribute)
        destination = node->GetSrcObject<ZevNodeAttribute>(0);
}

void Zev6FileReader::RegisterTimeWarp(int id, KFCurveNode* curveNode, ZevSortedPointerMap& curveNodeMap,
                                      ZevSortedPointerMap& curveMap, ZevScene* scene)
{
    const uint64_t key = KFCurveNodeTimeWarpRegistry::KeyOf(id);
    // Both maps use the same key, so one id leads to the curve node and to its scene curve. A null
    // curve node is registered too, with a curve that has no name and receives no keys.
    curveNodeMap.Add(key, curveNode);
    ZevAnimCurve* curve = ZevAnimCurve::Create(scene, curveNode ? curveNode->GetName() : "");
    curveMap.Add(key, curve);
    // The keys move to the scene curve: the node keeps none, so no key
    // data ends with two owners.
    if (ZevAnimCurveKFCurve* keyframes = ZevCast<ZevAnimCurveKFCurve>(curve)) {
        if (curveNode) {
            // The keys are handed over before the node's pointer is cleared; in the other order
            // GetCurve would have nothing left to give.
            keyframes->SetKFCurve(curveNode->GetCurve());
            curveNode->SetCurve(nullptr, false);
        }
    }
}
