// Constraint records other than characters on reading, and the names of
// the default producer cameras in older model records.

#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_constraint.h"

#include <cstring>

// Reads a constraint record's properties and then its parent-child offset from the attached field
// file, and turns a stored camera name into the bare producer name. The constraint read returns
// false before touching the file when the constraint is null, no field file is attached or the
// constraint import option is off.
bool Zev6FileReader::ReadConstraint(ZevConstraint* constraint)
{
    if (!constraint || !mFieldFile ||
        !Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Constraint", true))
        return false;
    ReadProperties(constraint, *mFieldFile, false);
    Zev7ReadParentChildOffset(*mFieldFile, *constraint);
    return true;
}

ZevString Zev6FileReader::ConvertProducerCameraName(const char* name)
{
    static const char kPrefix[] = "Model::";
    static const char* const kCameras[] = {"Producer Perspective", "Producer Top",  "Producer Bottom",
                                           "Producer Front",       "Producer Back", "Producer Right",
                                           "Producer Left",        "Camera Switcher"};
    if (!name)
        return ZevString();
    // The length compared leaves out the terminator, so this is a prefix test: "Model::Producer
    // Top" becomes "Producer Top", while "Model::Box" matches no known camera and comes back
    // whole.
    if (std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) == 0) {
        const char* camera = name + sizeof(kPrefix) - 1;
        for (const char* known : kCameras) {
            if (std::strcmp(camera, known) == 0)
                return ZevString(camera);
        }
    }
    return ZevString(name);
}
