/*
 * Opens scalar and array properties by name and turns their stored slots into values. The base
 * constructor finds the record and reads its slot group into a shared state, and a null state is
 * how an invalid property is recognised. A read resolves the selector to a sample index, checks it
 * against the sample count, maps it to a slot, fetches the data references from the group and
 * hands them to the decoding functions. Scalars use one group child per slot, arrays two. Failed
 * reads return false.
 */
#include "scene/formats/alembic/archive/abc_simple_property.h"

#include "scene/formats/alembic/archive/abc_reader_state.h"
#include "scene/formats/alembic/archive/abc_sample_decoding.h"

#include <cstring>

namespace zev_alembic {
namespace AbcCoreAbstract {

// An opened scalar or array property: its compound (which owns the record)
// and its group of slots.
struct SimplePropertyState {
    // The reader owns what `record` points to, so it is kept here for as long as the record is in
    // use.
    CompoundPropertyReaderPtr parent;
    const PropertyRecord* record = nullptr;
    ogawa::Group group;

    const ogawa::ByteSource& bytes() const { return *parent->archive()->bytes; }
    // The group child at `index` when it is a data block reference.
    bool dataChild(index_t index, uint64_t& ref) const
    {
        // The sign test must come before the cast to size_t, and the bounds test before the child
        // is read. Slots come from file data, so a missing child or one that is not a data
        // reference is an ordinary failure, and `ref` then stays unchanged.
        if (index < 0 || size_t(index) >= group.children.size() || !ogawa::IsDataRef(group.children[size_t(index)]))
            return false;
        ref = group.children[size_t(index)];
        return true;
    }
};

ArraySample::ArraySample(DataType dataType, Dimensions dimensions, std::vector<uint8_t> values,
    std::vector<std::string> narrow, std::vector<std::u16string> wide)
    : m_dataType(dataType), m_dimensions(std::move(dimensions)), m_values(std::move(values)),
      m_narrow(std::move(narrow)), m_wide(std::move(wide))
{
}

// For string types the pointer leads to an array of std::string or std::u16string objects, not to
// characters, so callers must cast according to the data type. It may be null when the sample has
// no elements.
const void* ArraySample::getData() const
{
    if (m_dataType.getPod() == kStringPOD)
        return m_narrow.data();
    if (m_dataType.getPod() == kWstringPOD)
        return m_wide.data();
    return m_values.data();
}

} // namespace AbcCoreAbstract

namespace Abc {

namespace {

// getHeader() returns a reference, so the header given out for invalid properties has to outlive
// the call; the static object does.
const PropertyHeader& EmptySimpleHeader()
{
    static const PropertyHeader empty;
    return empty;
}

} // namespace

// Each early return leaves m_state null, so a missing name, a record of the other kind, an absent
// group or an unreadable one all show up as valid() == false. The policy is only stored here and
// later passed on by getParent().
ISimpleProperty::ISimpleProperty(const ICompoundProperty& parent, const std::string& name, PropertyType kind,
    ErrorHandler::Policy policy)
    : m_policy(policy)
{
    if (!parent.valid())
        return;
    const auto& reader = parent.getPtr();
    const AbcCoreAbstract::PropertyRecord* record = reader->find(name);
    if (!record || record->header.getPropertyType() != kind || !record->groupPresent)
        return;
    auto state = std::make_shared<AbcCoreAbstract::SimplePropertyState>();
    state->parent = reader;
    state->record = record;
    if (!ogawa::ReadGroup(*reader->archive()->bytes, record->groupRef, state->group))
        return;
    // Assigned last, so a property never holds a state whose group was not read.
    m_state = std::move(state);
}

const PropertyHeader& ISimpleProperty::getHeader() const
{
    return m_state ? m_state->record->header : EmptySimpleHeader();
}

size_t ISimpleProperty::getNumSamples() const { return m_state ? size_t(m_state->record->numSamples) : 0; }

bool ISimpleProperty::isConstant() const { return !m_state || m_state->record->isConstant(); }

ICompoundProperty ISimpleProperty::getParent() const
{
    return m_state ? ICompoundProperty(m_state->parent, m_policy) : ICompoundProperty();
}

// The selector clamps its result into the sample range, so index 10 of 4 samples resolves to 3.
// With no samples it returns 0, which names no sample; the readers therefore still compare the
// index with the sample count.
index_t ISimpleProperty::resolveIndex(const ISampleSelector& selector) const
{
    return selector.getIndex(getTimeSampling(), index_t(getNumSamples()));
}

IScalarProperty::IScalarProperty(const ICompoundProperty& parent, const std::string& name)
    : IScalarProperty(parent, name, parent.getErrorHandlerPolicy())
{
}

IScalarProperty::IScalarProperty(const ICompoundProperty& parent, const std::string& name,
    ErrorHandler::Policy policy)
    : ISimpleProperty(parent, name, AbcCoreAbstract::kScalarProperty, policy)
{
}

namespace {

bool ReadScalarSlotPayload(const AbcCoreAbstract::SimplePropertyState& state, index_t sampleIndex,
    std::vector<uint8_t>& payload, bool& emptyBlock)
{
    // This catches a property without samples, where the resolved index 0 equals the count.
    // SampleSlot requires an index below the count.
    if (sampleIndex >= state.record->numSamples)
        return false;
    uint64_t ref = 0;
    const index_t slot = AbcCoreAbstract::SampleSlot(*state.record, sampleIndex);
    return state.dataChild(slot, ref) && AbcCoreAbstract::ReadSamplePayload(state.bytes(), ref, payload, emptyBlock);
}

} // namespace

bool IScalarProperty::getBytes(std::vector<uint8_t>& out, const ISampleSelector& selector) const
{
    out.clear();
    if (!m_state)
        return false;
    const DataType& type = getDataType();
    // A scalar sample holds one element, so its size is fixed by the type: 4-byte values with
    // extent 3 need exactly 12 bytes. Any other payload length fails, including the empty payload
    // of an empty block, and `out` stays empty.
    const size_t expected = AbcCoreAbstract::PODNumBytesOnDisk(type.getPod()) * type.getExtent();
    std::vector<uint8_t> payload;
    bool emptyBlock = false;
    if (expected == 0 || !ReadScalarSlotPayload(*m_state, resolveIndex(selector), payload, emptyBlock) ||
        payload.size() != expected)
        return false;
    out = std::move(payload);
    return true;
}

namespace {

// The payload of a scalar string sample of the given string type.
bool ReadScalarStringPayload(const std::shared_ptr<AbcCoreAbstract::SimplePropertyState>& state,
    PlainOldDataType pod, index_t sampleIndex, std::vector<uint8_t>& payload)
{
    // The flag is dropped on purpose of the result: an empty block is a successful read here, and
    // splitting its empty payload yields `extent` empty strings.
    bool emptyBlock = false;
    return state && state->record->header.getDataType().getPod() == pod &&
        ReadScalarSlotPayload(*state, sampleIndex, payload, emptyBlock);
}

} // namespace

bool IScalarProperty::getStrings(std::vector<std::string>& out, const ISampleSelector& selector) const
{
    std::vector<uint8_t> payload;
    // resolveIndex() runs before the state is checked, which works because an invalid property has
    // 0 samples and resolves to index 0. The null test inside ReadScalarStringPayload then makes
    // the read fail.
    const bool read = ReadScalarStringPayload(m_state, AbcCoreAbstract::kStringPOD, resolveIndex(selector), payload);
    out = read ? AbcCoreAbstract::SplitNarrowStrings(payload, getDataType().getExtent()) : std::vector<std::string>();
    return read;
}

bool IScalarProperty::getWideStrings(std::vector<std::u16string>& out, const ISampleSelector& selector) const
{
    std::vector<uint8_t> payload;
    const bool read = ReadScalarStringPayload(m_state, AbcCoreAbstract::kWstringPOD, resolveIndex(selector), payload);
    out = read ? AbcCoreAbstract::SplitWideStrings(payload, getDataType().getExtent()) : std::vector<std::u16string>();
    return read;
}

// Each branch decodes into a local container first and touches `into` only after success. The
// caller must supply room for the whole extent, and for string types the targets must be
// constructed objects, since they are move-assigned rather than created.
bool IScalarProperty::get(void* into, const ISampleSelector& selector) const
{
    if (!m_state || !into)
        return false;
    const PlainOldDataType pod = getDataType().getPod();
    if (pod == AbcCoreAbstract::kStringPOD) {
        std::vector<std::string> strings;
        if (!getStrings(strings, selector))
            return false;
        auto* target = static_cast<std::string*>(into);
        for (size_t i = 0; i < strings.size(); ++i)
            target[i] = std::move(strings[i]);
        return true;
    }
    if (pod == AbcCoreAbstract::kWstringPOD) {
        std::vector<std::u16string> strings;
        if (!getWideStrings(strings, selector))
            return false;
        auto* target = static_cast<std::u16string*>(into);
        for (size_t i = 0; i < strings.size(); ++i)
            target[i] = std::move(strings[i]);
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!getBytes(bytes, selector))
        return false;
    std::memcpy(into, bytes.data(), bytes.size());
    return true;
}

IArrayProperty::IArrayProperty(const ICompoundProperty& parent, const std::string& name)
    : IArrayProperty(parent, name, parent.getErrorHandlerPolicy())
{
}

IArrayProperty::IArrayProperty(const ICompoundProperty& parent, const std::string& name,
    ErrorHandler::Policy policy)
    : ISimpleProperty(parent, name, AbcCoreAbstract::kArrayProperty, policy)
{
}

// Array slots take two neighbouring group children, first the data and then the dimensions, so
// slot 3 uses children 6 and 7. Both must be data references, or the sample cannot be located.
bool IArrayProperty::locate(const ISampleSelector& selector, AbcCoreAbstract::ArraySampleLocation& out) const
{
    if (!m_state)
        return false;
    const index_t sampleIndex = resolveIndex(selector);
    if (sampleIndex >= m_state->record->numSamples)
        return false;
    const index_t slot = AbcCoreAbstract::SampleSlot(*m_state->record, sampleIndex);
    uint64_t dataRef = 0;
    uint64_t dimensionsRef = 0;
    return m_state->dataChild(slot * 2, dataRef) && m_state->dataChild(slot * 2 + 1, dimensionsRef) &&
        AbcCoreAbstract::LocateArrayPayload(m_state->bytes(), dataRef, dimensionsRef, out);
}

// The storage callback lets the caller choose the destination once the size is known. String types
// are refused because their values have no fixed size. A null state is caught by locate(), so
// m_state is dereferenced later only when it exists.
bool IArrayProperty::readNumeric(const ISampleSelector& selector, Dimensions& dimensions,
    const std::function<void*(size_t bytes)>& storage) const
{
    const DataType& type = getDataType();
    AbcCoreAbstract::ArraySampleLocation location;
    if (type.getPod() == AbcCoreAbstract::kStringPOD || type.getPod() == AbcCoreAbstract::kWstringPOD ||
        !locate(selector, location) || !AbcCoreAbstract::NumericArrayShape(type, location, dimensions))
        return false;
    // An empty block forces zero elements and a single dimension of 0, whatever shape was found
    // before.
    const uint64_t elements = location.emptyBlock ? 0 : dimensions.numPoints();
    if (location.emptyBlock)
        dimensions = Dimensions(uint64_t(0));
    // The shape never exceeds the payload by more than one element.
    const size_t bytes = size_t(elements * AbcCoreAbstract::PODNumBytesOnDisk(type.getPod()) * type.getExtent());
    // The buffer covers whole elements while the read fills only the payload. With 12-byte
    // elements and a 30-byte payload without matching dimensions, the shape is 3 elements and the
    // buffer 36 bytes; the last 6 are never written, hence the need for zeroed storage. A null
    // target is accepted only for 0 bytes.
    void* target = storage(bytes);
    return (target || bytes == 0) && AbcCoreAbstract::ReadArrayPayload(m_state->bytes(), location, target);
}

bool IArrayProperty::get(ArraySamplePtr& out, const ISampleSelector& selector) const
{
    out.reset();
    if (!m_state)
        return false;
    const DataType& type = getDataType();
    Dimensions dimensions;
    std::vector<uint8_t> values;
    std::vector<std::string> narrow;
    std::vector<std::u16string> wide;
    if (type.getPod() == AbcCoreAbstract::kStringPOD || type.getPod() == AbcCoreAbstract::kWstringPOD) {
        AbcCoreAbstract::ArraySampleLocation location;
        if (!locate(selector, location))
            return false;
        std::vector<uint8_t> payload(size_t(location.payloadSize));
        if (!AbcCoreAbstract::ReadArrayPayload(m_state->bytes(), location, payload.data()) ||
            !AbcCoreAbstract::DecodeStringArray(type, payload, location, dimensions, narrow, wide))
            return false;
    } else {
        // Zero-filling gives readNumeric the cleared buffer it requires. The returned pointer
        // stays good because `values` is not resized again before the read ends.
        const auto storage = [&values](size_t bytes) -> void* {
            values.assign(bytes, 0);
            return values.data();
        };
        if (!readNumeric(selector, dimensions, storage))
            return false;
    }
    out = std::make_shared<ArraySample>(type, std::move(dimensions), std::move(values), std::move(narrow),
        std::move(wide));
    return true;
}

bool IArrayProperty::getDimensions(Dimensions& out, const ISampleSelector& selector) const
{
    // The final shape depends on the payload as well as on the stored dimensions, so the whole
    // sample is decoded and this costs as much as get(). `out` is unchanged on failure.
    ArraySamplePtr sample;
    if (!get(sample, selector))
        return false;
    out = sample->getDimensions();
    return true;
}

} // namespace Abc
} // namespace zev_alembic
