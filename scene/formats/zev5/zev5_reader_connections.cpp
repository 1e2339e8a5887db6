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

void Zev5ContentReader::SayRead(const ZevString& detail) const
{
    if (ZevManager* manager = mScene ? mScene->GetZevManager() : nullptr)
        ZevSayRead(*manager, detail);
}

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
    const std::string kind = std::string(mFile.FieldReadString()).substr(0, 31);
    if (kind != "OO" && kind != "OP" && kind != "PO") {
        SayRead(ZevConnectionLeftOut::UnknownKind(mFile.FieldReadPlace(), kind.c_str()));
        return;
    }
    // The values as the record holds them, whichever end turns out missing.
    ZevConnectionLeftOut leftOut(kind.c_str());
    std::string sourceName;
    std::string sourcePropertyName;
    std::string destinationName;
    std::string destinationPropertyName;
    ZevString sourceShown;
    ZevString sourcePropertyShown;
    ZevString destinationShown;
    ZevString destinationPropertyShown;
    const bool sourceRead = leftOut.ReadName(mFile, "source", sourceName, sourceShown);
    if (kind == "PO")
        leftOut.ReadName(mFile, "source property", sourcePropertyName, sourcePropertyShown);
    const bool destinationRead = leftOut.ReadName(mFile, "destination", destinationName, destinationShown);
    if (kind == "OP")
        leftOut.ReadName(mFile, "destination property", destinationPropertyName, destinationPropertyShown);
    ZevObject* source = sourceRead ? FindObject(sourceName.c_str()) : nullptr;
    ZevObject* destination = destinationRead ? FindObject(destinationName.c_str()) : nullptr;
    // A record the reader did not make (its kind not read, say) leaves its
    // connections out quietly; a name no record holds is damage.
    if (sourceRead && !source && !mRecordNames.count(sourceName))
        leftOut.NoObjectNamed(sourceName.c_str());
    if (destinationRead && !destination && !mRecordNames.count(destinationName))
        leftOut.NoObjectNamed(destinationName.c_str());
    if (kind == "PO") {
        const ZevProperty property = leftOut.PropertyOf(source, sourcePropertyName.c_str(), false);
        if (destination && property.IsValid())
            destination->GetRootProperty().ConnectSrcProperty(property);
    } else {
        ZevProperty property;
        if (destination)
            property = kind == "OO" ? destination->GetRootProperty()
                                    : leftOut.PropertyOf(destination, destinationPropertyName.c_str(), false);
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
            leftOut.Because(refusal);
            if (refusal.IsEmpty() && child->GetParent() != parent)
                parent->AddChild(child);
        } else if (geometry) {
            if (!Zev5GeometryHoldsDeformer(*geometry, source))
                geometry->AddDeformer(static_cast<ZevDeformer*>(source));
        } else if (source && source == destination) {
            leftOut.Because(ZevSelfLinkRefusal(*source));
        } else if (source && property.IsValid() && !property.IsConnectedSrcObject(source)) {
            property.ConnectSrcObject(source);
        }
    }
    if (leftOut.IsLeftOut())
        SayRead(leftOut.Note(mFile.FieldReadPlace(), ZevConnectionLeftOut::End(sourceShown, sourcePropertyShown),
                             ZevConnectionLeftOut::End(destinationShown, destinationPropertyShown)));
}
