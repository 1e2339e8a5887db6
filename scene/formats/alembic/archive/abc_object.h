#pragma once
// An object of the archive's hierarchy: its header, children, parent and
// top compound property.
#include "scene/formats/alembic/archive/abc_core_types.h"
#include "scene/formats/alembic/archive/abc_headers.h"

#include <memory>
#include <string>

namespace zev_alembic {
namespace AbcCoreAbstract {
class ObjectReader;
using ObjectReaderPtr = std::shared_ptr<ObjectReader>;
} // namespace AbcCoreAbstract

namespace Abc {

class IArchive;
class ICompoundProperty;

class IObject {
public:
    // An invalid object.
    IObject() = default;
    // The child of that name; invalid when there is none or it is damaged.
    IObject(const IObject& parent, const std::string& childName);
    IObject(const IObject& parent, const std::string& childName, ErrorHandler::Policy policy);
    IObject(AbcCoreAbstract::ObjectReaderPtr reader, ErrorHandler::Policy policy);

    bool valid() const { return m_reader != nullptr; }
    explicit operator bool() const { return valid(); }
    void reset() { m_reader.reset(); }

    // Empty header, name and metadata when invalid.
    const ObjectHeader& getHeader() const;
    const std::string& getName() const { return getHeader().getName(); }
    const std::string& getFullName() const { return getHeader().getFullName(); }
    const MetaData& getMetaData() const { return getHeader().getMetaData(); }

    size_t getNumChildren() const;
    // An empty header for an index out of range; null for a name that
    // names no child.
    const ObjectHeader& getChildHeader(size_t index) const;
    const ObjectHeader* getChildHeader(const std::string& name) const;
    IObject getChild(size_t index) const;
    IObject getChild(const std::string& name) const;
    // Invalid for the top object.
    IObject getParent() const;
    ICompoundProperty getProperties() const;
    IArchive getArchive() const;

    // The shared reader: two handles on one object give the same pointer.
    AbcCoreAbstract::ObjectReaderPtr getPtr() const { return m_reader; }
    ErrorHandler::Policy getErrorHandlerPolicy() const { return m_policy; }

private:
    AbcCoreAbstract::ObjectReaderPtr m_reader;
    ErrorHandler::Policy m_policy = ErrorHandler::kQuietNoopPolicy;
};

} // namespace Abc
} // namespace zev_alembic
