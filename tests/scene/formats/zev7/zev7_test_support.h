#pragma once

// A manager with the built-in classes and short ways to make properties
// and to read back the "P" records a writer left in a memory field file.

#include "tests/scene/model/scene_test_world.h"

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_memory_field_file.h"
#include "scene/core/zev_property.h"

#include <string>
#include <vector>

class Zev7Test : public SceneTest {
protected:
    static ZevDataType Type(ZevBuiltInDataType which) { return ZevGetBuiltInDataType(which); }

    ZevProperty UserProperty(ZevObject* object, ZevBuiltInDataType which, const char* name, bool animatable = false)
    {
        ZevProperty property = ZevProperty::Create(object, Type(which), name, "", false);
        property.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
        property.ModifyFlag(ZevPropertyFlags::kAnimatable, animatable);
        return property;
    }
};

// The four strings of the next "P" record of the current block, and the
// record kept open for its values.
struct Zev7RecordHead {
    std::string name, typeName, dataTypeName, flags;
};

inline bool Zev7BeginPropertyBlock(ZevFieldFile& file)
{
    return file.FieldReadBegin("Properties70") && file.FieldReadBlockBegin();
}

inline Zev7RecordHead Zev7ReadRecordHead(ZevFieldFile& file)
{
    Zev7RecordHead head;
    head.name = file.FieldReadString();
    head.typeName = file.FieldReadString();
    head.dataTypeName = file.FieldReadString();
    head.flags = file.FieldReadString();
    return head;
}
