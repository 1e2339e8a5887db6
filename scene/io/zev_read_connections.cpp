/*
 * Turns the connection records of a read file into links between scene objects, and words a note
 * for those left out. A ZevConnectionRecord reads its values when constructed, NotFound takes in
 * which objects the caller could not look up, and Link finds the properties and calls
 * ZevMakeReadConnection. Links between whole objects are checked there by ZevObjectLinkRefusal,
 * which hands node pairs to ZevNodeLinkRefusal. The refusal functions share one convention: an
 * empty string means no objection, other text is the reason. SayWhenLeftOut reports that reason,
 * and ZevKeepUnplacedNodes gathers nodes that the links left without a parent.
 */
#include "scene/io/zev_read_connections.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_unicode_steps.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/io/zev_name_clash_renamer.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace {

// "Model::rock", quoted as file texts are in notes.
ZevString ObjectInNote(const ZevObject& object) { return ZevQuotedInNote(object.GetNameWithPrefix().Buffer()); }

} // namespace

ZevString ZevSelfLinkRefusal(const ZevObject& object) { return "links " + ObjectInNote(object) + " to itself"; }

ZevString ZevHoldsNothingFor(const ZevObject& node, const char* what, const ZevObject& source)
{
    return ObjectInNote(node) + " holds no " + what + " for " + ObjectInNote(source);
}

// Tests the child against itself, the root, its present parent and its own descendants, in that
// order. root and places may be null: without places the reasons name no connection.
ZevString ZevNodeLinkRefusal(const ZevNode& child, const ZevNode& parent, const ZevNode* root,
                             const ZevReadLinkPlaces* places)
{
    if (&child == &parent)
        return ZevSelfLinkRefusal(child);
    if (&child == root)
        return "would put the root node under " + ObjectInNote(parent);
    const ZevNode* current = child.GetParent();
    // A link that stands already is no refusal here; ZevMakeReadConnection deals with repeats.
    if (current == &parent)
        return ZevString();
    if (current)
        return ObjectInNote(child) + " stands under " + ObjectInNote(*current) + " already" +
               (places ? places->By(child, *current) : ZevString());
    // Only a node with children can be an ancestor of another: a tree built
    // leaf by leaf is not walked up at every link.
    if (child.GetChildCount() > 0) {
        // The links between: one of them may be the damaged one.
        std::vector<ZevString> through;
        // Climbs from parent until the next step up is child. With B under A and C under B,
        // linking A under C visits C and then B, gathers the places of both links, and stops
        // because B's parent is A. A climb that reaches a node without a parent has found no loop.
        for (const ZevNode* below = &parent; below->GetParent(); below = below->GetParent()) {
            const ZevString place = places ? places->Of(*below, *below->GetParent()) : ZevString();
            if (!place.IsEmpty())
                through.push_back(place);
            if (below->GetParent() != &child)
                continue;
            ZevString by;
            for (size_t i = 0; i < through.size(); ++i)
                by += (i == 0 ? ZevString() : i + 1 == through.size() ? ZevString(" and ") : ZevString(", ")) +
                      through[i];
            if (!by.IsEmpty())
                by = (through.size() == 1 ? ", by the connection at " : ", by the connections at ") + by;
            return ObjectInNote(parent) + " stands below " + ObjectInNote(child) + by +
                   ": the link would close a loop";
        }
    }
    return ZevString();
}

