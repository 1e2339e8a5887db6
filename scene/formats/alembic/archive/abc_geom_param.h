#pragma once
// Geometry parameters: typed values attached to geometry with a scope,
// stored as a plain array or as a compound of unique values and indices.
#include "scene/formats/alembic/archive/abc_schema.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zev_alembic::AbcGeom {

template <class TRAITS> class ITypedGeomParam {
public:
    using value_type = typename TRAITS::value_type;
    using prop_type = ITypedArrayProperty<TRAITS>;
    using samp_type = TypedArraySample<TRAITS>;
    using samp_ptr_type = std::shared_ptr<samp_type>;

    // Values and indices at one selector; both empty (never null) and
    // valid() false when they cannot be read.
    class Sample {
    public:
        Sample() : m_values(std::make_shared<samp_type>()), m_indices(std::make_shared<UInt32ArraySample>()) {}
        Sample(samp_ptr_type values, UInt32ArraySamplePtr indices, GeometryScope scope, bool indexed)
            : m_values(std::move(values)), m_indices(std::move(indices)), m_scope(scope), m_indexed(indexed),
              m_valid(true)
        {
        }
        const samp_ptr_type& getVals() const { return m_values; }
        const UInt32ArraySamplePtr& getIndices() const { return m_indices; }
        GeometryScope getScope() const { return m_scope; }
        bool isIndexed() const { return m_indexed; }
        bool valid() const { return m_valid; }

    private:
        samp_ptr_type m_values;
        UInt32ArraySamplePtr m_indices;
        GeometryScope m_scope = kUnknownScope;
        bool m_indexed = false;
        bool m_valid = false;
    };

    ITypedGeomParam() = default;
    ITypedGeomParam(const ICompoundProperty& parent, const std::string& name)
    {
        const PropertyHeader* header = parent.getPropertyHeader(name);
        if (!header)
            return;
        m_name = name;
        if (header->isCompound()) {
            ICompoundProperty compound(parent, name);
            m_values = prop_type(compound, ".vals");
            m_indices = IUInt32ArrayProperty(compound, ".indices");
            m_indexed = true;
            if (!m_indices.valid() || m_indices.getDataType().getExtent() != 1)
                m_values.reset();
        } else {
            m_values = prop_type(parent, name);
        }
        if (m_values.valid() && m_values.getDataType().getExtent() != TRAITS::extent)
            m_values.reset();
    }

    // Type check: an array of the value type, or a compound holding ".vals"
    // of the value type and uint32 ".indices". Interpretation is not checked.
    static bool matches(const PropertyHeader& header)
    {
        if (header.isArray())
            return header.getDataType() == DataType(TRAITS::pod, TRAITS::extent);
        return header.isCompound();
    }

    bool valid() const { return m_values.valid(); }
    bool isIndexed() const { return m_indexed; }
    const std::string& getName() const { return m_name; }
    GeometryScope getScope() const { return GetGeometryScope(m_values.getMetaData()); }
    const MetaData& getMetaData() const { return m_values.getMetaData(); }
    size_t getNumSamples() const
    {
        return m_indexed ? std::max(m_values.getNumSamples(), m_indices.getNumSamples()) : m_values.getNumSamples();
    }
    bool isConstant() const { return m_values.isConstant() && (!m_indexed || m_indices.isConstant()); }
    TimeSamplingPtr getTimeSampling() const { return m_values.getTimeSampling(); }
    const prop_type& getValueProperty() const { return m_values; }
    const IUInt32ArrayProperty& getIndexProperty() const { return m_indices; }

    // The unique values and one index per output value (0 .. n-1 when not
    // indexed). Indices beyond the values make the sample invalid.
    Sample getIndexedValue(const ISampleSelector& selector = ISampleSelector()) const
    {
        samp_ptr_type values;
        if (!valid() || !m_values.get(values, selector))
            return Sample();
        if (!m_indexed) {
            std::vector<uint32_t> indices(values->size());
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = uint32_t(i);
            auto generated = std::make_shared<UInt32ArraySample>(std::move(indices), Dimensions(values->size()));
            return Sample(values, generated, getScope(), false);
        }
        UInt32ArraySamplePtr indices;
        if (!m_indices.get(indices, selector) || !IndicesInRange(*indices, values->size()))
            return Sample();
        return Sample(values, indices, getScope(), true);
    }

    // One value per output: the stored values, or the indexed values
    // looked up through the indices (the values as stored when the indices
    // sample is empty).
    Sample getExpandedValue(const ISampleSelector& selector = ISampleSelector()) const
    {
        Sample indexed = getIndexedValue(selector);
        if (!indexed.valid())
            return Sample();
        if (!m_indexed || indexed.getIndices()->size() == 0)
            return Sample(indexed.getVals(), std::make_shared<UInt32ArraySample>(), indexed.getScope(), false);
        const samp_type& values = *indexed.getVals();
        const UInt32ArraySample& indices = *indexed.getIndices();
        std::vector<value_type> expanded;
        expanded.reserve(indices.size());
        for (size_t k = 0; k < indices.size(); ++k)
            expanded.push_back(values[indices[k]]);
        auto sample = std::make_shared<samp_type>(std::move(expanded), Dimensions(indices.size()));
        return Sample(sample, std::make_shared<UInt32ArraySample>(), indexed.getScope(), false);
    }

private:
    static bool IndicesInRange(const UInt32ArraySample& indices, size_t valueCount)
    {
        for (size_t k = 0; k < indices.size(); ++k) {
            if (indices[k] >= valueCount)
                return false;
        }
        return true;
    }

    prop_type m_values;
    IUInt32ArrayProperty m_indices;
    bool m_indexed = false;
    std::string m_name;
};

using IV2fGeomParam = ITypedGeomParam<V2fTPTraits>;
using IN3fGeomParam = ITypedGeomParam<N3fTPTraits>;
using IFloatGeomParam = ITypedGeomParam<Float32TPTraits>;
using IC3fGeomParam = ITypedGeomParam<C3fTPTraits>;

} // namespace zev_alembic::AbcGeom
