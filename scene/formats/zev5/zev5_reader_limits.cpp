// ZEV 5 legacy model limits and pivot sets.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/animation/zev_limits_utilities.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"

#include <string>

namespace {

// The named doubles <prefix>X<suffix>, <prefix>Y<suffix>, <prefix>Z<suffix>.
ZevVector4 Zev5ReadLimitVector(ZevStreamFieldFile& file, const char* prefix, const char* suffix, double defaultValue)
{
    ZevVector4 vector;
    const char* const axes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis)
        vector[axis] = file.FieldReadNamedDouble((std::string(prefix) + axes[axis] + suffix).c_str(), defaultValue);
    return vector;
}

// The optional three doubles of a field; false when it is absent.
bool Zev5ReadPivotVector(ZevStreamFieldFile& file, const char* name, ZevVector4& vector)
{
    // Returning before the matching end call is right here, since a field that never opened must
    // not be closed. On this path the caller's vector is left untouched.
    if (!file.FieldReadBegin(name))
        return false;
    double values[3];
    file.FieldReadDouble3(values);
    vector = ZevVector4(values[0], values[1], values[2]);
    file.FieldReadEnd();
    return true;
}

// Reads the fields of one pivot set inside a block the caller has already opened. Each field is
// optional, and one that is absent leaves the node's current value for that set alone.
void Zev5ReadPivotSet(ZevStreamFieldFile& file, ZevNode& node, int set)
{
    if (file.FieldReadBegin("PivotEnabled")) {
        // The stored flag is turned into a state number: nonzero gives state 0, zero gives state
        // 1.
        node.SetPivotState(set, file.FieldReadInt() != 0 ? 0 : 1);
        file.FieldReadEnd();
    }
    // One vector is shared by the five reads below. That works because each setter runs only after
    // its own read has filled the vector.
    ZevVector4 vector;
    if (Zev5ReadPivotVector(file, "TranslationOffset", vector))
        node.SetRotationOffset(set, vector);
    if (Zev5ReadPivotVector(file, "RotationPivot", vector))
        node.SetRotationPivot(set, vector);
    if (Zev5ReadPivotVector(file, "PreRotation", vector))
        node.SetPreRotation(set, vector);
    if (Zev5ReadPivotVector(file, "PostRotation", vector))
        node.SetPostRotation(set, vector);
    if (Zev5ReadPivotVector(file, "ScalingPivot", vector))
        node.SetScalingPivot(set, vector);
}

} // namespace

// Reads the limits into the node through ZevLimitsUtilities, where kinds 0, 1 and 2 stand for the
// T, R and S fields. An absent field or block is not an error, so the result is true on each path.
bool Zev5ContentReader::ReadModelLimits(ZevNode& node)
{
    if (!mFile.FieldReadBegin("Limits"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        ZevLimitsUtilities limits(&node);
        const char* const kinds[] = {"T", "R", "S"};
        for (int kind = 0; kind < 3; ++kind) {
            // The names are built from the kind letter, such as "TAuto" and "TEnable". When they
            // are absent, auto is on and enable is off.
            limits.SetAuto(kind, mFile.FieldReadNamedInt((std::string(kinds[kind]) + "Auto").c_str(), 1) != 0);
            limits.SetEnable(kind, mFile.FieldReadNamedInt((std::string(kinds[kind]) + "Enable").c_str(), 0) != 0);
        }
        limits.SetDefault(0, Zev5ReadLimitVector(mFile, "T", "Default", 0.0));
        const ZevVector4 rotation = Zev5ReadLimitVector(mFile, "R", "Default", 0.0);
        limits.SetDefault(1, rotation);
        // The rotation default also becomes the pre-rotation of set 0. ReadModelPivots can write
        // that same value, so whichever of the two runs later decides it.
        node.SetPreRotation(0, rotation);
        // Scaling falls back to 1 per axis rather than 0, and the same vector serves as both
        // default and maximum.
        const ZevVector4 scaling = Zev5ReadLimitVector(mFile, "S", "Default", 1.0);
        limits.SetDefault(2, scaling);
        limits.SetMax(2, scaling);
        // A nonzero or absent "RType" gives rotation order 0; an explicit 0 gives order 6.
        node.SetRotationOrder(0, mFile.FieldReadNamedInt("RType", 1) != 0 ? 0 : 6);
        mFile.FieldReadNamedInt("RClampType", 0);
        // Reads "RXAxis", "RYAxis" and "RZAxis" as the post-rotation of set 0, zero for each one
        // missing.
        node.SetPostRotation(0, Zev5ReadLimitVector(mFile, "R", "Axis", 0.0));
        limits.SetAxisLength(mFile.FieldReadNamedDouble("AxisLen", 1.0));
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}

bool Zev5ContentReader::ReadModelPivots(ZevNode& node)
{
    if (!mFile.FieldReadBegin("Pivots"))
        return true;
    if (mFile.FieldReadBlockBegin()) {
        mFile.FieldReadNamedInt("Version", 0);
        const char* const sets[] = {"Package", "File"};
        // The position in the name list is the pivot set number: "Package" fills set 0 and "File"
        // fills set 1. Either may be missing without affecting the other.
        for (int set = 0; set < 2; ++set) {
            if (!mFile.FieldReadBegin(sets[set]))
                continue;
            if (mFile.FieldReadBlockBegin()) {
                Zev5ReadPivotSet(mFile, node, set);
                mFile.FieldReadBlockEnd();
            }
            mFile.FieldReadEnd();
        }
        mFile.FieldReadBlockEnd();
    }
    mFile.FieldReadEnd();
    return true;
}
