// Naming objects after COLLADA ids, units, the transform-stack fit and the
// notification messages the support operations share.

#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_xml_text.h"
#include "scene/io/zev_whole_import.h"
#include "scene/processing/zev_user_notification.h"

#include <cstring>

namespace {

// The slots of the pivot-based transform: which children count where.
enum ColladaStackSlot {
    // The values index kColladaSlotMaximum and the counters in FitsTransformStack, so a slot added
    // or moved here needs its entry in that table at the same position.
    kSlotTranslate = 0,
    kSlotRotatePivotTranslation,
    kSlotRotatePivot,
    kSlotJointOrient,
    kSlotRotate,
    kSlotPostRotate,
    kSlotRotatePivotInverse,
    kSlotScalePivotTranslation,
    kSlotScalePivot,
    kSlotScale,
    kSlotScalePivotInverse,
    kSlotCount
};

// The most children each slot may take, in enum order: two translations, three each of joint
// orient, rotate and post-rotate (one per axis), and one of the rest.
constexpr int kColladaSlotMaximum[kSlotCount] = {2, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1};
// TransformStackSlot returns the enumerators as plain ints, so the public constants must keep the
// same values; a mismatch stops the build here.
static_assert(kSlotTranslate == ColladaSupport::kStackTranslate && kSlotRotate == ColladaSupport::kStackRotate &&
              kSlotScale == ColladaSupport::kStackScale);

// Exact, case-sensitive comparison is what tells "rotateX" from "RotX", so each accepted spelling
// has to be listed by the caller.
bool ColladaSidIn(const ZevString& sid, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (sid == name)
            return true;
    }
    return false;
}

// The slot of a rotate or translate by its sid; -1 when none fits.
int ColladaRotateSlot(const ZevString& sid)
{
    if (ColladaSidIn(sid, {"jointOrientX", "jointOrientY", "jointOrientZ"}))
        return kSlotJointOrient;
    if (ColladaSidIn(sid, {"post-rotationX", "post-rotationY", "post-rotationZ", "rotateAxisX", "rotateAxisY",
                           "rotateAxisZ"}))
        return kSlotPostRotate;
    // A rotate without a sid counts as plain rotation, so documents that name nothing can still
    // fit the stack.
    if (sid.IsEmpty() || ColladaSidIn(sid, {"rotateX", "rotateY", "rotateZ", "RotX", "RotY", "RotZ", "rotation_x",
                                            "rotation_y", "rotation_z", "rotationX", "rotationY", "rotationZ"}))
        return kSlotRotate;
    // An unknown sid is not guessed at: the -1 makes FitsTransformStack refuse the whole node.
    return -1;
}

// Same contract as ColladaRotateSlot: an empty sid means the plain translation, an unknown one
// gives -1.
int ColladaTranslateSlot(const ZevString& sid)
{
    if (sid == "rotatePivot")
        return kSlotRotatePivot;
    if (sid == "scalePivot")
        return kSlotScalePivot;
    if (sid == "rotatePivotTranslation")
        return kSlotRotatePivotTranslation;
    if (sid == "scalePivotTranslation")
        return kSlotScalePivotTranslation;
    if (sid == "rotatePivotInverse")
        return kSlotRotatePivotInverse;
    if (sid == "scalePivotInverse")
        return kSlotScalePivotInverse;
    if (sid.IsEmpty() || ColladaSidIn(sid, {"origin", "translate", "translation", "location"}))
        return kSlotTranslate;
    return -1;
}

// The message is dropped silently when there is no manager or it has no notification object. A
// null text leaves the prefix alone as the message.
void ColladaNotify(ZevManager* manager, const char* prefix, const char* text)
{
    ZevUserNotification* notification = manager ? manager->GetUserNotification() : nullptr;
    if (notification)
        notification->AddDetail(ZevUserNotification::eFileReadOrWrite, (ZevString(prefix) + (text ? text : "")));
}

} // namespace

// The name falls back to the id, then to an empty string, so a null or empty name still leaves the
// object named after its element.
void ColladaSupport::SetNameAndColladaId(ZevObject* object, const char* name, const char* id)
{
    if (!object)
        return;
    object->SetName(name && *name ? name : (id ? id : ""));
    // Kept as a property besides the name, because the name may differ from the id. Without an id
    // no property is made.
    if (id && *id) {
        ZevProperty property =
            ZevProperty::Create(object, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), "COLLADA_ID", "", true);
        if (property.IsValid())
            property.Set(ZevString(id));
    }
}

ZevSystemUnit ColladaSupport::ReadUnit(const xmlNode* unitElement)
{
    // One metre per unit holds when the element or its attribute is missing.
    double meter = 1.0;
    if (unitElement) {
        xmlChar* text = xmlGetProp(unitElement, ZevXmlText("meter"));
        if (text)
            ParseDouble(ZevPlainText(text), meter);
        // xmlGetProp returns a copy that the caller owns, so it is freed here once parsed.
        xmlFree(text);
    }
    // The attribute gives metres per unit and the scale is in centimetres: 0.0254 becomes 2.54,
    // the default 1.0 becomes 100.
    return ZevSystemUnit(meter * 100.0, 1.0);
}

// Rotates and translates are placed by their sid, a scale whatever its sid. Null, text nodes and
// other elements give -1.
int ColladaSupport::TransformStackSlot(const xmlNode* element)
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return -1;
    const char* name = ZevPlainText(element->name);
    if (std::strcmp(name, "rotate") == 0)
        return ColladaRotateSlot(GetAttribute(element, "sid"));
    if (std::strcmp(name, "translate") == 0)
        return ColladaTranslateSlot(GetAttribute(element, "sid"));
    return std::strcmp(name, "scale") == 0 ? kSlotScale : -1;
}

// Null means either no transform or more than one: a lone matrix is returned, a translate followed
// by a rotate gives null.
xmlNode* ColladaSupport::OnlyTransform(const xmlNode* node)
{
    xmlNode* only = nullptr;
    for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const char* name = ZevPlainText(child->name);
        for (const char* transform : {"matrix", "translate", "rotate", "scale", "skew"}) {
            if (std::strcmp(name, transform) != 0)
                continue;
            if (only)
                return nullptr;
            only = child;
        }
    }
    return only;
}

// Counts the children per slot and compares the counts with the maxima; their order is not looked
// at. A node without transforms fits, a null node does not.
bool ColladaSupport::FitsTransformStack(const xmlNode* node)
{
    if (!node)
        return false;
    int counts[kSlotCount] = {};
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const char* name = ZevPlainText(child->name);
        // A matrix has no slot of its own, so a single one rules the stack out.
        if (std::strcmp(name, "matrix") == 0)
            return false;
        if (std::strcmp(name, "rotate") != 0 && std::strcmp(name, "translate") != 0 && std::strcmp(name, "scale") != 0)
            continue;
        const int slot = TransformStackSlot(child);
        if (slot < 0)
            return false;
        ++counts[slot];
    }
    // Two translates, one with sid "translate" and one without, both count in slot 0 and fit its
    // maximum of 2; a third such child makes the node fail.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (counts[slot] > kColladaSlotMaximum[slot])
            return false;
    }
    return true;
}

// Marked so that an import stops at it as at a status error.
void ColladaSupport::ReportError(ZevManager* manager, const char* text)
{
    ColladaNotify(manager, kZevErrorDetailMark, text);
}

void ColladaSupport::ReportWarning(ZevManager* manager, const char* text)
{
    ColladaNotify(manager, "Warning: ", text);
}