namespace {

bool IsA(const ZevObject& object, const ZevClassId& classId) { return object.GetClassId().Is(classId); }

// The objects that make a scene's content: only these are checked as
// holders, so links to documents, poses, characters or sets stand as
// the file says.
bool IsSceneContent(const ZevObject& object)
{
    return IsA(object, ZevNode::ClassId) || IsA(object, ZevNodeAttribute::ClassId) ||
           IsA(object, ZevSurfaceMaterial::ClassId) || IsA(object, ZevTexture::ClassId) ||
           IsA(object, ZevDeformer::ClassId) || IsA(object, ZevSubDeformer::ClassId) || IsA(object, ZevVideo::ClassId);
}

// Curves, curve nodes, layers and stacks hold only one another: curves
// stand on curve nodes' properties, curve nodes on layers and properties,
// layers in stacks.
bool IsAnimation(const ZevObject& object)
{
    return IsA(object, ZevAnimCurveBase::ClassId) || IsA(object, ZevAnimCurveNode::ClassId) ||
           IsA(object, ZevAnimLayer::ClassId) || IsA(object, ZevAnimStack::ClassId);
}

ZevString CannotHold(const ZevObject& destination, const ZevObject& source, const ZevNode* root)
{
    if (&destination == root)
        return "the root node cannot hold " + ObjectInNote(source);
    return ObjectInNote(destination) + " cannot hold " + ObjectInNote(source);
}

// The one object of the class source stands in already, other than
// destination; null when none.
const ZevObject* OtherHolder(const ZevObject& source, const ZevObject& destination, const ZevClassId& classId)
{
    // Holders are the destinations of the source's root property. destination itself is passed
    // over, so linking an object again to where it stands is not taken for a second holder.
    const ZevProperty& property = source.GetRootProperty();
    for (int i = 0; i < property.GetDstObjectCount(); ++i) {
        const ZevObject* holder = property.GetDstObject(i);
        if (holder && holder != &destination && IsA(*holder, classId))
            return holder;
    }
    return nullptr;
}

// The attributes that are parts of another: a trimmed surface's surface
// and boundaries, a boundary's curves, a subdivision's level meshes, the
// mesh a blend-shape target was made of under its shape.
bool IsPartOf(const ZevObject& part, const ZevObject& whole)
{
    if (IsA(whole, ZevShape::ClassId))
        return IsA(part, ZevGeometry::ClassId) && !IsA(part, ZevShape::ClassId);
    if (IsA(whole, ZevTrimNurbsSurface::ClassId))
        return IsA(part, ZevNurbsSurface::ClassId) || IsA(part, ZevBoundary::ClassId);
    if (IsA(whole, ZevBoundary::ClassId))
        return IsA(part, ZevNurbsCurve::ClassId);
    if (IsA(whole, ZevSubDiv::ClassId))
        return IsA(part, ZevMesh::ClassId);
    return false;
}

// A node holds one attribute: beside it only a subdivision's meshes.
const ZevNodeAttribute* OtherAttributeOf(const ZevNode& node, const ZevObject& attribute)
{
    const int count = node.GetNodeAttributeCount();
    // The exception applies if the new attribute or one already held is a subdivision. A mesh
    // coming to a node with a subdivision passes; a mesh coming to a node with just another mesh
    // conflicts, and the held mesh is returned for the note.
    bool subdivision = IsA(attribute, ZevSubDiv::ClassId);
    for (int i = 0; i < count && !subdivision; ++i)
        subdivision = IsA(*node.GetNodeAttributeByIndex(i), ZevSubDiv::ClassId);
    for (int i = 0; i < count; ++i) {
        const ZevNodeAttribute* held = node.GetNodeAttributeByIndex(i);
        if (held == &attribute)
            continue;
        const bool levels = subdivision && (IsA(*held, ZevSubDiv::ClassId) || IsA(*held, ZevMesh::ClassId)) &&
                            (IsA(attribute, ZevSubDiv::ClassId) || IsA(attribute, ZevMesh::ClassId));
        if (!levels)
            return held;
    }
    return nullptr;
}

// Writers tag names that clash ("wood_ncl1_1") and may name the object
// untagged elsewhere: names the same once their tags are undone.
bool SameDecodedNames(const char* first, const char* second)
{
    ZevNameClashRenamer decoder(ZevNameClashRenamer::eDecode, false);
    ZevObjectName firstName(first);
    ZevObjectName secondName(second);
    decoder.DecodeName(firstName);
    decoder.DecodeName(secondName);
    return std::strcmp(firstName.GetCurrentName(), secondName.GetCurrentName()) == 0;
}

} // namespace

