#include "scene/io/zev_read_connections.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_unicode_steps.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace {

// "Model::rock", quoted as file texts are in notes.
ZevString ObjectInNote(const ZevObject& object) { return ZevQuotedInNote(object.GetNameWithPrefix().Buffer()); }

} // namespace

ZevString ZevSelfLinkRefusal(const ZevObject& object) { return "links " + ObjectInNote(object) + " to itself"; }

ZevString ZevNodeLinkRefusal(const ZevNode& child, const ZevNode& parent, const ZevNode* root)
{
    if (&child == &parent)
        return ZevSelfLinkRefusal(child);
    if (&child == root)
        return "would put the root node under " + ObjectInNote(parent);
    const ZevNode* current = child.GetParent();
    if (current == &parent)
        return ZevString();
    if (current)
        return ObjectInNote(child) + " stands under " + ObjectInNote(*current) + " already";
    // Only a node with children can be an ancestor of another: a tree built
    // leaf by leaf is not walked up at every link.
    if (child.GetChildCount() > 0) {
        for (const ZevNode* above = parent.GetParent(); above; above = above->GetParent()) {
            if (above == &child)
                return ObjectInNote(parent) + " stands below " + ObjectInNote(child) + ": the link would close a loop";
        }
    }
    return ZevString();
}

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
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\x%02x", *byte);
            quoted += escape;
        }
    }
    return ZevString((quoted + "\"").c_str());
}

ZevString ZevMakeReadConnection(const ZevReadConnectionEnds& ends, const ZevNode* root, bool mayRepeat)
{
    ZevObject* source = ends.source;
    ZevObject* destination = ends.destination;
    if (source == destination)
        return ZevSelfLinkRefusal(*source);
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
        if (source->GetClassId().Is(ZevNode::ClassId) && destination->GetClassId().Is(ZevNode::ClassId)) {
            const ZevString refusal =
                ZevNodeLinkRefusal(*static_cast<ZevNode*>(source), *static_cast<ZevNode*>(destination), root);
            if (!refusal.IsEmpty())
                return refusal;
        }
        ZevProperty& property = destination->GetRootProperty();
        if (!property.IsConnectedSrcObject(source) || mayRepeat)
            property.ConnectSrcObject(source);
    }
    return ZevString();
}

void ZevConnectionLeftOut::Because(const ZevString& why)
{
    if (mWhy.IsEmpty())
        mWhy = why;
}

void ZevConnectionLeftOut::NoObjectNamed(const char* name)
{
    Because("no object is named " + ZevQuotedInNote(name));
}

void ZevConnectionLeftOut::NoObjectWithId(int64_t id)
{
    Because(ZevString("no object has the id ") + std::to_string(id).c_str());
}

ZevProperty ZevConnectionLeftOut::PropertyOf(ZevObject* object, const char* name, bool hierarchical)
{
    if (!object)
        return ZevProperty();
    ZevProperty property = hierarchical ? object->FindPropertyHierarchical(name, true) : object->FindProperty(name);
    if (!property.IsValid())
        Because(ObjectInNote(*object) + " has no property " + ZevQuotedInNote(name));
    return property;
}

ZevString ZevConnectionLeftOut::Note(const ZevString& place, const ZevString& source,
                                     const ZevString& destination) const
{
    const ZevString note = "connection \"" + mKind + "\" " + source + " to " + destination + ": " + mWhy + "; left out";
    return place.IsEmpty() ? note : place + ": " + note;
}

bool ZevConnectionLeftOut::ReadId(ZevStreamFieldFile& file, const char* what, int64_t& id, ZevString& shown)
{
    id = 0;
    if (file.FieldReadGetRemainingCount() <= 0) {
        shown = "nothing";
        Because(ZevString("the record ends before its ") + what);
        return false;
    }
    // An ASCII value is text until read: an id is an integer, whole.
    if (file.FieldReadGetValueType() != 'S') {
        id = file.FieldReadInt64();
        shown = std::to_string(id).c_str();
        return true;
    }
    const std::string text = file.FieldReadString();
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, id);
    if (text.empty() || error != std::errc() || stop != end) {
        id = 0;
        shown = ZevQuotedInNote(text.c_str());
        Because(ZevString("its ") + what + " " + shown + " is no id");
        return false;
    }
    shown = text.c_str();
    return true;
}

bool ZevConnectionLeftOut::ReadName(ZevStreamFieldFile& file, const char* what, std::string& name, ZevString& shown)
{
    name.clear();
    if (file.FieldReadGetRemainingCount() <= 0) {
        shown = "nothing";
        Because(ZevString("the record ends before its ") + what);
        return false;
    }
    name = file.FieldReadString();
    shown = ZevQuotedInNote(name.c_str());
    return true;
}

ZevString ZevConnectionLeftOut::End(const ZevString& object, const ZevString& property)
{
    return property.IsEmpty() ? object : object + " " + property;
}

ZevString ZevConnectionLeftOut::UnknownKind(const ZevString& place, const char* kind)
{
    const ZevString note = "connection of the unknown kind " + ZevQuotedInNote(kind) + "; left out";
    return place.IsEmpty() ? note : place + ": " + note;
}

void ZevSayRead(ZevManager& manager, const ZevString& detail)
{
    if (ZevUserNotification* notification = manager.GetUserNotification())
        notification->AddDetail(ZevUserNotification::eFileReadOrWrite, (detail + "\n").Buffer());
}

void ZevSayStrayConnectionFields(ZevStreamFieldFile& file, const char* recordName, ZevManager& manager)
{
    for (int group = 0; group < file.FieldGetCount(); ++group) {
        const ZevString name(file.FieldGetName(group));
        // Names are found without regard to case: "c" records are "C" ones.
        if (strcasecmp(name.Buffer(), recordName) == 0)
            continue;
        for (int record = 0; file.FieldReadBeginByIndex(group, record); ++record) {
            ZevSayRead(manager, file.FieldReadPlace() + ": " + ZevQuotedInNote(name.Buffer()) +
                                    " among the connections is no connection; left out");
            file.FieldReadEnd();
        }
    }
}

int ZevKeepUnplacedNodes(ZevScene& scene, ZevNode* const* nodes, size_t count, ZevManager& manager)
{
    ZevNode* root = scene.GetRootNode();
    if (!root)
        return 0;
    const ZevCameraSwitcher* switcher = scene.GlobalCameraSettings().GetCameraSwitcher();
    int kept = 0;
    for (size_t i = 0; i < count; ++i) {
        ZevNode* node = nodes[i];
        if (!node || node == root || node->GetParent() || node->GetScene() != &scene)
            continue;
        // The scene's camera switcher stands outside the tree by design.
        if (switcher && node->GetCameraSwitcher() == switcher)
            continue;
        root->AddChild(node);
        ZevSayRead(manager, ObjectInNote(*node) + " stands under no node the connections name: kept under the root");
        ++kept;
    }
    return kept;
}
