// The operator functions a binding operator can name, and their inverses.
// Each reads its named inputs through the operator, converts them and
// answers a newly allocated typed value.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_symbol.h"
#include "scene/core/zev_vector.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

using Op = ZevBindingOperator;
using Function = ZevBindingOperator::Function;

// The converter takes the value's run-time type code and an untyped pointer, so one reader serves
// inputs of differing stored types. Its bool result tells whether it accepted the type.
template <typename T>
using Conversion = bool (*)(T&, int, const void*);

// Reads one input; a type the conversion refuses leaves the zero the
// caller started with. False when the input cannot be evaluated.
template <typename T>
bool ReadInput(const Op* op, const ZevObject* object, const char* name, T& out, Conversion<T> convert)
{
    // The evaluated value is a temporary owned by this function. It must be converted into out
    // before FreeEvaluationResult releases it, and the type code has to travel with it because the
    // release needs both.
    int type = 0;
    void* value = nullptr;
    if (!op->EvaluateEntry(object, name, &type, &value))
        return false;
    // The converter's answer is dropped on purpose of the contract above: a refused type still
    // counts as a successful read. Callers must therefore initialise out before the call.
    convert(out, type, value);
    Op::FreeEvaluationResult(type, value);
    return true;
}

// Allocates storage for the type code and hands it to the caller through outValue. T must be the
// C++ type stored under that code, because the cast is unchecked. The out parameters are written
// after the allocation succeeds, so a failure leaves them as they were.
template <typename T>
bool Output(int type, const T& value, int* outType, void** outValue)
{
    void* buffer = ZevValueTypeNew(static_cast<ZevValueType>(type));
    if (!buffer)
        return false;
    *static_cast<T*>(buffer) = value;
    *outType = type;
    *outValue = buffer;
    return true;
}

// Guard for the forward direction. It runs before any dereference, so a null argument gives false
// with nothing written.
bool Usable(const Op* op, const ZevObject* object, const int* outType, void* const* outValue)
{
    return op && object && outType && outValue;
}

// Guard for the reverse direction, told apart from the forward one by its extra argument. The out
// pointers come in the opposite order here, matching ReverseEvaluate.
bool Usable(const Op* op, const ZevObject* target, const void* in, void* const* outValue, const int* outType)
{
    return op && target && in && outValue && outType;
}

// Writes an input property; false when the input is not bound to one.
template <typename T>
bool WriteInput(const Op* op, const ZevObject* target, const char* name, const T& value)
{
    // GetEntryProperty fills a local property handle, and Set on that handle is what changes the
    // bound input. An input without a bound property is left alone.
    ZevProperty property;
    if (!op->GetEntryProperty(target, name, property))
        return false;
    property.Set(value);
    return true;
}

// Base for functions that cannot be run backwards. The refusal touches neither out parameter, so a
// caller must not read them after false.
class NoInverse : public Function {
public:
    bool ReverseEvaluate(const Op*, const ZevObject*, const void*, void**, int*, bool, int) const override
    {
        return false;
    }
};

// ---- pass-through and choices

class AssignOp : public NoInverse {
public:
    static constexpr const char* sName = "AssignOp";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        // The value and its type go through untouched: EvaluateEntry fills the caller's out
        // parameters directly, and the caller takes over the result without a conversion or a
        // second allocation.
        return Usable(op, object, outType, outValue) && op->EvaluateEntry(object, "X", outType, outValue);
    }
};

// Picks between two inputs by a third. The chosen branch keeps its own type, so the result type
// can differ between "ifTrue" and "ifFalse".
class ConditionalOperator : public Function {
public:
    static constexpr const char* sName = "ConditionalOperator";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        if (!Usable(op, object, outType, outValue))
            return false;
        bool predicate = false;
        const bool known = ReadInput<bool>(op, object, "predicate", predicate, ZevTypeCopyToBool);
        const bool branch = op->EvaluateEntry(object, known && predicate ? "ifTrue" : "ifFalse", outType, outValue);
        return known && branch;
    }
    bool ReverseEvaluate(const Op* op, const ZevObject* target, const void* in, void** outValue, int* outType,
                         bool setObj, int) const override
    {
        if (!Usable(op, target, in, outValue, outType))
            return false;
        // The reverse treats the incoming value as the predicate itself and reads it as an int, so
        // the caller must pass one. The two branch inputs are not consulted.
        const int value = *static_cast<const int*>(in);
        Output(eZevTypeInteger, value, outType, outValue);
        if (setObj)
            WriteInput(op, target, "predicate", value);
        return true;
    }
};

