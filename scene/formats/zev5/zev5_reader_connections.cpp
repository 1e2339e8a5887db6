// ZEV 5 object-layout connections between the objects read.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"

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
            const std::string kind = std::string(mFile.FieldReadString()).substr(0, 31);
            const std::string first = mFile.FieldReadString();
            const std::string second = mFile.FieldReadString();
            if (kind == "OO" || kind == "OP") {
                ZevObject* source = FindObject(first.c_str());
                ZevObject* destination = FindObject(second.c_str());
                ZevProperty property;
                if (destination)
                    property = kind == "OO" ? destination->GetRootProperty()
                                            : destination->FindProperty(mFile.FieldReadString());
                // Nodes link through the hierarchy, which refuses cycles.
                const bool nodes = kind == "OO" && source && destination &&
                                   source->GetClassId().Is(ZevNode::ClassId) &&
                                   destination->GetClassId().Is(ZevNode::ClassId);
                // A model is its own geometry in this layout: its deformers
                // belong to the node's geometry.
                ZevGeometry* geometry = kind == "OO" && source && destination &&
                                                source->GetClassId().Is(ZevDeformer::ClassId) &&
                                                destination->GetClassId().Is(ZevNode::ClassId)
                                            ? static_cast<ZevNode*>(destination)->GetGeometry()
                                            : nullptr;
                if (nodes)
                    static_cast<ZevNode*>(destination)->AddChild(static_cast<ZevNode*>(source));
                else if (geometry) {
                    if (!Zev5GeometryHoldsDeformer(*geometry, source))
                        geometry->AddDeformer(static_cast<ZevDeformer*>(source));
                }
                else if (source && property.IsValid() && !property.IsConnectedSrcObject(source))
                    property.ConnectSrcObject(source);
            } else if (kind == "PO") {
                ZevObject* source = FindObject(first.c_str());
                ZevObject* destination = FindObject(mFile.FieldReadString());
                const ZevProperty property = source ? source->FindProperty(second.c_str()) : ZevProperty();
                if (destination && property.IsValid())
                    destination->GetRootProperty().ConnectSrcProperty(property);
            }
            mFile.FieldReadEnd();
        }
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}
