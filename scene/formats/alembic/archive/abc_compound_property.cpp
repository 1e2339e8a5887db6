/*
 * Wraps a shared compound reader in a handle that can be copied and may be empty. A sub-property
 * is opened by finding its record in the parent's reader and building a new reader from it, which
 * also receives the parent reader and the owning object so that navigation upwards works. Nothing
 * is reported on failure; the handle simply stays invalid.
 */
#include "scene/formats/alembic/archive/abc_compound_property.h"

#include "scene/formats/alembic/archive/abc_reader_state.h"

namespace zev_alembic::Abc {

namespace {

// Static because the header getters return references that must stay usable after the call.
const PropertyHeader& EmptyCompoundHeader()
{
    static const PropertyHeader empty;
    return empty;
}

} // namespace

ICompoundProperty::ICompoundProperty(const ICompoundProperty& parent, const std::string& name)
    : ICompoundProperty(parent, name, parent.m_policy)
{
}

ICompoundProperty::ICompoundProperty(const ICompoundProperty& parent, const std::string& name,
    ErrorHandler::Policy policy)
    : m_policy(policy)
{
    // Each early return leaves m_reader null but keeps the requested policy.
    if (!parent.valid())
        return;
    const AbcCoreAbstract::PropertyRecord* record = parent.m_reader->find(name);
    if (!record || !record->header.isCompound())
        return;
    auto reader = std::make_shared<AbcCoreAbstract::CompoundPropertyReader>(parent.m_reader->archive(),
        parent.m_reader->object(), parent.m_reader, record->header, record->groupRef, record->groupPresent);
    // A reader that could not be set up is dropped, so this constructor never keeps an invalid
    // one.
    if (reader->valid())
        m_reader = std::move(reader);
}

ICompoundProperty::ICompoundProperty(AbcCoreAbstract::CompoundPropertyReaderPtr reader, ErrorHandler::Policy policy)
    : m_reader(std::move(reader)), m_policy(policy)
{
}

// The reader's own state is checked as well, because the constructor taking a reader stores it
// unchecked.
bool ICompoundProperty::valid() const { return m_reader && m_reader->valid(); }

size_t ICompoundProperty::getNumProperties() const { return valid() ? m_reader->records().size() : 0; }

const PropertyHeader& ICompoundProperty::getPropertyHeader(size_t index) const
{
    // An invalid property counts 0 sub-properties, so this one test also keeps a null reader from
    // being used.
    if (index >= getNumProperties())
        return EmptyCompoundHeader();
    return m_reader->records()[index].header;
}

const PropertyHeader* ICompoundProperty::getPropertyHeader(const std::string& name) const
{
    if (!valid())
        return nullptr;
    // The result points into the reader's record and is not a copy, so it must not be used after
    // that record is gone.
    const AbcCoreAbstract::PropertyRecord* record = m_reader->find(name);
    return record ? &record->header : nullptr;
}

const PropertyHeader& ICompoundProperty::getHeader() const
{
    return m_reader ? m_reader->header() : EmptyCompoundHeader();
}

IObject ICompoundProperty::getObject() const
{
    return m_reader ? IObject(m_reader->object(), m_policy) : IObject();
}

ICompoundProperty ICompoundProperty::getParent() const
{
    // A compound without a parent yields a default handle, which carries the quiet policy instead
    // of this one's.
    return m_reader && m_reader->parent() ? ICompoundProperty(m_reader->parent(), m_policy) : ICompoundProperty();
}

} // namespace zev_alembic::Abc
