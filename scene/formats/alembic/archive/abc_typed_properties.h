/*
 * Reads property samples as C++ values whose type, data type and extent come from a traits struct
 * chosen at compile time. Each reader's constructor opens the property through its untyped base
 * class, then resets it if the header does not fit, so a mismatched property ends up like an
 * absent one. Scalar reads fetch bytes or strings from the base and copy a single value out. Array
 * reads hand the base a vector to fill, which then moves into a shared sample. The get methods
 * report failure through their result, while getValue replaces a failed read with a default value
 * or an empty sample.
 */
#pragma once
// Typed scalar and array properties: a property whose stored data type is
// the expected one, read as values of the matching C++ type.
#include "scene/formats/alembic/archive/abc_simple_property.h"

#include <Imath/ImathBox.h>
#include <Imath/ImathColor.h>
#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace zev_alembic::Abc {

using Box3d = Imath::Box3d;
using C3f = Imath::C3f;
using M44d = Imath::M44d;
using N3f = Imath::V3f;
using V2f = Imath::V2f;
using V3d = Imath::V3d;
using V3f = Imath::V3f;

// The value type, stored data type and interpretation of one typed reader.
// Plain numbers and strings carry no interpretation.
template <class VALUE, PlainOldDataType POD, uint8_t EXTENT> struct PodTraits {
    using value_type = VALUE;
    // Selects the if constexpr branch in the readers as well as the header check, so it must agree
    // with the in-memory layout of VALUE.
    static constexpr PlainOldDataType pod = POD;
    // Components of the stored data type in one value, such as 3 for V3f.
    static constexpr uint8_t extent = EXTENT;
    // Derived traits hide this static function rather than override it, so it has to be called
    // through the concrete traits type, as in TRAITS::interpretation().
    static const char* interpretation() { return ""; }
    // Gives 0, false or an empty string. The Imath vector and colour traits replace it because
    // their default constructors leave the components uninitialised.
    static value_type defaultValue() { return value_type(); }
};

struct BooleanTPTraits : PodTraits<bool, AbcCoreAbstract::kBooleanPOD, 1> {};
struct Uint8TPTraits : PodTraits<uint8_t, AbcCoreAbstract::kUint8POD, 1> {};
struct Int8TPTraits : PodTraits<int8_t, AbcCoreAbstract::kInt8POD, 1> {};
struct Int16TPTraits : PodTraits<int16_t, AbcCoreAbstract::kInt16POD, 1> {};
struct Uint32TPTraits : PodTraits<uint32_t, AbcCoreAbstract::kUint32POD, 1> {};
struct Int32TPTraits : PodTraits<int32_t, AbcCoreAbstract::kInt32POD, 1> {};
struct Float32TPTraits : PodTraits<float, AbcCoreAbstract::kFloat32POD, 1> {};
struct Float64TPTraits : PodTraits<double, AbcCoreAbstract::kFloat64POD, 1> {};
struct StringTPTraits : PodTraits<std::string, AbcCoreAbstract::kStringPOD, 1> {};
struct WstringTPTraits : PodTraits<std::u16string, AbcCoreAbstract::kWstringPOD, 1> {};

struct V2fTPTraits : PodTraits<V2f, AbcCoreAbstract::kFloat32POD, 2> {
    static const char* interpretation() { return "vector"; }
    static V2f defaultValue() { return V2f(0.0f); }
};
struct V3fTPTraits : PodTraits<V3f, AbcCoreAbstract::kFloat32POD, 3> {
    static const char* interpretation() { return "vector"; }
    static V3f defaultValue() { return V3f(0.0f); }
};
// Same C++ type, data type and extent as V3fTPTraits. Only the interpretation differs, so the two
// are told apart by strict matching alone.
struct P3fTPTraits : PodTraits<V3f, AbcCoreAbstract::kFloat32POD, 3> {
    static const char* interpretation() { return "point"; }
    static V3f defaultValue() { return V3f(0.0f); }
};
struct N3fTPTraits : PodTraits<N3f, AbcCoreAbstract::kFloat32POD, 3> {
    static const char* interpretation() { return "normal"; }
    static N3f defaultValue() { return N3f(0.0f); }
};
struct C3fTPTraits : PodTraits<C3f, AbcCoreAbstract::kFloat32POD, 3> {
    static const char* interpretation() { return "rgb"; }
    static C3f defaultValue() { return C3f(0.0f); }
};
// Six doubles, 48 bytes, copied straight over the box's min and max corners. The default is
// Imath's empty box, not a box at the origin.
struct Box3dTPTraits : PodTraits<Box3d, AbcCoreAbstract::kFloat64POD, 6> {
    static const char* interpretation() { return "box"; }
    static Box3d defaultValue() { return Box3d(); }
};

