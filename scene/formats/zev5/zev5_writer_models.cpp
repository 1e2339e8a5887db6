// One top-level "Model" block per node: display, limits, look-at links,
// animated properties, the node attribute, default channels, children.

#include "scene/formats/zev5/zev5_writer.h"
#include "scene/formats/zev5/zev5_writer_support.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_limits_utilities.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_patch.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A property of the node whose data type has the name and which has a
// curve node with at least one curve.
bool Zev5WriteIsTypeAnimated(const ZevNode& node, const char* typeName)
{
    // The match is on the data type's name, not the property's own name. A matching property
    // without curves does not end the search, because a later property of the same type may still
    // have some.
    for (ZevProperty property = node.GetFirstProperty(); property.IsValid(); property = node.GetNextProperty(property)) {
        if (std::strcmp(property.GetPropertyDataType().GetName(), typeName) != 0)
            continue;
        ZevAnimCurveNode* curveNode = property.GetCurveNode(false);
        if (!curveNode)
            continue;
        // A curve counts here even if it holds no keys. Zev5WriteChannelAnimated is stricter and
        // asks for at least one key, so the two tests can disagree on the same property.
        for (unsigned int channel = 0; channel < curveNode->GetChannelsCount(); ++channel) {
            if (curveNode->GetCurveCount(channel) > 0)
                return true;
        }
    }
    return false;
}

// A user property's name without a trailing " (Bool)", " (Number)",
// " (Color)", " (Integer)" or " (Vector)".
// A user property's value in the forms the reader takes: one bool, int or
// double, or three doubles (colours and vectors).
void Zev5WriteUserValue(ZevStreamFieldFile& file, const ZevProperty& property)
{
    // The type picks the field's form, and a float is widened so that it shares the double form.
    // For a type without a case, such as a string, no "Value" field is written, while the caller
    // still writes the rest of the block.
    switch (property.GetPropertyDataType().GetType()) {
    case eZevTypeBool:
        file.FieldWriteNamedBool("Value", property.Get<bool>());
        break;
    case eZevTypeInteger:
        file.FieldWriteNamedInt("Value", property.Get<int32_t>());
        break;
    case eZevTypeFloat:
        file.FieldWriteNamedDouble("Value", property.Get<float>());
        break;
    case eZevTypeDouble:
        file.FieldWriteNamedDouble("Value", property.Get<double>());
        break;
    case eZevTypeDouble3: {
        const ZevDouble3 value = property.Get<ZevDouble3>();
        file.FieldWriteNamedDoubleValues("Value", 3, value.mData);
        break;
    }
    case eZevTypeDouble4: {
        const ZevDouble4 value = property.Get<ZevDouble4>();
        // Four components are cut to the first three, so a colour with alpha has the same shape as
        // a plain vector. WriteProperties, by contrast, writes all four.
        file.FieldWriteNamedDoubleValues("Value", 3, value.mData);
        break;
    }
    default:
        break;
    }
}

// Compares the end of the name with each known type and cuts it off at the first match. "Gain
// (Number)" has 13 characters and the ending takes 9, so the first 4 remain: "Gain". Case matters,
// and one ending at most is removed: "A (Bool) (Bool)" becomes "A (Bool)".
ZevString Zev5WriteCleanUserName(const ZevString& name)
{
    static const char* const kTypeNames[] = {"Bool", "Number", "Color", "Integer", "Vector"};
    const char* text = name.Buffer();
    const size_t length = std::strlen(text);
    for (const char* type : kTypeNames) {
        const size_t typeLength = std::strlen(type);
        // The 3 stands for the space and the two brackets around the type name.
        const size_t endingLength = typeLength + 3;
        // The lengths are unsigned, so without this test the subtraction below would wrap for a
        // short name and the pointer would leave the string. A name that is just the ending passes
        // and becomes empty.
        if (length < endingLength)
            continue;
        const char* ending = text + length - endingLength;
        if (ending[0] == ' ' && ending[1] == '(' && std::strncmp(ending + 2, type, typeLength) == 0 &&
            ending[endingLength - 1] == ')')
            return ZevString(text, length - endingLength);
    }
    return name;
}

void Zev5WriteDouble3Field(ZevStreamFieldFile& file, const char* name, const ZevDouble3& value)
{
    file.FieldWriteNamedDouble3(name, value.mData);
}

const char* Zev5WriteCameraFormatName(int format)
{
    static const char* const kNames[] = {"D1 NTSC", "NTSC", "PAL", "D1 PAL", "HD", "640x480", "320x200", "320x240"};
    // Formats count from 1 and the table from 0, so format 3 gives kNames[2], "PAL". Of the
    // numbers outside the table only 10 has a name; 0, 9 and the rest give "Custom".
    if (format >= 1 && format <= 8)
        return kNames[format - 1];
    return format == 10 ? "Full Screen" : "Custom";
}

const char* Zev5WriteApertureFormatName(int format)
{
    static const char* const kNames[] = {"16mm Theatrical",   "Super 16mm",           "35mm Academy",
                                         "35mm TV Projection", "35mm Full Aperture",  "35mm 1.85 Projection",
                                         "35mm Anamorphic",    "70mm Projection",     "VistaVision",
                                         "Dynavision",         "Imax"};
    // The same shift by one as for camera formats: 9 reads kNames[8], "VistaVision", and 0 or 12
    // gives "Custom". The upper bound has to follow the table if a name is added.
    return format >= 1 && format <= 11 ? kNames[format - 1] : "Custom";
}

} // namespace