ZevString CaseName(int n)
{
    // The longest int, -2147483648, gives 16 characters with the prefix, so 32 bytes hold the name
    // and its terminator without truncation.
    char name[32];
    std::snprintf(name, sizeof(name), "case_%d", n);
    return ZevString(name);
}

// Selects one of several numbered inputs by an integer. Forward maps a number to a value, and
// reverse searches the cases for a value to recover its number.
class SwitchOperator : public Function {
public:
    static constexpr const char* sName = "SwitchOperator";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        if (!Usable(op, object, outType, outValue))
            return false;
        int n = 0;
        // Without a readable selector the function gives up at once; "default" covers a missing
        // case, not a missing selector.
        if (!ReadInput<int>(op, object, "switch", n, ZevTypeCopyToInt))
            return false;
        // A selector of 2 asks for "case_2" first and falls back to "default" if that cannot be
        // evaluated. The temporary name lives until the end of the full expression, so its buffer
        // stays valid during the call.
        return op->EvaluateEntry(object, CaseName(n).Buffer(), outType, outValue) ||
            op->EvaluateEntry(object, "default", outType, outValue);
    }
    bool ReverseEvaluate(const Op* op, const ZevObject* target, const void* in, void** outValue, int* outType,
                         bool setObj, int) const override
    {
        if (!Usable(op, target, in, outValue, outType))
            return false;
        ZevProperty first;
        // Case 0 must be bound to a property, because its data type decides how the untyped input
        // is read below. Without it the reverse answers false.
        if (!op->GetEntryProperty(target, "case_0", first))
            return false;
        const char* dataType = first.GetPropertyDataType().GetName();
        const bool vector = std::strcmp(dataType, "Vector") == 0;
        const bool scalar = std::strcmp(dataType, "Float") == 0;
        // Zero serves both as the index of case 0 and as the answer when nothing matches, which is
        // why the search can start at 1.
        int found = 0;
        // The entry count bounds the search, though it also counts rows that are not cases;
        // numbers without a case are skipped. The first match ends the loop. With cases 1.0, 2.0,
        // 2.0 and an input of 2.0, found becomes 1.
        for (uint64_t i = 1; (vector || scalar) && i < op->GetEntryCount() && found == 0; ++i) {
            int type = 0;
            void* value = nullptr;
            if (!op->EvaluateEntry(target, CaseName(static_cast<int>(i)).Buffer(), &type, &value))
                continue;
            // The stored type is checked before the cast, so a case whose type differs from that
            // of case 0 is passed over. Components are compared exactly, with no tolerance.
            if (vector && type == eZevTypeDouble3) {
                const ZevDouble3& wanted = *static_cast<const ZevDouble3*>(in);
                const ZevDouble3& candidate = *static_cast<const ZevDouble3*>(value);
                if (wanted[0] == candidate[0] && wanted[1] == candidate[1] && wanted[2] == candidate[2])
                    found = static_cast<int>(i);
            } else if (scalar && type == eZevTypeFloat) {
                if (*static_cast<const float*>(in) == *static_cast<const float*>(value))
                    found = static_cast<int>(i);
            }
            // Reached for matches and mismatches alike, so each evaluated candidate is released
            // before the next one is fetched.
            Op::FreeEvaluationResult(type, value);
        }
        Output(eZevTypeInteger, found, outType, outValue);
        if (setObj)
            WriteInput(op, target, "switch", found);
        return true;
    }
};

// ---- arithmetic

class TRSToMatrix : public NoInverse {
public:
    static constexpr const char* sName = "TRSToMatrix";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        if (!Usable(op, object, outType, outValue))
            return false;
        ZevDouble3 t, r, s;
        // The non-short-circuit & makes sure that the three inputs are evaluated even if one of
        // them fails; the combined result then decides whether a matrix is built.
        const bool known = ReadInput<ZevDouble3>(op, object, "T", t, ZevTypeCopyToDouble3) &
            ReadInput<ZevDouble3>(op, object, "R", r, ZevTypeCopyToDouble3) &
            ReadInput<ZevDouble3>(op, object, "S", s, ZevTypeCopyToDouble3);
        if (!known)
            return false;
        const ZevAffineMatrix matrix(ZevVector4(t[0], t[1], t[2]), ZevVector4(r[0], r[1], r[2]),
                                     ZevVector4(s[0], s[1], s[2]));
        // The explicit template argument makes the matrix buffer bind as a ZevDouble4x4, the type
        // that Output copies into the new storage.
        return Output<ZevDouble4x4>(eZevTypeDouble4x4, matrix.Buffer(), outType, outValue);
    }
};