// Strings own memory and cannot be filled by a raw byte copy, so the readers branch on this to use
// the string getters.
template <class TRAITS> constexpr bool kIsStringTraits =
    TRAITS::pod == AbcCoreAbstract::kStringPOD || TRAITS::pod == AbcCoreAbstract::kWstringPOD;
// Readers of plain numbers accept arrays of any extent.
template <class TRAITS> constexpr bool kIsPlainNumberTraits = TRAITS::extent == 1 && !kIsStringTraits<TRAITS>;

// Does the header hold this data type (and, with strict matching, exactly
// this interpretation: none for plain numbers and strings)?
template <class TRAITS>
bool TypedHeaderMatches(const PropertyHeader& header, PropertyType kind, SchemaInterpMatching matching)
{
    const DataType& type = header.getDataType();
    // Property kind and data type must agree under either kind of matching, because the readers
    // copy stored bytes without converting them.
    if (header.getPropertyType() != kind || type.getPod() != TRAITS::pod)
        return false;
    // A float array of extent 3 therefore passes for Float32TPTraits, but a float array of extent
    // 1 fails for V3fTPTraits. Scalar properties get no such freedom, since a scalar read yields
    // exactly one value.
    const bool anyExtent = kind == AbcCoreAbstract::kArrayProperty && kIsPlainNumberTraits<TRAITS>;
    if (!anyExtent && type.getExtent() != TRAITS::extent)
        return false;
    return matching != kStrictMatching || header.getMetaData().get("interpretation") == TRAITS::interpretation();
}

// Reads one value per sample. An instance whose header did not match has been reset, so check
// valid() before relying on the header.
template <class TRAITS> class ITypedScalarProperty : public IScalarProperty {
public:
    using value_type = typename TRAITS::value_type;
    using traits_type = TRAITS;

    ITypedScalarProperty() = default;
    ITypedScalarProperty(const ICompoundProperty& parent, const std::string& name)
        : ITypedScalarProperty(parent, name, parent.getErrorHandlerPolicy())
    {
    }
    ITypedScalarProperty(const ICompoundProperty& parent, const std::string& name, ErrorHandler::Policy policy)
        : IScalarProperty(parent, name, policy)
    {
        // Opening ignores the interpretation, so a P3f reader also accepts three floats marked
        // "vector". Callers that care must call matches() themselves, which is strict by default.
        // The valid() test comes first so that the header is only read from an opened property.
        if (valid() && !matches(getHeader(), kNoMatching))
            reset();
    }

    static bool matches(const PropertyHeader& header, SchemaInterpMatching matching = kStrictMatching)
    {
        return TypedHeaderMatches<TRAITS>(header, AbcCoreAbstract::kScalarProperty, matching);
    }

    // Leaves out untouched when it returns false, because each branch assigns it only after its
    // read has succeeded.
    bool get(value_type& out, const ISampleSelector& selector = ISampleSelector()) const
    {
        if constexpr (TRAITS::pod == AbcCoreAbstract::kStringPOD) {
            std::vector<std::string> strings;
            // The emptiness test protects strings[0] below.
            if (!getStrings(strings, selector) || strings.empty())
                return false;
            out = std::move(strings[0]);
        } else if constexpr (TRAITS::pod == AbcCoreAbstract::kWstringPOD) {
            std::vector<std::u16string> strings;
            if (!getWideStrings(strings, selector) || strings.empty())
                return false;
            out = std::move(strings[0]);
        } else if constexpr (TRAITS::pod == AbcCoreAbstract::kBooleanPOD) {
            std::vector<uint8_t> bytes;
            if (!getBytes(bytes, selector))
                return false;
            // Tests the byte instead of copying it, since a stored byte such as 2 is not a valid
            // bool representation.
            out = bytes[0] != 0;
        } else {
            static_assert(sizeof(value_type) == sizeof(typename TRAITS::value_type));
            std::vector<uint8_t> bytes;
            // The exact size is required before the copy: 12 bytes for V3f, 48 for Box3d. A longer
            // sample would write past out and a shorter one would fill it only in part.
            if (!getBytes(bytes, selector) || bytes.size() != sizeof(value_type))
                return false;
            // The cast to void* keeps compilers from warning about a raw copy into a class type
            // such as V3f.
            std::memcpy(static_cast<void*>(&out), bytes.data(), bytes.size());
        }
        return true;
    }

    // The traits' default value when the sample cannot be read.
    value_type getValue(const ISampleSelector& selector = ISampleSelector()) const
    {
        // Callers cannot tell a failed read from a stored default here; use get() when that
        // matters.
        value_type value = TRAITS::defaultValue();
        if (!get(value, selector))
            value = TRAITS::defaultValue();
        return value;
    }
};

