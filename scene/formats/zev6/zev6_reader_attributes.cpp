// Node attributes written as records of their own ("NodeAttribute"): the
// attribute of the record's kind with its fields, then its property block;
// and the kind a "Model" without subtype stands for.

#include "scene/formats/zev6/zev6_file_reader.h"

#include "scene/formats/zev6/zev6_reader_guards.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node_attribute.h"

#include <cstring>

const char* Zev6FileReader::ModelSubtype(const char* subtype, const char* name)
{
    if (subtype && subtype[0] != '\0')
        return subtype;
    return name && std::strcmp(name, "Camera Switcher") == 0 ? "CameraSwitcher" : "Mesh";
}

ZevNodeAttribute* Zev6FileReader::ReadNodeAttributeRecord(ZevDocument* document, const char* subtype,
                                                          const char* name, const char* fullName,
                                                          ZevObject* referencedObject)
{
    if (!mFieldFile)
        return nullptr;
    ZevStreamFieldFile& file = *mFieldFile;
    // Made under the record's own name; the table entry is the full name.
    ZevNodeAttribute* attribute = CreateNodeAttribute(subtype ? subtype : "", name, fullName, referencedObject);
    if (attribute) {
        ReadObjectProperties(attribute, file, true);
        // The writer embeds a stereo camera's precomputed file in every
        // record that holds the camera, its own included.
        if (file.IsBinary() && attribute->GetAttributeType() == ZevNodeAttribute::eCameraStereo)
            ReadCameraStereoPrecomp(static_cast<ZevCameraStereo*>(attribute));
    } else {
        // Kinds without fields of their own (cached effects, kinds of later
        // programs) keep their properties as a class of the kind.
        ZevObject* object =
            ReadGenericObject(document, ZevNodeAttribute::ClassId, "NodeAttribute", subtype, name, referencedObject);
        EnterObject(fullName, object);
        return ZevCast<ZevNodeAttribute>(object);
    }
    if (document && !document->GetRootProperty().IsConnectedSrcObject(attribute))
        document->GetRootProperty().ConnectSrcObject(attribute);
    return attribute;
}
