/*
 * Implements the object handle as a thin layer over a shared ObjectReader plus an error policy.
 * Navigation asks the reader for a child, parent or property reader and wraps the result in a new
 * handle that carries the policy along. A null reader is the invalid state, and the accessors here
 * test for it and answer with empty values.
 */
#include "scene/formats/alembic/archive/abc_object.h"

#include "scene/formats/alembic/archive/abc_archive.h"
#include "scene/formats/alembic/archive/abc_compound_property.h"
#include "scene/formats/alembic/archive/abc_reader_state.h"

namespace zev_alembic::Abc {

namespace {

const ObjectHeader& EmptyObjectHeader()
{
    // Static, because callers receive a reference that must outlive the call.
    static const ObjectHeader empty;
    return empty;
}

size_t ChildIndexByName(const AbcCoreAbstract::ObjectReader& reader, const std::string& name)
{
    const auto& children = reader.children();
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].header.getName() == name)
            return i;
    }
    // The child count serves as "not found"; ObjectReader::child() turns that index into null, so
    // an unknown name ends as an invalid handle.
    return children.size();
}

} // namespace

IObject::IObject(const IObject& parent, const std::string& childName)
    : IObject(parent, childName, parent.m_policy)
{
}

IObject::IObject(const IObject& parent, const std::string& childName, ErrorHandler::Policy policy)
    : m_policy(policy)
{
    // The parent's shared pointer is passed along with the call because the new reader stores it,
    // which keeps the parent chain alive as long as the child.
    if (parent.m_reader)
        m_reader = parent.m_reader->child(ChildIndexByName(*parent.m_reader, childName), parent.m_reader);
}

IObject::IObject(AbcCoreAbstract::ObjectReaderPtr reader, ErrorHandler::Policy policy)
    : m_reader(std::move(reader)), m_policy(policy)
{
}

const ObjectHeader& IObject::getHeader() const { return m_reader ? m_reader->header() : EmptyObjectHeader(); }

size_t IObject::getNumChildren() const { return m_reader ? m_reader->children().size() : 0; }

const ObjectHeader& IObject::getChildHeader(size_t index) const
{
    if (!m_reader || index >= m_reader->children().size())
        return EmptyObjectHeader();
    return m_reader->children()[index].header;
}

const ObjectHeader* IObject::getChildHeader(const std::string& name) const
{
    if (!m_reader)
        return nullptr;
    const size_t index = ChildIndexByName(*m_reader, name);
    // The pointer refers into the reader's own child list, so it must not be used after the last
    // holder of that reader is gone.
    return index < m_reader->children().size() ? &m_reader->children()[index].header : nullptr;
}

IObject IObject::getChild(size_t index) const
{
    if (!m_reader)
        return IObject();
    return IObject(m_reader->child(index, m_reader), m_policy);
}

IObject IObject::getChild(const std::string& name) const { return IObject(*this, name); }

IObject IObject::getParent() const
{
    if (!m_reader)
        return IObject();
    // The top object's parent is null, which makes the returned handle invalid while it still
    // carries the policy.
    return IObject(m_reader->parent(), m_policy);
}

ICompoundProperty IObject::getProperties() const
{
    if (!m_reader)
        return ICompoundProperty();
    return ICompoundProperty(m_reader->properties(m_reader), m_policy);
}

IArchive IObject::getArchive() const
{
    if (!m_reader)
        return IArchive();
    return IArchive(m_reader->archive(), std::string(), m_policy);
}

} // namespace zev_alembic::Abc
