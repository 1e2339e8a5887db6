#pragma once

// A yes/no test on objects, such as the implementation filters of shading
// code.

class ZevObject;

class ZevObjectFilter {
public:
    virtual ~ZevObjectFilter() = default;
    virtual bool IsValid(const ZevObject* object) const = 0;
    virtual bool NotValid(const ZevObject* object) const { return !IsValid(object); }
};