// Two float inputs combined into a float.
template <typename Combine>
bool EvaluateBinary(const Op* op, const ZevObject* object, int* outType, void** outValue, Combine combine)
{
    if (!Usable(op, object, outType, outValue))
        return false;
    float x = 0.0f;
    float y = 0.0f;
    // Both inputs are evaluated regardless of the other's failure, because & does not
    // short-circuit. Combining waits until both are known.
    const bool known = ReadInput<float>(op, object, "X", x, ZevTypeCopyToFloat) &
        ReadInput<float>(op, object, "Y", y, ZevTypeCopyToFloat);
    // The cast fixes the result as float whatever the combiner returns, which keeps it in step
    // with eZevTypeFloat. PowerOp relies on this, since its lambda returns a double.
    return known && Output(eZevTypeFloat, static_cast<float>(combine(x, y)), outType, outValue);
}

class AddOp : public NoInverse {
public:
    static constexpr const char* sName = "AddOp";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        return EvaluateBinary(op, object, outType, outValue, [](float x, float y) { return x + y; });
    }
};

// The order of operands matters here: X 5 and Y 3 give 2.
class SubstractOp : public NoInverse {
public:
    static constexpr const char* sName = "SubstractOp";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        return EvaluateBinary(op, object, outType, outValue, [](float x, float y) { return x - y; });
    }
};

class MultiplyOp : public NoInverse {
public:
    static constexpr const char* sName = "MultiplyOp";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        return EvaluateBinary(op, object, outType, outValue, [](float x, float y) { return x * y; });
    }
};

// A true power: a negative base with a whole exponent has a value.
class PowerOp : public NoInverse {
public:
    static constexpr const char* sName = "PowerOp";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        // The power is computed in double and narrowed to float by EvaluateBinary. X -2 and Y 3
        // give -8, while a negative base with a fractional exponent such as 0.5 gives NaN.
        return EvaluateBinary(op, object, outType, outValue,
                              [](float x, float y) { return std::pow(static_cast<double>(x), static_cast<double>(y)); });
    }
};

// Shared by both directions of MultiplyDistOp, so the float it produces and the float it accepts
// are in the same unit.
const ZevSystemUnit kMetre(100.0, 1.0);

// Multiplies a distance by a plain factor and answers a float in metres. The reverse folds the
// whole product into "X" and sets "Y" to 1, so a following forward evaluation reproduces it.
class MultiplyDistOp : public Function {
public:
    static constexpr const char* sName = "MultiplyDistOp";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        if (!Usable(op, object, outType, outValue))
            return false;
        ZevDistance x;
        float y = 0.0f;
        const bool known = ReadInput<ZevDistance>(op, object, "X", x, ZevTypeCopyToDistance) &
            ReadInput<float>(op, object, "Y", y, ZevTypeCopyToFloat);
        // The distance is converted to metres before the multiplication, so the result does not
        // depend on the unit of "X": 250 cm times 2 gives 5.
        return known && Output(eZevTypeFloat, x.ValueAs(kMetre) * y, outType, outValue);
    }
    // Index 0 takes a distance, index 1 a float in metres; other indexes
    // write nothing and answer false.
    bool ReverseEvaluate(const Op* op, const ZevObject* target, const void* in, void** outValue, int* outType,
                         bool setObj, int index) const override
    {
        if (!Usable(op, target, in, outValue, outType))
            return false;
        ZevDistance distance;
        if (index == 0) {
            // The caller's pointer must refer to a ZevDistance for this index but to a float for
            // index 1. The cast cannot detect a mix-up.
            distance = *static_cast<const ZevDistance*>(in);
            Output(eZevTypeDistance, distance, outType, outValue);
        } else if (index == 1) {
            // The current "X" is read for its unit alone; its amount is discarded. If "X" is in
            // centimetres, an input of 5 becomes 500 cm, so the input keeps the unit it had.
            ZevDistance x;
            if (!ReadInput<ZevDistance>(op, target, "X", x, ZevTypeCopyToDistance))
                return false;
            const float d =
                static_cast<float>(*static_cast<const float*>(in) * kMetre.GetConversionFactorTo(x.GetUnit()));
            distance = ZevDistance(d, x.GetUnit());
            Output(eZevTypeFloat, d, outType, outValue);
        } else
            return false;
        if (!setObj)
            return true;
        // The two writes are made before their results are combined, so a failed write to "X" does
        // not stop "Y" from being set to 1.
        const bool wroteX = WriteInput(op, target, "X", distance);
        const bool wroteY = WriteInput(op, target, "Y", 1.0f);
        return wroteX && wroteY;
    }
};