// Tells whether one of the property's first three channels has a curve with at least one key. An
// invalid handle gives false, so callers can pass the result of FindProperty without testing it
// first.
bool Zev5WriteChannelAnimated(const ZevProperty& property)
{
    if (!property.IsValid())
        return false;
    ZevProperty handle = property;
    ZevAnimCurveNode* node = handle.GetCurveNode(false);
    if (!node)
        return false;
    // Only three channels are looked at. Keys that exist solely on a fourth channel, such as a
    // colour's alpha, do not make the property animated here.
    for (unsigned int channel = 0; channel < node->GetChannelsCount() && channel < 3; ++channel) {
        ZevAnimCurve* curve = node->GetCurve(channel);
        if (curve && curve->KeyGetCount() > 0)
            return true;
    }
    return false;
}

// Writes the descendants of the node in depth-first order; the node passed in gets no block
// itself. With children A and C, and B below A, the blocks come out as A, B, C.
void Zev5SceneWriter::WriteModels(ZevNode& node)
{
    ZevStreamFieldFile& file = *mFieldFile;
    for (int i = 0; i < node.GetChildCount(); ++i) {
        ZevNode* child = node.GetChild(i);
        file.FieldWriteBegin("Model");
        file.FieldWriteString(child->GetNameWithPrefix().Buffer());
        file.FieldWriteBlockBegin();
        WriteModelHeader(*child);
        WriteModelDefaultChannels(*child);
        // The blocks are not nested, so this list of child names is what ties a model to its
        // children. It uses the same prefixed names as the block headings.
        WriteChildren(*child);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        // The recursion comes after the block has been closed, which keeps the child's own
        // children beside it in the file and not inside it.
        WriteModels(*child);
    }
}

void Zev5SceneWriter::WriteModelHeader(ZevNode& node)
{
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteNamedInt("Version", 194);
    file.FieldWriteNamedBool("MultiLayer", false);
    file.FieldWriteNamedInt("MultiTake", 0);
    WriteDisplay(node);
    WriteCulling(node);
    WriteLimits(node);
    WriteLookAt(node);
    WriteAnimatedProperties(node);
    WriteNodeAttribute(node);
    // The legacy layout gets no "Properties" block from here. In the other layout the update has
    // to run before WriteProperties, since that reads the property values as they stand. The
    // update works on the node itself, not on a copy.
    if (!file.IsLegacyLayout()) {
        node.UpdatePropertiesFromPivotsAndLimits();
        WriteProperties(node);
    }
}

void Zev5SceneWriter::WriteDisplay(ZevNode& node)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // Only a visibility of exactly 0 hides the model. A value such as 0.5 leaves the field out.
    if (node.Visibility.Get() == 0.0)
        file.FieldWriteNamedString("Hidden", "True");
    static const char kShading[] = {'W', 'F', 'Y', 'T', 'U'};
    const int mode = node.GetShadingMode();
    // Modes 1 to 5 index the letters from 0, so mode 3 gives 'Y'. Any other mode writes no field,
    // which also keeps the index inside the table.
    if (mode >= 1 && mode <= 5)
        file.FieldWriteNamedCharacter("Shading", kShading[mode - 1]);
}

void Zev5SceneWriter::WriteCulling(ZevNode& node)
{
    const int mode = node.GetCullingMode();
    // Every mode other than 1 and 2 ends as "CullingOff", so unlike "Shading" this field is
    // present for each model.
    mFieldFile->FieldWriteNamedString("Culling", mode == 1 ? "CullingOnCCW" : mode == 2 ? "CullingOnCW" : "CullingOff");
}