// Judges a link between two whole objects. General bars come first (self links, the root as
// source), then node pairs, then destinations by class, and last the source's class picks the
// rule. The order matters: the tests after the IsSceneContent check rely on the destination being
// scene content.
ZevString ZevObjectLinkRefusal(const ZevObject& source, const ZevObject& destination, const ZevNode* root,
                               const ZevReadLinkPlaces* places)
{
    const auto by = [places](const ZevObject& child, const ZevObject& holder) {
        return places ? places->By(child, holder) : ZevString();
    };
    if (&source == &destination)
        return ZevSelfLinkRefusal(source);
    if (root && &source == root)
        return "would put the root node under " + ObjectInNote(destination);
    const bool sourceIsNode = IsA(source, ZevNode::ClassId);
    if (sourceIsNode && IsA(destination, ZevNode::ClassId))
        return ZevNodeLinkRefusal(static_cast<const ZevNode&>(source), static_cast<const ZevNode&>(destination), root,
                                  places);
    // A curve or a video holds no part of the scene.
    if (IsAnimation(destination) || IsA(destination, ZevVideo::ClassId))
        return IsSceneContent(source) ? CannotHold(destination, source, root) : ZevString();
    // Videos were dealt with above, so past this check the destination is a node, attribute,
    // material, texture, deformer or sub-deformer.
    if (!IsSceneContent(destination))
        return ZevString();
    // A document holds the scene; no part of the scene holds a document, a
    // curve or a curve node (they stand on properties).
    if (IsA(source, ZevDocument::ClassId) || IsA(source, ZevAnimCurveBase::ClassId) ||
        IsA(source, ZevAnimCurveNode::ClassId))
        return CannotHold(destination, source, root);
    // A video is a texture's, and gives it its file: the one its record
    // names as its media, when it names one.
    if (IsA(source, ZevVideo::ClassId)) {
        if (!IsA(destination, ZevTexture::ClassId))
            return CannotHold(destination, source, root);
        // The media name is a file texture's; a texture of another kind takes the video without a
        // comparison.
        if (!IsA(destination, ZevFileTexture::ClassId))
            return ZevString();
        const ZevString media(static_cast<const ZevFileTexture&>(destination).GetMediaName());
        if (media.IsEmpty() || SameDecodedNames(media.Buffer(), ZevObject::StripPrefix(source.GetName()).Buffer()))
            return ZevString();
        return ObjectInNote(destination) + " names " + ZevQuotedInNote(("Video::" + media).Buffer()) +
               " as its media by its record";
    }
    // Node under node was settled above, so this is a node given to something else: a cluster may
    // take one as its link, and no other content may.
    if (sourceIsNode) {
        if (!IsA(destination, ZevCluster::ClassId))
            return CannotHold(destination, source, root);
        // A cluster has one link. The same node again is let through, so that
        // ZevMakeReadConnection judges it as a repeat and not as a conflict.
        const ZevNode* link = static_cast<const ZevCluster&>(destination).GetLink();
        if (link && link != &source)
            return ObjectInNote(destination) + " links " + ObjectInNote(*link) + " already" + by(*link, destination);
        return ZevString();
    }
    // A shape is kept out of the attributes here because it stands in a blend-shape channel, by
    // the rule further down, and not on a node.
    const bool isAttribute = IsA(source, ZevNodeAttribute::ClassId) && !IsA(source, ZevShape::ClassId);
    if (isAttribute || IsA(source, ZevSurfaceMaterial::ClassId)) {
        // A material linked to an attribute skips this test and is refused by the next one, as its
        // destination is no node.
        if (isAttribute && IsA(destination, ZevNodeAttribute::ClassId))
            return IsPartOf(source, destination) ? ZevString() : CannotHold(destination, source, root);
        if (!IsA(destination, ZevNode::ClassId) || &destination == root)
            return CannotHold(destination, source, root);
        if (isAttribute) {
            const auto& node = static_cast<const ZevNode&>(destination);
            if (const ZevNodeAttribute* held = OtherAttributeOf(node, source))
                return ObjectInNote(node) + " holds " + ObjectInNote(*held) + " already" + by(*held, node);
        }
        return ZevString();
    }
    if (IsA(source, ZevShape::ClassId))
        return IsA(destination, ZevBlendShapeChannel::ClassId) ? ZevString() : CannotHold(destination, source, root);
    if (IsA(source, ZevSubDeformer::ClassId)) {
        if (!IsA(destination, ZevDeformer::ClassId))
            return CannotHold(destination, source, root);
        // A sub-deformer may stand in one deformer. Its present one does not count against it, as
        // OtherHolder skips destination.
        if (const ZevObject* holder = OtherHolder(source, destination, ZevDeformer::ClassId))
            return ObjectInNote(source) + " stands in " + ObjectInNote(*holder) + " already" + by(source, *holder);
        return ZevString();
    }
    if (IsA(source, ZevDeformer::ClassId))
        return IsA(destination, ZevGeometry::ClassId) ? ZevString() : CannotHold(destination, source, root);
    // Textures end up here, having no rule of their own: they are accepted by the destinations
    // that got this far.
    return ZevString();
}