// A float input and a float-to-float inverse that is its own mapping.
template <typename Forward, typename Backward>
class UnaryFloat : public Function {
public:
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        if (!Usable(op, object, outType, outValue))
            return false;
        float x = 0.0f;
        return ReadInput<float>(op, object, "X", x, ZevTypeCopyToFloat) &&
            Output(eZevTypeFloat, Forward()(x), outType, outValue);
    }
    bool ReverseEvaluate(const Op* op, const ZevObject* target, const void* in, void** outValue, int* outType,
                         bool setObj, int) const override
    {
        if (!Usable(op, target, in, outValue, outType))
            return false;
        const float value = Backward()(*static_cast<const float*>(in));
        Output(eZevTypeFloat, value, outType, outValue);
        // Without setObj the computed value alone is success. With it, the answer also depends on
        // "X" being bound to a writable property entry.
        return !setObj || WriteInput(op, target, "X", value);
    }
};

// Its own inverse, so OneOverXOp uses it both ways: 4 becomes 0.25 and 0.25 becomes 4. Zero is not
// filtered out and gives infinity in IEEE arithmetic.
struct Reciprocal {
    float operator()(float x) const { return 1.0f / x; }
};
// The factor is pi / 180 in float precision, so 180 becomes about 3.1415926.
struct ToRadians {
    float operator()(float x) const { return x * 0.017453292f; }
};
// The factor is 180 / pi, the counterpart of ToRadians. Rounding in both factors means a round
// trip need not restore the exact bits.
struct ToDegrees {
    float operator()(float x) const { return x * 57.29578f; }
};

class OneOverXOp : public UnaryFloat<Reciprocal, Reciprocal> {
public:
    static constexpr const char* sName = "OneOverXOp";
};

class DegreeToRadian : public UnaryFloat<ToRadians, ToDegrees> {
public:
    static constexpr const char* sName = "DegreeToRadian";
};

// The three-component form of DegreeToRadian. It stands apart from UnaryFloat because it works in
// doubles, with its factors given to double precision.
class VectorDegreeToVectorRadian : public Function {
public:
    static constexpr const char* sName = "VectorDegreeToVectorRadian";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        if (!Usable(op, object, outType, outValue))
            return false;
        ZevDouble3 x;
        return ReadInput<ZevDouble3>(op, object, "X", x, ZevTypeCopyToDouble3) &&
            Output(eZevTypeDouble3, Scaled(x, 0.017453292519943295), outType, outValue);
    }
    bool ReverseEvaluate(const Op* op, const ZevObject* target, const void* in, void** outValue, int* outType,
                         bool setObj, int) const override
    {
        if (!Usable(op, target, in, outValue, outType))
            return false;
        // The incoming value is taken as three doubles in radians and scaled back to the degrees
        // that "X" holds.
        const ZevDouble3 value = Scaled(*static_cast<const ZevDouble3*>(in), 57.29577951308232);
        Output(eZevTypeDouble3, value, outType, outValue);
        return !setObj || WriteInput(op, target, "X", value);
    }

private:
    static ZevDouble3 Scaled(const ZevDouble3& v, double factor)
    {
        return ZevDouble3(v[0] * factor, v[1] * factor, v[2] * factor);
    }
};

