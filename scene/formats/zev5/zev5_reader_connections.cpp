// ZEV 5 object-layout connections between the objects read.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/io/zev_read_connections.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <string>

namespace {

bool Zev5GeometryHoldsDeformer(ZevGeometry& geometry, const ZevObject* deformer)
{
    for (int i = 0; i < geometry.GetDeformerCount(); ++i) {
        if (geometry.GetDeformer(i) == deformer)
            return true;
    }
    return false;
}

} // namespace

ZevObject* Zev5ContentReader::FindObject(const char* fullName) const
{
    const auto found = mObjectMap.find(fullName);
    return found == mObjectMap.end() ? nullptr : static_cast<ZevObject*>(found->second);
}

bool Zev5ContentReader::ReadConnections()
{
    if (!mFile.FieldReadBegin("Connections"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        while (mFile.FieldReadBegin("Connect")) {
            ReadConnection();
            mFile.FieldReadEnd();
        }
        if (ZevManager* manager = mScene ? mScene->GetZevManager() : nullptr)
            ZevSayStrayConnectionFields(mFile, "Connect", *manager);
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}

void Zev5ContentReader::ReadConnection()
{
    ZevManager* manager = mScene ? mScene->GetZevManager() : nullptr;
    const std::string kind = std::string(mFile.FieldReadString()).substr(0, 31);
    if (kind != "OO" && kind != "OP" && kind != "PO") {
        if (manager)
            ZevConnectionRecord::SayUnknownKind(mFile, kind.c_str(), *manager);
        return;
    }
    ZevConnectionRecord record(mFile, kind.c_str(), false, kind == "PO", kind == "OP", false);
    ZevObject* source = record.source.read ? FindObject(record.source.name.c_str()) : nullptr;
    ZevObject* destination = record.destination.read ? FindObject(record.destination.name.c_str()) : nullptr;
    if (!source)
        record.NotFound(record.source, mRecordNames.count(record.source.name) > 0);
    if (!destination)
        record.NotFound(record.destination, mRecordNames.count(record.destination.name) > 0);
    if (kind == "PO") {
        const ZevProperty property = record.PropertyOf(source, record.source.property, false);
        if (destination && property.IsValid())
            destination->GetRootProperty().ConnectSrcProperty(property);
    } else {
        ZevProperty property;
        if (destination)
            property = kind == "OO" ? destination->GetRootProperty()
                                    : record.PropertyOf(destination, record.destination.property, false);
        // Nodes link through the hierarchy, which stays a tree.
        const bool nodes = kind == "OO" && source && destination && source->GetClassId().Is(ZevNode::ClassId) &&
                           destination->GetClassId().Is(ZevNode::ClassId);
        // A model is its own geometry in this layout: its deformers
        // belong to the node's geometry.
        ZevGeometry* geometry = kind == "OO" && source && destination &&
                                        source->GetClassId().Is(ZevDeformer::ClassId) &&
                                        destination->GetClassId().Is(ZevNode::ClassId)
                                    ? static_cast<ZevNode*>(destination)->GetGeometry()
                                    : nullptr;
        if (nodes) {
            auto* child = static_cast<ZevNode*>(source);
            auto* parent = static_cast<ZevNode*>(destination);
            const ZevString refusal = ZevNodeLinkRefusal(*child, *parent, mScene ? mScene->GetRootNode() : nullptr);
            record.Because(refusal);
            if (refusal.IsEmpty() && child->GetParent() != parent)
                parent->AddChild(child);
        } else if (geometry) {
            if (!Zev5GeometryHoldsDeformer(*geometry, source))
                geometry->AddDeformer(static_cast<ZevDeformer*>(source));
        } else if (source && source == destination) {
            record.Because(ZevSelfLinkRefusal(*source));
        } else if (source && property.IsValid() && !property.IsConnectedSrcObject(source)) {
            property.ConnectSrcObject(source);
        }
    }
    if (manager)
        record.SayWhenLeftOut(mFile, *manager);
}
