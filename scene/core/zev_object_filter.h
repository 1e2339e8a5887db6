#pragma once

// A yes/no test on objects, such as the implementation filters of shading
// code.

class ZevObject;

class ZevObjectFilter {
public:
    virtual ~ZevObjectFilter() = default;
    virtual bool Match(const ZevObject* object) const = 0;
};
