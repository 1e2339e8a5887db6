#pragma once
// A compound property: an ordered list of named sub-properties.
#include "scene/formats/alembic/archive/abc_core_types.h"
#include "scene/formats/alembic/archive/abc_headers.h"
#include "scene/formats/alembic/archive/abc_object.h"

#include <memory>
#include <string>

namespace zev_alembic {
namespace AbcCoreAbstract {
class CompoundPropertyReader;
using CompoundPropertyReaderPtr = std::shared_ptr<CompoundPropertyReader>;
} // namespace AbcCoreAbstract

namespace Abc {

class ICompoundProperty {
public:
    ICompoundProperty() = default;
    // The compound sub-property of that name, with the parent's policy;
    // invalid when missing, of another kind or damaged.
    ICompoundProperty(const ICompoundProperty& parent, const std::string& name);
    ICompoundProperty(const ICompoundProperty& parent, const std::string& name, ErrorHandler::Policy policy);
    ICompoundProperty(AbcCoreAbstract::CompoundPropertyReaderPtr reader, ErrorHandler::Policy policy);

    bool valid() const;
    explicit operator bool() const { return valid(); }
    void reset() { m_reader.reset(); }

    size_t getNumProperties() const;
    // An empty compound header for an index out of range.
    const PropertyHeader& getPropertyHeader(size_t index) const;
    // Null when no sub-property has that name.
    const PropertyHeader* getPropertyHeader(const std::string& name) const;

    const PropertyHeader& getHeader() const;
    const std::string& getName() const { return getHeader().getName(); }
    const MetaData& getMetaData() const { return getHeader().getMetaData(); }
    IObject getObject() const;
    ICompoundProperty getParent() const;

    AbcCoreAbstract::CompoundPropertyReaderPtr getPtr() const { return m_reader; }
    ErrorHandler::Policy getErrorHandlerPolicy() const { return m_policy; }

private:
    AbcCoreAbstract::CompoundPropertyReaderPtr m_reader;
    ErrorHandler::Policy m_policy = ErrorHandler::kQuietNoopPolicy;
};

} // namespace Abc
} // namespace zev_alembic