// An array sample as values of the reader's type. For plain numbers read
// from an array of larger extent, every component is one value.
template <class TRAITS> class TypedArraySample {
public:
    using value_type = typename TRAITS::value_type;

    TypedArraySample() = default;
    TypedArraySample(std::vector<value_type> values, Dimensions dimensions)
        : m_values(std::move(values)), m_dimensions(std::move(dimensions))
    {
    }
    size_t size() const { return m_values.size(); }
    // Points into this sample's own vector, so it is usable only while the sample is alive, and
    // must not be dereferenced when size() is 0.
    const value_type* get() const { return m_values.data(); }
    const value_type& operator[](size_t i) const { return m_values[i]; }
    const std::vector<value_type>& getValues() const { return m_values; }
    const Dimensions& getDimensions() const { return m_dimensions; }
    // Constant, so it does not reveal the empty sample that a failed getValue() returns; look at
    // size() for that.
    bool valid() const { return true; }

private:
    std::vector<value_type> m_values;
    Dimensions m_dimensions;
};

// Each successful get builds a new sample that owns its values, so the result does not depend on
// the property staying open.
template <class TRAITS> class ITypedArrayProperty : public IArrayProperty {
public:
    using value_type = typename TRAITS::value_type;
    using traits_type = TRAITS;
    using sample_type = TypedArraySample<TRAITS>;
    using sample_ptr_type = std::shared_ptr<sample_type>;

    ITypedArrayProperty() = default;
    ITypedArrayProperty(const ICompoundProperty& parent, const std::string& name)
        : ITypedArrayProperty(parent, name, parent.getErrorHandlerPolicy())
    {
    }
    ITypedArrayProperty(const ICompoundProperty& parent, const std::string& name, ErrorHandler::Policy policy)
        : IArrayProperty(parent, name, policy)
    {
        // As with scalars, the interpretation is not checked on opening; only kind, data type and
        // extent are.
        if (valid() && !matches(getHeader(), kNoMatching))
            reset();
    }

    static bool matches(const PropertyHeader& header, SchemaInterpMatching matching = kStrictMatching)
    {
        return TypedHeaderMatches<TRAITS>(header, AbcCoreAbstract::kArrayProperty, matching);
    }

    bool get(sample_ptr_type& out, const ISampleSelector& selector = ISampleSelector()) const
    {
        // Cleared first, so a failed read leaves a null pointer instead of the caller's earlier
        // sample. The scalar get differs by keeping the old value.
        out.reset();
        std::vector<value_type> values;
        Dimensions dimensions;
        if constexpr (kIsStringTraits<TRAITS>) {
            ArraySamplePtr sample;
            if (!IArrayProperty::get(sample, selector))
                return false;
            if constexpr (TRAITS::pod == AbcCoreAbstract::kStringPOD)
                values = sample->getStrings();
            else
                values = sample->getWideStrings();
            dimensions = sample->getDimensions();
        } else {
            // The vector's memory is filled as raw bytes, which rules out types that manage
            // resources. It rules out bool as well, because std::vector<bool> packs its bits and
            // has no data() to write to.
            static_assert(std::is_trivially_destructible_v<value_type> && !std::is_same_v<value_type, bool>);
            const auto storage = [&values](size_t bytes) -> void* {
                // Rounds up so the buffer is never smaller than requested. With 12-byte V3f
                // values, 24 bytes give (24 + 11) / 12 = 2 values and 25 bytes give 3. Any part
                // the read does not fill keeps the default value.
                values.assign((bytes + sizeof(value_type) - 1) / sizeof(value_type), TRAITS::defaultValue());
                return values.data();
            };
            if (!readNumeric(selector, dimensions, storage))
                return false;
        }
        out = std::make_shared<sample_type>(std::move(values), std::move(dimensions));
        return true;
    }

    // An empty sample when it cannot be read.
    sample_ptr_type getValue(const ISampleSelector& selector = ISampleSelector()) const
    {
        // The result is never null, so callers may dereference it without a check.
        sample_ptr_type sample;
        if (!get(sample, selector))
            sample = std::make_shared<sample_type>();
        return sample;
    }
};

