#pragma once

// Finding the shader implementation that serves a shading object for one
// rendering target, and reading implementations from shader description
// files (XML documents found through the manager's external-reference
// resolver while "Implementation Path" names the description's folder).

#include <libxml/tree.h>

class ZevObject;
class ZevImplementation;
class ZevImplementationFilter;

// Targets: "ImplementationHLSL", "ImplementationCGFX", "ImplementationSFX",
// "ImplementationMentalRay", "ImplementationPreview". Null for a null
// object, another target, or when neither connections nor a readable
// description give an implementation the target's filter accepts.
ZevImplementation* ZevGetImplementation(const ZevObject* object, const char* target);

// A new implementation connected to the object when the filter (null:
// any) accepts it. A rejected one is destroyed with its tables and operators; an
// unreadable file prints one error line. Null in both cases.
ZevImplementation* ZevLoadImplementationFromDescription(const char* fileName, const ZevImplementationFilter* filter,
                                                        ZevObject* object);

// The same over a document already read (its root element).
ZevImplementation* ZevBuildImplementationFromDescription(const xmlNode* root, const ZevImplementationFilter* filter,
                                                         ZevObject* object);