// Writes the automatic flags of translation, rotation and scaling first, then the enable flags,
// then the values, and last the settings that exist for rotation alone. A channel marked automatic
// gets its flag and nothing more.
void Zev5SceneWriter::WriteLimits(ZevNode& node)
{
    ZevStreamFieldFile& file = *mFieldFile;
    ZevLimitsUtilities limits(&node);
    static const char kLetters[] = {'T', 'R', 'S'};
    static const char kAxes[] = {'X', 'Y', 'Z'};
    // Filled by the first loop and read by all later steps, so that loop has to run over all three
    // channels before anything else is written.
    bool automatic[3];
    file.FieldWriteBegin("Limits");
    file.FieldWriteBlockBegin();
    // The longest name built here is of the form "TXDefault", 9 characters and the terminator, so
    // 16 is enough. A longer suffix in kValueKinds has to be checked against this size.
    char name[16];
    for (int kind = 0; kind < 3; ++kind) {
        automatic[kind] = limits.GetAuto(kind);
        std::snprintf(name, sizeof(name), "%cAuto", kLetters[kind]);
        file.FieldWriteNamedInt(name, automatic[kind] ? 1 : 0);
    }
    for (int kind = 0; kind < 3; ++kind) {
        if (automatic[kind])
            continue;
        std::snprintf(name, sizeof(name), "%cEnable", kLetters[kind]);
        file.FieldWriteNamedInt(name, limits.GetEnable(kind) ? 1 : 0);
    }
    static const char* const kValueKinds[] = {"Default", "Min", "Max"};
    // The kind of value is the outer loop, so all defaults come before all minima and these before
    // all maxima. Inside each group the order is T, R, S and then X, Y, Z.
    for (int valueKind = 0; valueKind < 3; ++valueKind) {
        for (int kind = 0; kind < 3; ++kind) {
            if (automatic[kind])
                continue;
            const ZevVector4 value = valueKind == 0   ? limits.GetDefault(kind)
                                     : valueKind == 1 ? limits.GetMin(kind)
                                                      : limits.GetMax(kind);
            // A value equal to the neutral one is left out: 1 for scaling, 0 for translation and
            // rotation. A scaling minimum of 0 is therefore written, while a translation minimum
            // of 0 is not.
            const double neutral = kind == 2 ? 1.0 : 0.0;
            for (int axis = 0; axis < 3; ++axis) {
                // A NaN differs from everything, so it is written too.
                if (value[axis] == neutral)
                    continue;
                // Channel 2, axis 1 and value kind 2 give "SYMax"; channel 1, axis 0 and value
                // kind 1 give "RXMin".
                std::snprintf(name, sizeof(name), "%c%c%s", kLetters[kind], kAxes[axis], kValueKinds[valueKind]);
                file.FieldWriteNamedDouble(name, value[axis]);
            }
        }
    }
    // The two type flags are left out at different values: "RType" appears only as 0 and
    // "RClampType" only as 1. A missing field thus stands for 1 in the first case and 0 in the
    // second.
    if (!automatic[1]) {
        const int rotationType = limits.GetRotationType() ? 1 : 0;
        if (rotationType != 1)
            file.FieldWriteNamedInt("RType", rotationType);
        const int clampType = limits.GetRotationClampType() ? 1 : 0;
        if (clampType != 0)
            file.FieldWriteNamedInt("RClampType", clampType);
        const ZevVector4 axis = limits.GetRotationAxis();
        static const char* const kAxisNames[] = {"RXAxis", "RYAxis", "RZAxis"};
        for (int i = 0; i < 3; ++i) {
            // The axis components are tested one by one, so an axis of (1, 0, 0) writes "RXAxis"
            // alone.
            if (axis[i] != 0.0)
                file.FieldWriteNamedDouble(kAxisNames[i], axis[i]);
        }
        if (limits.GetAxisLength() != 1.0)
            file.FieldWriteNamedDouble("AxisLen", limits.GetAxisLength());
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev5SceneWriter::WriteLookAt(ZevNode& node)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // One of the first three components has to exceed 1e-6 in size; the fourth is ignored. A NaN
    // fails the comparison and counts as zero here, unlike in WriteLimits, where it is written.
    auto nonZero = [](const ZevVector4& v) {
        return std::fabs(v[0]) > 1e-6 || std::fabs(v[1]) > 1e-6 || std::fabs(v[2]) > 1e-6;
    };
    // The rotation and the up vector depend on a target and are left out without one, even if the
    // node holds values for them. The up node further down is independent and can be written
    // alone.
    if (ZevNode* target = node.GetTarget()) {
        file.FieldWriteNamedString("LookAtModel", target->GetNameWithPrefix().Buffer());
        const ZevVector4 post = node.GetPostTargetRotation();
        if (nonZero(post))
            {
            // The field writer takes three plain doubles, so the first three components are copied
            // out of the four-component vector.
            const double values[3] = {post[0], post[1], post[2]};
            file.FieldWriteNamedDouble3("PostTargetRotation", values);
        }
        const ZevVector4 up = node.GetTargetUpVector();
        if (nonZero(up))
            {
            const double values[3] = {up[0], up[1], up[2]};
            file.FieldWriteNamedDouble3("UpTargetRotation", values);
        }
    }
    if (ZevNode* upNode = node.GetTargetUp())
        file.FieldWriteNamedString("UpVectorModel", upNode->GetNameWithPrefix().Buffer());
}

// Writes two lists that belong together by position, "AnimatedProperty" and "Animated", and then a
// "UserProperty" block for each user-defined property. The names in both lists have to stay equal
// in number and order.
void Zev5SceneWriter::WriteAnimatedProperties(ZevNode& node)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // The transform entries are in the lists whether or not they have curves. Everything added
    // later, apart from user properties, has to pass an animation test first.
    std::vector<const char*> listNames = {"mTranslationProperty", "mRotationProperty", "mScalingProperty"};
    std::vector<const char*> propertyNames = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
    // Adding through this helper keeps the two lists in step. With visibility animated, index 3
    // holds "mVisibilityProperty" in the first list and "Visibility" in the second.
    auto add = [&](const char* listName, const char* propertyName) {
        listNames.push_back(listName);
        propertyNames.push_back(propertyName);
    };
    if (Zev5WriteIsTypeAnimated(node, "Visibility"))
        add("mVisibilityProperty", "Visibility");
    const ZevNodeAttribute* attribute = node.GetNodeAttribute();
    // A node without an attribute is given eUnknown, which matches none of the branches, so the
    // attribute pointer is not used below when it is null.
    const int type = attribute ? attribute->GetAttributeType() : ZevNodeAttribute::eUnknown;
    if (type == ZevNodeAttribute::eLight) {
        // The colour is looked up on the node and needs a key in its first three channels, whereas
        // visibility and the marker entries go by data type and need just a curve.
        if (Zev5WriteChannelAnimated(node.FindProperty("Color")))
            add("mLightColor", "Color");
    } else if (type == ZevNodeAttribute::eCameraSwitcher) {
    } else if (type == ZevNodeAttribute::eCamera) {
        if (Zev5WriteChannelAnimated(node.FindProperty("BackgroundColor")))
            add("mBackColorProperty", "BackgroundColor");
    } else if (type == ZevNodeAttribute::eMarker) {
        // The cast relies on the attribute type tested in the branch above.
        const int markerType = static_cast<const ZevMarker*>(attribute)->GetType();
        if (markerType == ZevMarker::eOptical && Zev5WriteIsTypeAnimated(node, "Occlusion"))
            add("Occlusion", "Occlusion");
        // The same two tests decide in WriteMarker whether the fixed reach values are written. A
        // reach property is therefore either listed here as animated or stored there as a number,
        // and the tests have to change together.
        if (markerType == ZevMarker::eEffectorIK) {
            if (Zev5WriteIsTypeAnimated(node, "IK Reach Translation"))
                add("IK Reach Translation", "IK Reach Translation");
            if (Zev5WriteIsTypeAnimated(node, "IK Reach Rotation"))
                add("IK Reach Rotation", "IK Reach Rotation");
        }
    }
    // Both vectors grow together, so userNames[i] belongs to userProperties[i]. User properties
    // are collected whether or not they are animated.
    std::vector<ZevString> userNames;
    std::vector<ZevProperty> userProperties;
    for (ZevProperty property = node.GetFirstProperty(); property.IsValid(); property = node.GetNextProperty(property)) {
        if (!property.GetFlag(ZevPropertyFlags::kUserDefined))
            continue;
        // The name is cleaned once and used three times, in both lists and in the "Name" field, so
        // the three spellings cannot drift apart.
        userNames.push_back(Zev5WriteCleanUserName(property.GetName()));
        userProperties.push_back(property);
    }
    file.FieldWriteBegin("AnimatedProperty");
    for (const char* name : listNames)
        file.FieldWriteString(name);
    for (const ZevString& name : userNames)
        file.FieldWriteString(name.Buffer());
    file.FieldWriteEnd();
    file.FieldWriteBegin("Animated");
    for (const char* name : propertyNames)
        file.FieldWriteString(name);
    for (const ZevString& name : userNames)
        file.FieldWriteString(name.Buffer());
    file.FieldWriteEnd();
    // The blocks follow the order in which the names stand at the end of the two lists.
    for (size_t i = 0; i < userProperties.size(); ++i) {
        const ZevProperty& property = userProperties[i];
        file.FieldWriteBegin("UserProperty");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Name", userNames[i].Buffer());
        file.FieldWriteNamedString("Type", property.GetPropertyDataType().GetName());
        file.FieldWriteNamedString("Label", property.GetLabel(false).Buffer());
        Zev5WriteUserValue(file, property);
        // A limit that is set but infinite is left out, as it bounds nothing and would put an
        // infinity into the file. The upper limit is handled in the same way.
        if (property.HasMinLimit() && property.GetMinLimit() > -std::numeric_limits<double>::infinity())
            file.FieldWriteNamedDouble("Min", property.GetMinLimit());
        if (property.HasMaxLimit() && property.GetMaxLimit() < std::numeric_limits<double>::infinity())
            file.FieldWriteNamedDouble("Max", property.GetMaxLimit());
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void Zev5SceneWriter::WriteNull(ZevNodeAttribute* attribute)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // The type is checked before the cast, so an attribute of another type is treated like a
    // missing one and gets the default size of 100.
    const ZevNull* null = attribute && attribute->GetAttributeType() == ZevNodeAttribute::eNull
                              ? static_cast<const ZevNull*>(attribute)
                              : nullptr;
    file.FieldWriteNamedString("Type", "Null");
    file.FieldWriteNamedString("TypeFlags", "Null");
    file.FieldWriteBegin("Properties");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedDouble("Size", null ? null->Size.Get() : 100.0);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev5SceneWriter::WriteMarker(ZevNode& node, ZevMarker& marker)
{
    ZevStreamFieldFile& file = *mFieldFile;
    static const char* const kTypes[] = {"Marker", "OpticalMarker", "FKEffector", "IKEffector"};
    const int type = marker.GetType();
    // A type outside the table writes no "Type" field, but the rest of the marker still follows.
    if (type >= 0 && type <= 3)
        file.FieldWriteNamedString("Type", kTypes[type]);
    file.FieldWriteNamedString("TypeFlags", "Marker");
    file.FieldWriteBegin("Properties");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedInt("Look", marker.Look.Get());
    file.FieldWriteNamedDouble("Size", marker.Size.Get());
    const ZevDouble3 color = marker.Color.Get();
    Zev5WriteDouble3Field(file, "Color", color);
    file.FieldWriteNamedInt("ShowLabel", marker.ShowLabel.Get() ? 1 : 0);
    // Reach values exist for IK effectors only, and each is written as a fixed number only if the
    // node has no curve for it. Otherwise WriteAnimatedProperties has already listed it.
    if (type == ZevMarker::eEffectorIK) {
        if (!Zev5WriteIsTypeAnimated(node, "IK Reach Translation"))
            file.FieldWriteNamedDouble("IKReachTranslation", marker.GetDefaultIKReachTranslation());
        if (!Zev5WriteIsTypeAnimated(node, "IK Reach Rotation"))
            file.FieldWriteNamedDouble("IKReachRotation", marker.GetDefaultIKReachRotation());
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    // The colour goes out a second time, as a "Color" channel with one nested channel per
    // component. Both copies come from the same local value, so they agree.
    file.FieldWriteBegin("Channel");
    file.FieldWriteString("Color");
    file.FieldWriteBlockBegin();
    static const char* const kChannels[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        file.FieldWriteBegin("Channel");
        file.FieldWriteString(kChannels[i]);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedDouble("Default", color[i]);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Roots and effectors share one form and limbs another. The limb form has a single type flag and a
// colour, and a plain limb also has its length.
void Zev5SceneWriter::WriteSkeleton(ZevSkeleton& skeleton)
{
    ZevStreamFieldFile& file = *mFieldFile;
    const int type = skeleton.GetSkeletonType();
    // Returning here leaves the model without any attribute fields, not even "TypeFlags". The
    // range test relies on eRoot and eEffector being the lowest and highest type.
    if (type < ZevSkeleton::eRoot || type > ZevSkeleton::eEffector)
        return;
    const bool root = type == ZevSkeleton::eRoot || type == ZevSkeleton::eEffector;
    if (root) {
        file.FieldWriteNamedString("Type", "Root");
        // The three strings are values of one field, so they stand between a single begin and end.
        // A limb needs just one value and uses the short call.
        file.FieldWriteBegin("TypeFlags");
        file.FieldWriteString("Null");
        file.FieldWriteString("Skeleton");
        file.FieldWriteString("Root");
        file.FieldWriteEnd();
    } else {
        file.FieldWriteNamedString("Type", type == ZevSkeleton::eLimb ? "Limb" : "LimbNode");
        file.FieldWriteNamedString("TypeFlags", "Skeleton");
        if (type == ZevSkeleton::eLimb)
            file.FieldWriteNamedDouble("LimbLength", skeleton.LimbLength.Get());
    }
    file.FieldWriteBegin("Properties");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedDouble("Size", skeleton.Size.Get());
    if (!root)
        Zev5WriteDouble3Field(file, "Color", skeleton.Color.Get());
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev5SceneWriter::WriteLight(ZevLight& light)
{
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteNamedString("Type", "Light");
    file.FieldWriteNamedString("TypeFlags", "Light");
    file.FieldWriteNamedInt("GeometryVersion", 123);
    file.FieldWriteNamedInt("LightTypeVersion", 202);
    file.FieldWriteNamedInt("LightType", light.LightType.Get());
    file.FieldWriteNamedInt("CastLight", light.CastLightOnObject.Get() ? 1 : 0);
    Zev5WriteDouble3Field(file, "Color", light.Color.Get());
    file.FieldWriteNamedDouble("Intensity", light.Intensity.Get());
    // The cone takes the outer angle; the inner one is not written here.
    file.FieldWriteNamedDouble("ConeAngle", light.OuterAngle.Get());
    file.FieldWriteNamedDouble("Fog", light.Fog.Get());
}

// Writes the camera as a flat run of fields, followed by the nested "CameraAndLens" block. The
// producer flag changes one thing only: it drops the "Type" field that marks a model as a camera.
void Zev5SceneWriter::WriteCamera(ZevCamera& camera, bool producer)
{
    ZevStreamFieldFile& file = *mFieldFile;
    if (!producer)
        file.FieldWriteNamedString("Type", "Camera");
    file.FieldWriteNamedString("TypeFlags", "Camera");
    file.FieldWriteNamedInt("Version", 220);
    ZevNode* owner = camera.GetNode(0);
    // A camera without an owning node gets an empty name. The buffer is taken inside the call, so
    // a temporary string returned by GetNameWithPrefix would live until the field has been
    // written.
    file.FieldWriteNamedString("Name", owner ? owner->GetNameWithPrefix().Buffer() : "");
    Zev5WriteDouble3Field(file, "Position", camera.Position.Get());
    Zev5WriteDouble3Field(file, "Up", camera.UpVector.Get());
    Zev5WriteDouble3Field(file, "LookAt", camera.InterestPosition.Get());
    file.FieldWriteNamedDouble("Roll", camera.Roll.Get());
    file.FieldWriteNamedDouble("TurnTable", camera.TurnTable.Get());
    // This shares its name with the text field at the top, but holds the projection type as a
    // number.
    file.FieldWriteNamedInt("Type", camera.ProjectionType.Get());
    file.FieldWriteNamedString("FormatName", Zev5WriteCameraFormatName(camera.GetFormat()));
    file.FieldWriteNamedInt("AspectType", camera.GetAspectRatioMode());
    file.FieldWriteNamedDouble("AspectW", camera.AspectWidth.Get());
    file.FieldWriteNamedDouble("AspectH", camera.AspectHeight.Get());
    file.FieldWriteNamedDouble("PixelRatio", camera.GetPixelRatio());
    file.FieldWriteNamedDouble("NearPlane", camera.GetNearPlane());
    file.FieldWriteNamedDouble("FarPlane", camera.GetFarPlane());
    file.FieldWriteNamedInt("CameraLock", camera.LockMode.Get() ? 1 : 0);
    file.FieldWriteNamedString("ApertureFormat", Zev5WriteApertureFormatName(camera.GetApertureFormat()));
    file.FieldWriteNamedInt("ApertureMode", camera.GetApertureMode());
    const double aperture[2] = {camera.GetApertureWidth(), camera.GetApertureHeight()};
    file.FieldWriteNamedDoubleValues("CameraAperture", 2, aperture);
    file.FieldWriteNamedDouble("SqueezeRatio", camera.GetSqueezeRatio());
    file.FieldWriteNamedDouble("FocalLength", camera.FocalLength.Get());
    // "Aperture" carries the field of view in this format. The width and height of the film gate
    // are in "CameraAperture" above.
    file.FieldWriteNamedDouble("Aperture", camera.FieldOfView.Get());
    file.FieldWriteNamedDouble("FieldOfViewXProperty", camera.FieldOfViewX.Get());
    file.FieldWriteNamedDouble("FieldOfViewYProperty", camera.FieldOfViewY.Get());
    file.FieldWriteNamedDouble("OpticalCenterXProperty", camera.OpticalCenterX.Get());
    file.FieldWriteNamedDouble("OpticalCenterYProperty", camera.OpticalCenterY.Get());
    // The field is missing altogether when there is no media name, which differs from an empty
    // "Media" field.
    if (const char* media = camera.GetBackgroundMediaName())
        file.FieldWriteNamedString("Media", media);
    file.FieldWriteNamedInt("ViewFrustumPlane", camera.ViewFrustumBackPlaneMode.Get());
    file.FieldWriteNamedInt("ForegroundTransparent", camera.ShowFrontplate.Get() ? 1 : 0);
    file.FieldWriteNamedDouble("BackgroundTreshold", camera.BackgroundAlphaTreshold.Get());
    // Four switches are packed into one number: fit 1, centre 2, keep ratio 4, crop 8. Fit
    // together with keep ratio gives 5, and all four give 15.
    const int displayMode = (camera.BackPlateFitImage.Get() ? 1 : 0) | (camera.BackPlateCenter.Get() ? 2 : 0) |
                            (camera.BackPlateKeepRatio.Get() ? 4 : 0) | (camera.BackPlateCrop.Get() ? 8 : 0);
    file.FieldWriteNamedInt("DisplayMode", displayMode);
    file.FieldWriteNamedDouble("ViewFrustumPlaneDistance", camera.BackPlaneDistance.Get());
    file.FieldWriteNamedInt("ViewFrustumPlaneDistanceMode", camera.BackPlaneDistanceMode.Get());
    file.FieldWriteNamedBool("ViewLookAt", camera.ViewCameraToLookAt.Get());
    file.FieldWriteNamedBool("ViewFrustum", camera.ViewFrustumNearFarPlane.Get());
    file.FieldWriteNamedBool("ShowGrid", camera.ShowGrid.Get());
    file.FieldWriteNamedBool("ShowAzimut", camera.ShowAzimut.Get());
    file.FieldWriteNamedBool("ShowName", camera.ShowName.Get());
    file.FieldWriteNamedBool("ShowInfoOnMoving", camera.ShowInfoOnMoving.Get());
    file.FieldWriteNamedBool("ShowTimeCode", camera.ShowTimeCode.Get());
    file.FieldWriteNamedBool("DisplaySafeArea", camera.DisplaySafeArea.Get());
    file.FieldWriteNamedInt("SafeAreaStyle", camera.SafeAreaDisplayStyle.Get());
    file.FieldWriteNamedBool("DisplaySafeAreaOnRender", camera.DisplaySafeAreaOnRender.Get());
    file.FieldWriteNamedBool("ShowAudio", camera.ShowAudio.Get());
    Zev5WriteDouble3Field(file, "BackGroundColor", camera.BackgroundColor.Get());
    Zev5WriteDouble3Field(file, "AudioColor", camera.AudioColor.Get());
    file.FieldWriteNamedInt("UseFrameColor", camera.UseFrameColor.Get() ? 1 : 0);
    Zev5WriteDouble3Field(file, "FrameColor", camera.FrameColor.Get());
    file.FieldWriteBegin("CameraAndLens");
    file.FieldWriteBlockBegin();
    // The values in this field and the next two have no names of their own, so their meaning rests
    // on their order. Reordering the calls would change what is stored without any error.
    file.FieldWriteBegin("DepthOfField");
    file.FieldWriteInt(camera.UseDepthOfField.Get() ? 1 : 0);
    file.FieldWriteInt(camera.FocusSource.Get());
    file.FieldWriteDouble(camera.FocusAngle.Get());
    file.FieldWriteDouble(camera.FocusDistance.Get());
    file.FieldWriteEnd();
    file.FieldWriteBegin("Antialiasing");
    file.FieldWriteInt(camera.UseAntialiasing.Get() ? 1 : 0);
    file.FieldWriteInt(camera.AntialiasingMethod.Get());
    file.FieldWriteDouble(camera.AntialiasingIntensity.Get());
    file.FieldWriteEnd();
    file.FieldWriteBegin("OverSampling");
    file.FieldWriteInt(camera.FrameSamplingCount.Get());
    file.FieldWriteInt(camera.FrameSamplingType.Get());
    file.FieldWriteInt(camera.UseAccumulationBuffer.Get() ? 1 : 0);
    file.FieldWriteEnd();
    // The sense is reversed: real-time depth of field and antialiasing switched on is stored as 0,
    // switched off as 1.
    file.FieldWriteNamedInt("UseOverSamplingTime", camera.UseRealTimeDOFAndAA.Get() ? 0 : 1);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Picks the writer by attribute type. Each static cast below depends on the case label it stands
// under, so a writer must not be moved to another case without its cast.
void Zev5SceneWriter::WriteNodeAttribute(ZevNode& node)
{
    ZevNodeAttribute* attribute = node.GetNodeAttribute();
    if (!attribute) {
        WriteNull(nullptr);
        return;
    }
    // The option affects geometry and the types without a case of their own. Nulls, markers,
    // skeletons, cameras and lights are written regardless of it.
    const bool modelOption = Option("Export|AdvOptGrp|Zev|Model", true);
    switch (attribute->GetAttributeType()) {
    case ZevNodeAttribute::eNull:
        WriteNull(attribute);
        break;
    case ZevNodeAttribute::eMarker:
        WriteMarker(node, *static_cast<ZevMarker*>(attribute));
        break;
    case ZevNodeAttribute::eSkeleton:
        WriteSkeleton(*static_cast<ZevSkeleton*>(attribute));
        break;
    case ZevNodeAttribute::eMesh:
        // With the option off the mesh is replaced by a plain null, so the model keeps its place
        // in the hierarchy without its geometry. Nurbs and patches do the same.
        if (modelOption)
            WriteMesh(*static_cast<ZevMesh*>(attribute));
        else
            WriteNull(nullptr);
        break;
    case ZevNodeAttribute::eNurbs:
        if (modelOption)
            WriteNurbs(*static_cast<ZevNurbs*>(attribute));
        else
            WriteNull(nullptr);
        break;
    case ZevNodeAttribute::ePatch:
        if (modelOption)
            WritePatch(*static_cast<ZevPatch*>(attribute));
        else
            WriteNull(nullptr);
        break;
    case ZevNodeAttribute::eCamera:
        WriteCamera(*static_cast<ZevCamera*>(attribute), false);
        break;
    case ZevNodeAttribute::eCameraSwitcher: {
        ZevStreamFieldFile& file = *mFieldFile;
        file.FieldWriteNamedString("AnimationMode", "Global");
        file.FieldWriteNamedInt("Version", 100);
        file.FieldWriteNamedString("Name", "Camera Switcher");
        file.FieldWriteNamedInt("CameraId", static_cast<ZevCameraSwitcher*>(attribute)->CameraIndex.Get());
        file.FieldWriteNamedInt("CameraName", 100);
        break;
    }
    case ZevNodeAttribute::eLight:
        WriteLight(*static_cast<ZevLight*>(attribute));
        break;
    case ZevNodeAttribute::eOpticalReference:
        mFieldFile->FieldWriteNamedString("Type", "Optical");
        mFieldFile->FieldWriteNamedString("TypeFlags", "Marker");
        break;
    // With the option on, a type without a case adds no attribute fields to the model. With it
    // off, such a node becomes a null like the geometry.
    default:
        if (!modelOption)
            WriteNull(nullptr);
        break;
    }
}

// Builds a temporary tree of KF curve nodes from the node's transform, visibility and attribute
// properties, stores its branches as "Channel" entries, and then undoes everything in a fixed
// order.
void Zev5SceneWriter::WriteModelDefaultChannels(ZevNode& node)
{
    // The class is checked before the cast. Without a scene the function writes no channels,
    // because the scene is needed to create the missing curve nodes.
    ZevScene* scene = node.GetScene() && ZevIsOf(node.GetScene(), ZevScene::ClassId)
                          ? static_cast<ZevScene*>(node.GetScene())
                          : nullptr;
    if (!scene)
        return;

    // Curve nodes made only for this write are taken away again, so the
    // scene keeps its animation as it was.
    std::vector<ZevAnimCurveNode*> used;
    std::vector<ZevAnimCurveNode*> made;
    std::vector<std::pair<ZevProperty, bool>> animatedFlags;
    // Returns the property's own curve node, or creates one so that a property without animation
    // can still be stored. Null means that the property is invalid, is not animatable, or that no
    // node could be made.
    auto curveNodeOf = [&](ZevProperty property) -> ZevAnimCurveNode* {
        if (!property.IsValid() || !property.GetFlag(ZevPropertyFlags::kAnimatable))
            return nullptr;
        // An existing node is returned without going into the made list, which is what saves it
        // from being destroyed at the end.
        ZevAnimCurveNode* existing = property.GetCurveNode(false);
        if (existing)
            return existing;
        // The flag is saved before the node is created, since creating one may set it. If creation
        // fails, the entry just writes the old value back.
        animatedFlags.emplace_back(property, property.GetFlag(ZevPropertyFlags::kAnimated));
        ZevAnimCurveNode* created = ZevAnimCurveNode::CreateForProperty(property, scene);
        if (!created)
            created = ZevAnimCurveNode::CreateTypedCurveNode(property, scene);
        if (created)
            made.push_back(created);
        return created;
    };

    KFCurveNode* temporary = KFCurveNode::Create("temp", nullptr);
    KFCurveNode* transform = KFCurveNode::CreateByTypeName("Transform", "Transform", "Transform");
    // If only one of the two was created, it still has to be released before leaving.
    if (!temporary || !transform) {
        KFCurveNode::Destroy(temporary);
        KFCurveNode::Destroy(transform);
        return;
    }
    // The parents refer to their children without owning them. The converted nodes are given back
    // through their curve nodes later, and the transform node is destroyed by its own call.
    temporary->SetChildrenByReference(true);
    transform->SetChildrenByReference(true);
    temporary->AddChild(transform);
    auto hang = [&](KFCurveNode& parent, ZevAnimCurveNode* node) {
        if (!node)
            return;
        KFCurveNode* converted = node->GetKFCurveNode();
        if (!converted)
            return;
        // A node is recorded only once its conversion has succeeded, so each release at the end
        // answers a successful GetKFCurveNode.
        used.push_back(node);
        parent.AddChild(converted);
    };
    // The three transform parts hang below the transform node, while visibility and the
    // attribute's properties become its siblings. The transform was added first, so it is also
    // stored first.
    hang(*transform, curveNodeOf(node.LclTranslation));
    hang(*transform, curveNodeOf(node.LclRotation));
    hang(*transform, curveNodeOf(node.LclScaling));
    hang(*temporary, curveNodeOf(node.Visibility));
    if (ZevNodeAttribute* attribute = node.GetNodeAttribute()) {
        for (ZevProperty property = attribute->GetFirstProperty(); property.IsValid();
             property = attribute->GetNextProperty(property))
            hang(*temporary, curveNodeOf(property));
    }

    const int version = CurveVersion();
    // The children are stored one by one, so the temporary root never appears in the file.
    for (int i = 0; i < temporary->GetChildCount(); ++i)
        temporary->GetChild(i)->ZevStore(mFieldFile, true, true, true, "Channel", true, version);

    // The parents go first, while the nodes they refer to still exist. Then the converted nodes
    // are released, and only then are the made nodes destroyed: a made node can also be in the
    // used list, and releasing it after Destroy would touch a dead object.
    KFCurveNode::Destroy(temporary);
    KFCurveNode::Destroy(transform);
    for (ZevAnimCurveNode* curveNode : used)
        curveNode->ReleaseKFCurveNode();
    for (ZevAnimCurveNode* curveNode : made)
        curveNode->Destroy();
    // This comes after the Destroy calls, so a change they make to the flag is overwritten as
    // well.
    for (auto& flag : animatedFlags)
        flag.first.ModifyFlag(ZevPropertyFlags::kAnimated, flag.second);
}

void Zev5SceneWriter::WriteChildren(ZevNode& node)
{
    // A leaf writes no "Children" field at all, not an empty one.
    if (node.GetChildCount() == 0)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Children");
    // Only direct children are named. Deeper descendants are listed in the blocks of their own
    // parents.
    for (int i = 0; i < node.GetChildCount(); ++i)
        file.FieldWriteString(node.GetChild(i)->GetNameWithPrefix().Buffer());
    file.FieldWriteEnd();
}

// Writes the properties that cannot be animated, each as a field under its own name. For a node,
// the properties of its attribute follow in the same block with nothing to separate the two
// groups.
void Zev5SceneWriter::WriteProperties(ZevObject& object)
{
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Properties");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    auto writeAll = [&file](ZevObject& owner) {
        for (ZevProperty property = owner.GetFirstProperty(); property.IsValid();
             property = owner.GetNextProperty(property)) {
            // Animatable properties are passed over here. Those for transform, visibility and the
            // attribute go out as channels through WriteModelDefaultChannels.
            if (property.GetFlag(ZevPropertyFlags::kAnimatable))
                continue;
            // The field is opened before the type is known and closed after the switch, so a type
            // without a case leaves a field with a name and no value.
            file.FieldWriteBegin(property.GetName().Buffer());
            switch (property.GetPropertyDataType().GetType()) {
            case eZevTypeBool:
                file.FieldWriteBool(property.Get<bool>());
                break;
            case eZevTypeInteger:
            case eZevTypeEnum:
                file.FieldWriteInt(property.Get<int32_t>());
                break;
            case eZevTypeFloat:
                // A float keeps its own field form here, while Zev5WriteUserValue widens it to a
                // double.
                file.FieldWriteFloat(property.Get<float>());
                break;
            case eZevTypeDouble:
                file.FieldWriteDouble(property.Get<double>());
                break;
            case eZevTypeDouble3: {
                const ZevDouble3 v = property.Get<ZevDouble3>();
                file.FieldWriteDoubleValues(3, v.mData);
                break;
            }
            case eZevTypeDouble4: {
                const ZevDouble4 v = property.Get<ZevDouble4>();
                file.FieldWriteDoubleValues(4, v.mData);
                break;
            }
            case eZevTypeDouble4x4: {
                const ZevDouble4x4 m = property.Get<ZevDouble4x4>();
                // The matrix becomes one field of 16 numbers, four calls with one row each.
                for (int row = 0; row < 4; ++row)
                    file.FieldWriteDoubleValues(4, m[row].mData);
                break;
            }
            case eZevTypeString:
                file.FieldWriteString(property.Get<ZevString>().Buffer());
                break;
            case eZevTypeTime:
                file.FieldWriteTime(property.Get<ZevTime>());
                break;
            // A distance takes two values in one field, the number and then its unit name, as the
            // number alone would not tell its scale.
            case eZevTypeDistance: {
                const ZevDistance distance = property.Get<ZevDistance>();
                file.FieldWriteFloat(distance.GetValue());
                file.FieldWriteString(distance.GetUnitName().Buffer());
                break;
            }
            default:
                break;
            }
            file.FieldWriteEnd();
        }
    };
    writeAll(object);
    // The class test guards the cast, since the function accepts any object. A node without an
    // attribute simply ends after its own properties.
    if (ZevIsOf(&object, ZevNode::ClassId)) {
        if (ZevNodeAttribute* attribute = static_cast<ZevNode&>(object).GetNodeAttribute())
            writeAll(*attribute);
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}
