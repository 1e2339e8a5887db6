#pragma once

// Constraints drive one node from others.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevConstraint : public ZevRegisteredClass<ZevConstraint, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevConstraintAim : public ZevRegisteredClass<ZevConstraintAim, ZevConstraint> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevConstraintParent : public ZevRegisteredClass<ZevConstraintParent, ZevConstraint> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevConstraintPosition : public ZevRegisteredClass<ZevConstraintPosition, ZevConstraint> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevConstraintRotation : public ZevRegisteredClass<ZevConstraintRotation, ZevConstraint> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevConstraintScale : public ZevRegisteredClass<ZevConstraintScale, ZevConstraint> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevConstraintSingleChainIK : public ZevRegisteredClass<ZevConstraintSingleChainIK, ZevConstraint> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevConstraintCustom : public ZevRegisteredClass<ZevConstraintCustom, ZevConstraint> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