// Gives printable, well-formed UTF-8 as it stands and writes the bytes of other characters as \x
// and two hex digits, so a control character cannot break a note's line and a quote inside a name
// cannot end the quoting: a"b becomes "a\x22b". Null is treated as empty text and gives just the
// two quotes.
ZevString ZevQuotedInNote(const char* text)
{
    std::string quoted = "\"";
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    const unsigned char* end = p + std::strlen(reinterpret_cast<const char*>(p));
    while (p < end) {
        const unsigned char* start = p;
        bool wellFormed = true;
        const char32_t c = ZevDecodeUtf8Step(p, end, &wellFormed);
        if (wellFormed && c >= 0x20 && c != 0x7F && c != '"' && c != '\\') {
            quoted.append(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
            continue;
        }
        for (const unsigned char* byte = start; byte < p; ++byte) {
            // Backslash, x, two digits and the terminator need 5 of the 8 bytes; the byte is
            // unsigned, so its value never needs more than two digits.
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\x%02x", *byte);
            quoted += escape;
        }
    }
    return ZevString((quoted + "\"").c_str());
}

// Both objects must be non-null. Valid properties choose among four forms: property to property,
// property to object, object to property, and object to object. A destination object is connected
// through its root property. The class rules and places serve the last form alone; in the other
// three, a connection that stands already is left as it is and gives no reason.
ZevString ZevMakeReadConnection(const ZevReadConnectionEnds& ends, const ZevNode* root, bool mayRepeat,
                                ZevReadLinkPlaces* places, const ZevReadPlace& place)
{
    ZevObject* source = ends.source;
    ZevObject* destination = ends.destination;
    if (source == destination)
        return ZevSelfLinkRefusal(*source);
    // The root node stands on no property of the scene's content (a
    // material's colour takes a texture there).
    if (root && source == root && ends.destinationProperty.IsValid() && IsSceneContent(*destination))
        return "would put the root node on " + ObjectInNote(*destination) + " " +
               ZevQuotedInNote(ends.destinationProperty.GetHierarchicalName().Buffer());
    if (ends.sourceProperty.IsValid() && ends.destinationProperty.IsValid()) {
        ZevProperty property = ends.destinationProperty;
        if (!property.IsConnectedSrcProperty(ends.sourceProperty))
            property.ConnectSrcProperty(ends.sourceProperty);
    } else if (ends.sourceProperty.IsValid()) {
        ZevProperty& property = destination->GetRootProperty();
        if (!property.IsConnectedSrcProperty(ends.sourceProperty))
            property.ConnectSrcProperty(ends.sourceProperty);
    } else if (ends.destinationProperty.IsValid()) {
        ZevProperty property = ends.destinationProperty;
        if (!property.IsConnectedSrcObject(source))
            property.ConnectSrcObject(source);
    } else {
        // Asked before anything is connected, so a refused link leaves the scene unchanged.
        const ZevString refusal = ZevObjectLinkRefusal(*source, *destination, root, places);
        if (!refusal.IsEmpty())
            return refusal;
        ZevProperty& property = destination->GetRootProperty();
        // mayRepeat lets the same pair be connected a second time. The place is recorded once the
        // link is made, so that later refusals can name it.
        if (!property.IsConnectedSrcObject(source) || mayRepeat) {
            property.ConnectSrcObject(source);
            if (places)
                places->Made(*source, *destination, place);
        } else if (places) {
            // A connection the file gives twice: a damaged line that named
            // a link another line makes, one of the two.
            const ZevString by = places->By(*source, *destination);
            if (!by.IsEmpty())
                return "the link stands already" + by;
        }
    }
    return ZevString();
}

ZevConnectionRecord::ZevConnectionRecord(ZevStreamFieldFile& file, const char* kind, bool byId, bool sourceProperty,
                                         bool destinationProperty, bool fromDocument)
    : mKind(kind), mById(byId), mSourceProperty(sourceProperty), mDestinationProperty(destinationProperty)
{
    // A binary record's place is its byte, worded only when a note names it.
    mPlace.byte = file.FieldReadRecordPosition();
    // The words are fetched at once when there is no byte position, because a later note may quote
    // this place after the file has moved on.
    if (mPlace.byte < 0)
        mPlace.words = file.FieldReadPlace();
    if (fromDocument) {
        // The document's value is still read, though dropped, so that the next read gets the value
        // after it.
        file.FieldReadString();
        source.read = true;
        source.shown = "the document";
    } else {
        ReadValue(file, "source", false, source);
    }
    // These reads follow the order of the values in the record and must not be swapped. Their
    // results are ignored, because ReadValue passes its own reason to Because.
    if (sourceProperty)
        ReadValue(file, "source property", true, source);
    ReadValue(file, "destination", false, destination);
    if (destinationProperty)
        ReadValue(file, "destination property", true, destination);
    mValuesOver = file.FieldReadGetRemainingCount();
}

// Reads one value into end and returns whether it could be used. end.shown is filled in each case,
// since notes show a record even when it is damaged: one that ends after its source is shown as
// going to "nothing".
bool ZevConnectionRecord::ReadValue(ZevStreamFieldFile& file, const char* what, bool property, End& end)
{
    const bool byId = mById;
    const char* separator = property ? " " : "";
    if (file.FieldReadGetRemainingCount() <= 0) {
        end.shown += separator;
        end.shown += "nothing";
        Because(ZevString("the record ends before its ") + what);
        return false;
    }
    // An ASCII value is text until read: an id is an integer, whole.
    if (byId && !property && file.FieldReadGetValueType() != 'S') {
        end.id = file.FieldReadInt64();
        end.read = true;
        // The lowest int64 takes 20 characters with its sign, so the 23 given to to_chars are
        // enough, with one kept for the terminator.
        char digits[24];
        *std::to_chars(digits, digits + sizeof(digits) - 1, end.id).ptr = '\0';
        end.shown = digits;
        return true;
    }
    const std::string text = file.FieldReadString();
    end.shown += separator;
    end.shown += ZevQuotedInNote(text.c_str());
    if (property) {
        end.property = text;
        return true;
    }
    if (!byId) {
        end.name = text;
        end.read = true;
        return true;
    }
    const char* last = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), last, end.id);
    // The whole text must be used up: "12a" stops at the a and is refused, as is a number past
    // int64. By then 12 may already stand in end.id, hence the reset to 0.
    if (text.empty() || error != std::errc() || stop != last) {
        end.id = 0;
        Because(ZevString("its ") + what + " " + end.shown + " is no id");
        return false;
    }
    end.read = true;
    end.shown = text.c_str();
    return true;
}

