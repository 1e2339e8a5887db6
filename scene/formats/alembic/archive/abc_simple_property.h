#pragma once
// Scalar and array properties: the sampled values of a compound's leaves.
#include "scene/formats/alembic/archive/abc_compound_property.h"
#include "scene/formats/alembic/archive/abc_core_types.h"
#include "scene/formats/alembic/archive/abc_headers.h"
#include "scene/formats/alembic/archive/abc_time_sampling.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zev_alembic {
namespace AbcCoreAbstract {

struct SimplePropertyState;
struct ArraySampleLocation;

// One array sample: its shape and values. Numeric values are packed as
// stored (element e, component c at e * extent + c); string values are
// std::string, wide ones std::u16string, elements x extent of them.
class ArraySample {
public:
    ArraySample(DataType dataType, Dimensions dimensions, std::vector<uint8_t> values,
        std::vector<std::string> narrow, std::vector<std::u16string> wide);

    const DataType& getDataType() const { return m_dataType; }
    const Dimensions& getDimensions() const { return m_dimensions; }
    // Number of elements (the product of the dimensions).
    size_t size() const { return size_t(m_dimensions.numPoints()); }
    const void* getData() const;
    const std::vector<uint8_t>& getBytes() const { return m_values; }
    const std::vector<std::string>& getStrings() const { return m_narrow; }
    const std::vector<std::u16string>& getWideStrings() const { return m_wide; }

private:
    DataType m_dataType;
    Dimensions m_dimensions;
    std::vector<uint8_t> m_values;
    std::vector<std::string> m_narrow;
    std::vector<std::u16string> m_wide;
};

using ArraySamplePtr = std::shared_ptr<ArraySample>;

} // namespace AbcCoreAbstract

namespace Abc {

using AbcCoreAbstract::ArraySample;
using AbcCoreAbstract::ArraySamplePtr;

// What scalar and array properties share: the header, sample count,
// constancy and time sampling.
class ISimpleProperty {
public:
    bool valid() const { return m_state != nullptr; }
    explicit operator bool() const { return valid(); }
    void reset() { m_state.reset(); }

    // Empty header for an invalid property.
    const PropertyHeader& getHeader() const;
    const std::string& getName() const { return getHeader().getName(); }
    const MetaData& getMetaData() const { return getHeader().getMetaData(); }
    const DataType& getDataType() const { return getHeader().getDataType(); }
    const TimeSamplingPtr& getTimeSampling() const { return getHeader().getTimeSampling(); }
    size_t getNumSamples() const;
    // Every sample equals the first (true for invalid properties too).
    bool isConstant() const;
    ICompoundProperty getParent() const;
    ErrorHandler::Policy getErrorHandlerPolicy() const { return m_policy; }

protected:
    ISimpleProperty() = default;
    ISimpleProperty(const ICompoundProperty& parent, const std::string& name, PropertyType kind,
        ErrorHandler::Policy policy);
    index_t resolveIndex(const ISampleSelector& selector) const;

    std::shared_ptr<AbcCoreAbstract::SimplePropertyState> m_state;
    ErrorHandler::Policy m_policy = ErrorHandler::kThrowPolicy;
};

class IScalarProperty : public ISimpleProperty {
public:
    IScalarProperty() = default;
    IScalarProperty(const ICompoundProperty& parent, const std::string& name);
    IScalarProperty(const ICompoundProperty& parent, const std::string& name, ErrorHandler::Policy policy);

    // Stored values of a non-string sample: exactly extent x value size bytes.
    bool getBytes(std::vector<uint8_t>& out, const ISampleSelector& selector = ISampleSelector()) const;
    // The extent's strings of a string (or wide-string) sample.
    bool getStrings(std::vector<std::string>& out, const ISampleSelector& selector = ISampleSelector()) const;
    bool getWideStrings(std::vector<std::u16string>& out, const ISampleSelector& selector = ISampleSelector()) const;
    // Writes the sample into `into`: packed values, or extent std::string /
    // std::u16string objects. False (and nothing written) when it fails.
    bool get(void* into, const ISampleSelector& selector = ISampleSelector()) const;
};

class IArrayProperty : public ISimpleProperty {
public:
    IArrayProperty() = default;
    IArrayProperty(const ICompoundProperty& parent, const std::string& name);
    IArrayProperty(const ICompoundProperty& parent, const std::string& name, ErrorHandler::Policy policy);

    // False and a null sample when the sample cannot be read.
    bool get(ArraySamplePtr& out, const ISampleSelector& selector = ISampleSelector()) const;
    bool getDimensions(Dimensions& out, const ISampleSelector& selector = ISampleSelector()) const;

    // Reads a numeric sample's stored values into storage(bytes), which
    // must return a zeroed buffer of that many bytes (null to give up).
    bool readNumeric(const ISampleSelector& selector, Dimensions& dimensions,
        const std::function<void*(size_t bytes)>& storage) const;

private:
    bool locate(const ISampleSelector& selector, AbcCoreAbstract::ArraySampleLocation& out) const;
};

} // namespace Abc
} // namespace zev_alembic
