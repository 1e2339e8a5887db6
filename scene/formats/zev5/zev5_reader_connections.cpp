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

// Looks up the whole name as the file writes it, prefix included, so "Model::Cube" and
// "Texture::Cube" are different entries. An unknown name gives null.
ZevObject* Zev5ContentReader::FindObject(const char* fullName) const
{
    const auto found = mObjectMap.find(fullName);
    return found == mObjectMap.end() ? nullptr : static_cast<ZevObject*>(found->second);
}

// Runs after the objects are read, because each line is resolved through the object map. A missing
// section is not an error, and no outcome of a single line changes the result, which is true on
// every path.
bool Zev5ContentReader::ReadConnections()
{
    if (!mFile.FieldReadBegin("Connections"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        while (mFile.FieldReadBegin("Connect")) {
            ReadConnection();
            mFile.FieldReadEnd();
        }
        // The block is still open here, so the check looks at the fields inside "Connections".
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
    // The kind is the first value of the field and has to be taken before the record reads the
    // rest. A longer text is cut to 31 characters, which still matches none of the three kinds.
    const std::string kind = std::string(mFile.FieldReadString()).substr(0, 31);
    if (kind != "OO" && kind != "OP" && kind != "PO") {
        if (manager)
            ZevConnectionRecord::SayUnknownKind(mFile, kind.c_str(), *manager);
        return;
    }
    // The two comparisons tell "PO" from "OP"; for "OO" both flags are false.
    ZevConnectionRecord record(mFile, kind.c_str(), false, kind == "PO", kind == "OP", false);
    ZevReadConnectionEnds ends;
    ends.source = record.source.read ? FindObject(record.source.name.c_str()) : nullptr;
    ends.destination = record.destination.read ? FindObject(record.destination.name.c_str()) : nullptr;
    // The second argument tells a name that was collected from the "Objects" block but gave no
    // object from a name the block never held.
    if (!ends.source)
        record.NotFound(record.source, mRecordNames.count(record.source.name) > 0);
    if (!ends.destination)
        record.NotFound(record.destination, mRecordNames.count(record.destination.name) > 0);
    // A model is its own geometry in this layout: its deformers belong to
    // the node's geometry.
    if (kind == "OO" && ends.source && ends.source->GetClassId().Is(ZevDeformer::ClassId) && ends.destination &&
        ends.destination->GetClassId().Is(ZevNode::ClassId)) {
        // The node is kept aside because the destination is overwritten next and may become null,
        // while the message still has to name the node.
        ZevObject* node = ends.destination;
        ends.destination = static_cast<ZevNode*>(node)->GetGeometry();
        if (!ends.destination)
            record.Because(ZevHoldsNothingFor(*node, "geometry", *ends.source));
    }
    // A link redirected to a geometry is no line given twice when another
    // node's deformer link reached it too.
    const bool redirected = ends.destination && record.destination.read &&
                            ends.destination != FindObject(record.destination.name.c_str());
    record.Link(ends, mScene ? mScene->GetRootNode() : nullptr, nullptr, false, redirected ? nullptr : &mLinkPlaces);
    if (manager)
        record.SayWhenLeftOut(mFile, *manager);
}