void ZevConnectionRecord::Because(const ZevString& why)
{
    // The first reason stays and later ones are dropped. An empty reason changes nothing, which
    // lets Link hand over the result of ZevMakeReadConnection directly.
    if (mWhy.IsEmpty())
        mWhy = why;
}

void ZevConnectionRecord::NotFound(const End& end, bool held)
{
    // An end that could not be read has its reason from ReadValue already.
    if (!end.read || held)
        return;
    if (mById)
        Because(ZevString("no object has the id ") + std::to_string(end.id).c_str());
    else
        Because("no object is named " + ZevQuotedInNote(end.name.c_str()));
}

ZevProperty ZevConnectionRecord::PropertyOf(ZevObject* object, const std::string& name, bool hierarchical)
{
    // A missing object gives an invalid property and no reason of its own; that is for NotFound to
    // say.
    if (!object)
        return ZevProperty();
    ZevProperty property =
        hierarchical ? object->FindPropertyHierarchical(name.c_str(), true) : object->FindProperty(name.c_str());
    if (!property.IsValid())
        Because(ObjectInNote(*object) + " has no property " + ZevQuotedInNote(name.c_str()));
    return property;
}

// Fills in the property ends and makes the connection. The caller must have put the objects it
// found in ends, null for one not found. mayRepeat may be null, which allows no repeats.
void ZevConnectionRecord::Link(ZevReadConnectionEnds& ends, const ZevNode* root,
                               bool (*mayRepeat)(const ZevObject* source, const ZevObject* destination),
                               bool hierarchical, ZevReadLinkPlaces* places)
{
    // A property end counts only when its object has it.
    if (mSourceProperty)
        ends.sourceProperty = PropertyOf(ends.source, source.property, hierarchical);
    if (mDestinationProperty)
        ends.destinationProperty = PropertyOf(ends.destination, destination.property, hierarchical);
    // A property the record calls for must have been found. Without this test
    // ZevMakeReadConnection would see an invalid property and link the whole object in its place.
    if (!ends.source || !ends.destination || mSourceProperty != ends.sourceProperty.IsValid() ||
        mDestinationProperty != ends.destinationProperty.IsValid())
        return;
    Because(ZevMakeReadConnection(ends, root, mayRepeat && mayRepeat(ends.source, ends.destination), places, mPlace));
}