using IBoolProperty = ITypedScalarProperty<BooleanTPTraits>;
using IUcharProperty = ITypedScalarProperty<Uint8TPTraits>;
using ICharProperty = ITypedScalarProperty<Int8TPTraits>;
using IInt16Property = ITypedScalarProperty<Int16TPTraits>;
using IUInt32Property = ITypedScalarProperty<Uint32TPTraits>;
using IInt32Property = ITypedScalarProperty<Int32TPTraits>;
using IFloatProperty = ITypedScalarProperty<Float32TPTraits>;
using IDoubleProperty = ITypedScalarProperty<Float64TPTraits>;
using IStringProperty = ITypedScalarProperty<StringTPTraits>;
using IWstringProperty = ITypedScalarProperty<WstringTPTraits>;
using IV2fProperty = ITypedScalarProperty<V2fTPTraits>;
using IV3fProperty = ITypedScalarProperty<V3fTPTraits>;
using IP3fProperty = ITypedScalarProperty<P3fTPTraits>;
using IN3fProperty = ITypedScalarProperty<N3fTPTraits>;
using IC3fProperty = ITypedScalarProperty<C3fTPTraits>;
using IBox3dProperty = ITypedScalarProperty<Box3dTPTraits>;

using IUcharArrayProperty = ITypedArrayProperty<Uint8TPTraits>;
using IInt32ArrayProperty = ITypedArrayProperty<Int32TPTraits>;
using IUInt32ArrayProperty = ITypedArrayProperty<Uint32TPTraits>;
using IFloatArrayProperty = ITypedArrayProperty<Float32TPTraits>;
using IDoubleArrayProperty = ITypedArrayProperty<Float64TPTraits>;
using IStringArrayProperty = ITypedArrayProperty<StringTPTraits>;
using IWstringArrayProperty = ITypedArrayProperty<WstringTPTraits>;
using IV2fArrayProperty = ITypedArrayProperty<V2fTPTraits>;
using IV3fArrayProperty = ITypedArrayProperty<V3fTPTraits>;
using IP3fArrayProperty = ITypedArrayProperty<P3fTPTraits>;
using IN3fArrayProperty = ITypedArrayProperty<N3fTPTraits>;
using IC3fArrayProperty = ITypedArrayProperty<C3fTPTraits>;

using Int32ArraySample = TypedArraySample<Int32TPTraits>;
using UInt32ArraySample = TypedArraySample<Uint32TPTraits>;
using FloatArraySample = TypedArraySample<Float32TPTraits>;
using StringArraySample = TypedArraySample<StringTPTraits>;
using V2fArraySample = TypedArraySample<V2fTPTraits>;
using P3fArraySample = TypedArraySample<P3fTPTraits>;
using N3fArraySample = TypedArraySample<N3fTPTraits>;
using Int32ArraySamplePtr = std::shared_ptr<Int32ArraySample>;
using UInt32ArraySamplePtr = std::shared_ptr<UInt32ArraySample>;
using FloatArraySamplePtr = std::shared_ptr<FloatArraySample>;
using StringArraySamplePtr = std::shared_ptr<StringArraySample>;
using V2fArraySamplePtr = std::shared_ptr<V2fArraySample>;
using P3fArraySamplePtr = std::shared_ptr<P3fArraySample>;
using N3fArraySamplePtr = std::shared_ptr<N3fArraySample>;

} // namespace zev_alembic::Abc