// Converts a radius and two angles in radians to a point. Phi is measured from the up axis and
// theta turns around it; "YUp" decides which output component is up.
class SphericalToCartesian : public Function {
public:
    static constexpr const char* sName = "SphericalToCartesian";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        if (!Usable(op, object, outType, outValue))
            return false;
        float rho = 0.0f, theta = 0.0f, phi = 0.0f;
        bool yUp = false;
        // The four reads are joined with &, so a failure in one does not skip the others. "YUp" is
        // required here, unlike in the reverse.
        const bool known = ReadInput<float>(op, object, "rho", rho, ZevTypeCopyToFloat) &
            ReadInput<float>(op, object, "theta", theta, ZevTypeCopyToFloat) &
            ReadInput<float>(op, object, "phi", phi, ZevTypeCopyToFloat) &
            ReadInput<bool>(op, object, "YUp", yUp, ZevTypeCopyToBool);
        if (!known)
            return false;
        const double r = rho, t = theta, p = phi;
        const double along = std::cos(t) * std::sin(p) * r;
        const double across = std::sin(t) * std::sin(p) * r;
        const double up = std::cos(p) * r;
        // Y up is the Z-up result rotated about the first axis; the minus sign keeps the
        // handedness. With rho 1 and both angles at pi/2, across is 1, giving about (0, 1, 0) for
        // Z up and (0, 0, -1) for Y up.
        const ZevDouble3 result = yUp ? ZevDouble3(along, up, -across) : ZevDouble3(along, across, up);
        return Output(eZevTypeDouble3, result, outType, outValue);
    }
    // Back through the same formulas: (rho, theta, phi) whose forward value
    // is the input. "YUp" is honoured when the target can evaluate it.
    bool ReverseEvaluate(const Op* op, const ZevObject* target, const void* in, void** outValue, int* outType,
                         bool, int) const override
    {
        if (!Usable(op, target, in, outValue, outType))
            return false;
        const ZevDouble3& v = *static_cast<const ZevDouble3*>(in);
        bool yUp = false;
        // The result is ignored because yUp already holds the fallback: an input that cannot be
        // read means Z up.
        ReadInput<bool>(op, target, "YUp", yUp, ZevTypeCopyToBool);
        const double along = v[0];
        // Undoes the axis swap of the forward direction, including its sign, so the rest of the
        // computation works in one frame.
        const double across = yUp ? -v[2] : v[1];
        const double up = yUp ? v[1] : v[2];
        // The squares are narrowed to float before they are summed in double, so the radius and
        // phi carry float rounding while theta is taken from the full doubles.
        const float a2 = static_cast<float>(along * along);
        const float c2 = static_cast<float>(across * across);
        const float u2 = static_cast<float>(up * up);
        const double r = std::sqrt(static_cast<double>(a2) + c2 + u2);
        const double theta = std::atan2(across, along);
        // The first argument is a square root and so not negative, which keeps phi between 0 and
        // pi. Using atan2 also avoids a division when up is 0; a point on the up axis gets phi 0
        // or pi.
        const double phi = std::atan2(std::sqrt(static_cast<double>(a2) + c2), up);
        return Output(eZevTypeDouble3, ZevDouble3(r, theta, phi), outType, outValue);
    }
};

// ---- symbols and lights

const char* const kUvRealm = "UVMapName";

// Turns a text into the numeric id of a symbol within the kUvRealm realm. Both directions use that
// realm, since an id is looked up by name and realm together.
class SymbolIDOp : public Function {
public:
    static constexpr const char* sName = "SymbolIDOp";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        if (!Usable(op, object, outType, outValue))
            return false;
        ZevString text;
        return ReadInput<ZevString>(op, object, "StringEntry", text, ZevTypeCopyToString) &&
            Output(eZevTypeInteger, ZevSymbolId(text.Buffer(), kUvRealm).GetId(), outType, outValue);
    }
    bool ReverseEvaluate(const Op* op, const ZevObject* target, const void* in, void** outValue, int* outType,
                         bool setObj, int) const override
    {
        if (!Usable(op, target, in, outValue, outType))
            return false;
        const int id = ZevSymbolId(ChannelName(*static_cast<const int*>(in)).Buffer(), kUvRealm).GetId();
        Output(eZevTypeInteger, id, outType, outValue);
        return !setObj || WriteInput(op, target, "StringEntry", ChannelName(id));
    }

private:
    static ZevString ChannelName(int n)
    {
        // The prefix has 10 characters and an int needs at most 11, so the name fits with its
        // terminator.
        char text[32];
        std::snprintf(text, sizeof(text), "UVChannel_%d", n);
        return ZevString(text);
    }
};

class SpotDistributionChooser : public NoInverse {
public:
    static constexpr const char* sName = "SpotDistributionChooser";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        if (!Usable(op, object, outType, outValue))
            return false;
        int x = 0;
        // A value of 1 is remapped to 4 and other integers pass through unchanged, so 0 stays 0
        // and 2 stays 2.
        return ReadInput<int>(op, object, "X", x, ZevTypeCopyToInt) &&
            Output(eZevTypeInteger, x == 1 ? 4 : x, outType, outValue);
    }
};

