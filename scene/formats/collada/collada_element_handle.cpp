#include "scene/formats/collada/collada_element_handle.h"

#include "scene/formats/collada/collada_support.h"

ColladaElementHandle::~ColladaElementHandle()
{
    delete mId;
    delete mUnit;
}

void ColladaElementHandle::SetElement(xmlNode* element) { mElement = element; }

ZevString ColladaElementHandle::GetId()
{
    if (!mElement)
        return ZevString();
    if (!mId)
        mId = new ZevString(ColladaSupport::GetAttribute(mElement, "id"));
    return *mId;
}

const ZevSystemUnit* ColladaElementHandle::GetUnit()
{
    if (!mUnitRead && mElement) {
        mUnitRead = true;
        const xmlNode* unit = ColladaSupport::FindChildElement(ColladaSupport::FindChildElement(mElement, "asset"), "unit");
        if (unit)
            mUnit = new ZevSystemUnit(ColladaSupport::ReadUnit(unit));
    }
    return mUnit;
}
