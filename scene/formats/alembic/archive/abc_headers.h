#pragma once
// What an object and a property are called and described by: the headers
// their parents store for them.
#include "scene/formats/alembic/archive/abc_core_types.h"
#include "scene/formats/alembic/archive/abc_time_sampling.h"

#include <string>

namespace zev_alembic {
namespace AbcCoreAbstract {

class ObjectHeader {
public:
    ObjectHeader() = default;
    ObjectHeader(std::string name, std::string fullName, MetaData metaData)
        : m_name(std::move(name)), m_fullName(std::move(fullName)), m_metaData(std::move(metaData))
    {
    }
    const std::string& getName() const { return m_name; }
    // The path from the top object ("/" for the top object itself).
    const std::string& getFullName() const { return m_fullName; }
    const MetaData& getMetaData() const { return m_metaData; }

private:
    std::string m_name;
    std::string m_fullName;
    MetaData m_metaData;
};

class PropertyHeader {
public:
    PropertyHeader() = default;
    PropertyHeader(std::string name, PropertyType type, MetaData metaData, DataType dataType,
        TimeSamplingPtr timeSampling)
        : m_name(std::move(name)), m_type(type), m_metaData(std::move(metaData)), m_dataType(dataType),
          m_timeSampling(std::move(timeSampling))
    {
    }
    const std::string& getName() const { return m_name; }
    PropertyType getPropertyType() const { return m_type; }
    bool isScalar() const { return m_type == kScalarProperty; }
    bool isArray() const { return m_type == kArrayProperty; }
    bool isCompound() const { return m_type == kCompoundProperty; }
    bool isSimple() const { return !isCompound(); }
    const MetaData& getMetaData() const { return m_metaData; }
    // Unknown (kUnknownPOD, extent 0) for compounds.
    const DataType& getDataType() const { return m_dataType; }
    // Null for compounds.
    const TimeSamplingPtr& getTimeSampling() const { return m_timeSampling; }

private:
    std::string m_name;
    PropertyType m_type = kCompoundProperty;
    MetaData m_metaData;
    DataType m_dataType;
    TimeSamplingPtr m_timeSampling;
};

} // namespace AbcCoreAbstract

namespace Abc {
using AbcCoreAbstract::ObjectHeader;
using AbcCoreAbstract::PropertyHeader;
} // namespace Abc
} // namespace zev_alembic