// True unless the object's scene has Z up; false (no value) outside a
// scene.
class IsSceneYUp : public NoInverse {
public:
    static constexpr const char* sName = "IsSceneYUp";
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        if (!Usable(op, object, outType, outValue))
            return false;
        // Takes the first scene among the object's destination connections. The settings pointer
        // stays null when there is no scene, and one check then covers both cases.
        ZevScene* scene = object->GetDstObject<ZevScene>(0);
        ZevGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
        if (!settings)
            return false;
        int sign = 0;
        // GetUpVector also reports a sign, which is not used: the answer depends on the axis
        // alone, not on its direction.
        const bool yUp = settings->GetAxisSystem().GetUpVector(sign) != 3;
        return Output(eZevTypeBool, yUp, outType, outValue);
    }
};

// ---- nodes: the node a property refers to, at time 0 with its targets

// The node connected to the property bound under the function's own name.
ZevNode* BoundNode(const Op* op, const ZevObject* object, const char* name)
{
    ZevProperty property;
    if (!op->GetEntryProperty(object, name, property))
        return nullptr;
    // Gives null when the entry has no property or the property has no node connected, so callers
    // must test the result. The class criterion is what makes the downcast valid.
    return static_cast<ZevNode*>(property.GetSrcObject(ZevCriteria::ObjectType(ZevNode::ClassId), 0));
}

bool OutputVector(const ZevVector4& value, int* outType, void** outValue)
{
    return Output(eZevTypeDouble4, ZevDouble4(value[0], value[1], value[2], value[3]), outType, outValue);
}

// Four doubles read off the node's global transform.
template <ZevVector4 (ZevAffineMatrix::*Part)() const>
class NodeTransformPart : public NoInverse {
public:
    // Shared evaluation for functions that differ in which part of the transform they take. The
    // part is a template argument, and the input name comes from the derived class through Name().
    bool Evaluate(const Op* op, const ZevObject* object, int* outType, void** outValue) const override
    {
        // The arguments are checked first, so BoundNode does not see a null op or object. Failed
        // checks and a missing node end in the same false.
        ZevNode* node = Usable(op, object, outType, outValue) ? BoundNode(op, object, Name()) : nullptr;
        if (!node)
            return false;
        const ZevAffineMatrix global = node->EvaluateGlobalTransform(ZevTime(0), ZevNode::kSourcePivot, true, false);
        return OutputVector((global.*Part)(), outType, outValue);
    }

private:
    virtual const char* Name() const = 0;
};

// The translation (w 0).
class NodePosition : public NodeTransformPart<&ZevAffineMatrix::GetTranslation> {
public:
    static constexpr const char* sName = "NodePosition";

private:
    const char* Name() const override { return sName; }
};

// The rotation as Euler degrees.
class NodeDirection : public NodeTransformPart<&ZevAffineMatrix::GetRotation> {
public:
    static constexpr const char* sName = "NodeDirection";

private:
    const char* Name() const override { return sName; }
};

// ---- creators

template <typename F>
class Creator : public ZevBindingOperator::FunctionCreator {
public:
    const char* GetFunctionName() const override { return F::sName; }
    Function* CreateFunction() const override
    {
        // The object is built in a block from ZevMalloc, so it must be destroyed by its destructor
        // and a matching free, not by plain delete. A failed allocation gives null.
        void* block = ZevMalloc(sizeof(F));
        return block ? new (block) F() : nullptr;
    }
    // Function-local, so first use builds it.
    static Creator& Instance()
    {
        // A single instance per function type lets Unregister pass the same object that Register
        // passed, and static storage keeps the reference valid between the two.
        static Creator creator;
        return creator;
    }
};

// The comma fold runs from left to right, so the order of the type list is the order of
// registration. A new function takes effect by being added to AllFunctions.
template <typename... F>
struct FunctionList {
    static void Register() { (Op::FunctionRegistry::RegisterFunctionCreator(Creator<F>::Instance()), ...); }
    static void Unregister() { (Op::FunctionRegistry::UnregisterFunctionCreator(Creator<F>::Instance()), ...); }
};

// In registration order.
using AllFunctions = FunctionList<AssignOp, ConditionalOperator, SwitchOperator, TRSToMatrix, AddOp, SubstractOp,
                                  MultiplyOp, MultiplyDistOp, OneOverXOp, PowerOp, DegreeToRadian,
                                  VectorDegreeToVectorRadian, SphericalToCartesian, IsSceneYUp, SymbolIDOp,
                                  SpotDistributionChooser, NodePosition, NodeDirection>;

} // namespace

void ZevBindingOperator::RegisterFunctions() { AllFunctions::Register(); }

// Walks the same list in the same order as registration, handing back the same creator objects.
void ZevBindingOperator::UnregisterFunctions() { AllFunctions::Unregister(); }