// Must run while the file still stands at this record, because ZevSayAtField asks the file for its
// current place. A record can get both notes: one for being left out and one for its surplus
// values.
void ZevConnectionRecord::SayWhenLeftOut(ZevStreamFieldFile& file, ZevManager& manager) const
{
    if (!IsLeftOut() && mValuesOver <= 0)
        return;
    const ZevString connection = "connection \"" + mKind + "\" " + source.shown + " to " + destination.shown;
    if (IsLeftOut())
        ZevSayAtField(file, connection + ": " + mWhy + "; left out", manager);
    // Values past a record's own are another record's, run into it (its
    // name damaged): they are read as nothing.
    if (mValuesOver > 0)
        ZevSayAtField(file,
                   connection + " holds " + std::to_string(mValuesOver).c_str() +
                       (mValuesOver == 1 ? " value" : " values") + " past its own; left out",
                   manager);
}

void ZevConnectionRecord::SayUnknownKind(ZevStreamFieldFile& file, const char* kind, ZevManager& manager)
{
    ZevSayAtField(file, "connection of the unknown kind " + ZevQuotedInNote(kind) + "; left out", manager);
}

namespace {

// Takes the first value of each record in every field, whatever the field's name, as a key; the
// set drops duplicates. FieldReadEnd pairs with each successful begin, and the first failed begin
// ends a field's records.
template <typename Keys, typename ReadKey>
void CollectRecordKeys(ZevStreamFieldFile& file, Keys& keys, ReadKey readKey)
{
    for (int group = 0; group < file.FieldGetCount(); ++group) {
        for (int record = 0; file.FieldReadBeginByIndex(group, record); ++record) {
            keys.insert(readKey());
            file.FieldReadEnd();
        }
    }
}

} // namespace

void ZevCollectRecordKeys(ZevStreamFieldFile& file, std::set<std::string>& names)
{
    CollectRecordKeys(file, names, [&file] { return std::string(file.FieldReadString()); });
}

void ZevCollectRecordKeys(ZevStreamFieldFile& file, std::unordered_set<int64_t>& ids)
{
    CollectRecordKeys(file, ids, [&file] { return file.FieldReadInt64(); });
}

void ZevSayRead(ZevManager& manager, const ZevString& detail)
{
    if (ZevUserNotification* notification = manager.GetUserNotification())
        notification->AddDetail(ZevUserNotification::eFileReadOrWrite, (detail + "\n").Buffer());
}

void ZevSayAtField(ZevStreamFieldFile& file, const ZevString& note, ZevManager& manager)
{
    const ZevString place = file.FieldReadPlace();
    ZevSayRead(manager, place.IsEmpty() ? note : place + ": " + note);
}

void ZevSayStrayConnectionFields(ZevStreamFieldFile& file, const char* recordName, ZevManager& manager)
{
    for (int group = 0; group < file.FieldGetCount(); ++group) {
        const ZevString name(file.FieldGetName(group));
        // Names are found without regard to case: "c" records are "C" ones.
        if (strcasecmp(name.Buffer(), recordName) == 0)
            continue;
        // Values before any name belong to a field without one.
        const ZevString note =
            name.IsEmpty() ? ZevString("values among the connections under no name; left out")
                           : ZevQuotedInNote(name.Buffer()) + " among the connections is no connection; left out";
        // Each record gets a note with its own place, so a field with three records is reported
        // three times.
        for (int record = 0; file.FieldReadBeginByIndex(group, record); ++record) {
            ZevSayAtField(file, note, manager);
            file.FieldReadEnd();
        }
    }
}

// Puts nodes left without a parent under the root and returns how many. It belongs after the
// connections are made, since a node still waiting for its parent would be taken for an unplaced
// one.
int ZevKeepUnplacedNodes(ZevScene& scene, ZevNode* const* nodes, size_t count, ZevManager& manager)
{
    ZevNode* root = scene.GetRootNode();
    if (!root)
        return 0;
    const ZevCameraSwitcher* switcher = scene.GlobalCameraSettings().GetCameraSwitcher();
    ZevNode* switcherNode = switcher ? switcher->GetNode(0) : nullptr;
    int kept = 0;
    // The scene's camera switcher stands outside the tree by design: what
    // the connections put under it would be out of the tree with it.
    if (switcherNode && switcherNode != root) {
        // Child 0 is taken each time, as AddChild moves it away and the next one becomes child 0.
        // A refused child would stay first, so the loop ends there.
        while (switcherNode->GetChildCount() > 0) {
            ZevNode* child = switcherNode->GetChild(0);
            if (!root->AddChild(child))
                break;
            ZevSayRead(manager, ObjectInNote(*child) + " stands under the camera switcher " +
                                    ObjectInNote(*switcherNode) + ", outside the node tree: kept under the root");
            ++kept;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        ZevNode* node = nodes[i];
        // Passes over empty slots, the root, nodes that have a parent (the ones just moved among
        // them) and nodes of another scene.
        if (!node || node == root || node->GetParent() || node->GetScene() != &scene)
            continue;
        // The second test catches a node that shares the switcher but is not the one GetNode(0)
        // gives.
        if (node == switcherNode || (switcher && node->GetCameraSwitcher() == switcher))
            continue;
        root->AddChild(node);
        ZevSayRead(manager, ObjectInNote(*node) + " stands under no node the connections name: kept under the root");
        ++kept;
    }
    return kept;
}
