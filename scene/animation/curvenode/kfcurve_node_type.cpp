// The curve-node data types: the families of value forms, the 47 built-in
// types as constant objects and the name-sorted registry over them.

#include "scene/animation/curvenode/kfcurve_node_type.h"

#include "scene/core/zev_static_tables.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_time_scan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Orders names as strcmp does, but can run at compile time, which the table check below needs.
// Bytes compare unsigned, so those above 127 sort after ASCII. A name that is the start of another
// comes first: "Time" against "TimeWarp" ends at 0 - 'W', which is -87.
constexpr int CompareNames(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(*a);
        const int cb = static_cast<unsigned char>(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// Values arrive as untyped bytes, so they are copied out rather than read through a double
// pointer; the address needs no alignment. Channel 2 of a vector sits at byte 16.
double ReadDouble(const void* values, int index)
{
    double value;
    std::memcpy(&value, static_cast<const char*>(values) + index * sizeof(double), sizeof(double));
    return value;
}

void WriteDouble(void* values, int index, double value)
{
    std::memcpy(static_cast<char*>(values) + index * sizeof(double), &value, sizeof(double));
}

// Appends to a caller's buffer, keeping the last byte for the terminator:
// whatever the values, nothing is written past the buffer.
class BoundedText {
public:
    // Needs a capacity of at least 1, which ToText checks first: the limit is then 0 or more and
    // the terminator has a place.
    BoundedText(char* text, int capacity) : mText(text), mLimit(capacity - 1) {}
    // The terminator is written only here, so the text is complete once the object goes out of
    // scope.
    ~BoundedText() { mText[mLength] = '\0'; }

    // Characters past the limit are dropped silently. With capacity 4, "1.50" is stored as "1.5"
    // and the terminator.
    void Append(char c)
    {
        if (mLength < mLimit)
            mText[mLength++] = c;
    }
    // Two decimals, as "%.2f" writes them in the C locale.
    void AppendFixed(double value)
    {
        // The longest double in this form: sign, 309 digits, point, 2 decimals.
        char digits[320];
        // to_chars ignores the locale, so the decimal point never becomes a comma, which would
        // clash with the channel separator. It writes no terminator; result.ptr marks the end.
        const std::to_chars_result result =
            std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, 2);
        for (const char* c = digits; c != result.ptr; ++c)
            Append(*c);
    }

private:
    char* mText;
    int mLimit;
    int mLength = 0;
};

// The number, vector, vector4 and matrix families: one double per channel,
// written as a single number or as all of them in braces.
class KFCurveNodeValueType final : public KFCurveNodeType {
public:
    // The byte size follows from the channel count: 3 channels give 24 bytes, 16 give 128. A null
    // base makes the type its own base, which is how the head of each family is built. The name
    // table is kept by pointer and must outlive the type.
    constexpr KFCurveNodeValueType(const char* name, int channels, const KFCurveNodeType* base,
                                   const char* const* channelNames = nullptr, int channelNameCount = 0)
        : KFCurveNodeType(name, channels * static_cast<int>(sizeof(double)), channels, base),
          mChannelNames(channelNames), mChannelNameCount(channelNameCount)
    {
    }
    // The built-in types are constexpr objects, and these need a destructor that can run in a
    // constant expression.
    constexpr ~KFCurveNodeValueType() override {}

    bool SetDefaultValue(void* value) const override
    {
        if (!value)
            return false;
        for (int i = 0; i < GetChannelCount(); ++i)
            WriteDouble(value, i, 0.0);
        return true;
    }

    bool FromText(const char* text, void* value) const override
    {
        if (!text || !value)
            return false;
        const int count = GetChannelCount();
        if (count == 1) {
            // Text that is no number reads as 0.
            double number = 0.0;
            ZevTimeScanner scanner(text);
            scanner.ReadDouble(number);
            WriteDouble(value, 0, number);
            return true;
        }
        // Position always rests on the character before the next number: first the brace, then
        // each comma. For "{1,2,3}" the scanners start at "1,2,3}", "2,3}" and "3}".
        const char* position = text;
        if (*position != '{')
            return false;
        for (int i = 0; i < count; ++i) {
            ZevTimeScanner scanner(position + 1);
            double number = 0.0;
            if (!scanner.ReadDouble(number))
                return false;
            // Stored at once, so a later failure leaves the earlier channels changed. "{1,2}" read
            // as a vector stores 1 and 2, then fails because a brace stands where a comma is
            // needed; the third channel keeps its old value.
            WriteDouble(value, i, number);
            position = scanner.Position();
            if (i + 1 < count && *position != ',')
                return false;
        }
        // A missing closing brace fails even though every channel is already stored. Text after
        // the brace is not looked at.
        return *position == '}';
    }

    bool ToText(char* text, int capacity, const void* value) const override
    {
        if (!text || capacity < 1 || !value)
            return false;
        // A cut text still counts as success, so the caller cannot learn from the result whether
        // the buffer was large enough.
        BoundedText out(text, capacity);
        const int count = GetChannelCount();
        if (count == 1) {
            out.AppendFixed(ReadDouble(value, 0));
            return true;
        }
        // The form FromText reads back: 1, 2, 3 gives "{1.00,2.00,3.00}". Two decimals lose
        // precision, so 0.004 comes back as 0.
        out.Append('{');
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                out.Append(',');
            out.AppendFixed(ReadDouble(value, i));
        }
        out.Append('}');
        return true;
    }

    const char* GetChannelName(int channel) const override
    {
        if (!mChannelNames)
            return nullptr;
        // The bound is the length of the name table, not the channel count. Types without a table
        // have answered null above, so "?" means a named family but no name for this channel.
        return channel >= 0 && channel < mChannelNameCount ? mChannelNames[channel] : "?";
    }

private:
    const char* const* mChannelNames;
    int mChannelNameCount;
};

// A ZevTime written as a time string of the global display choice.
class KFCurveNodeTimeType final : public KFCurveNodeType {
public:
    // Eight bytes but no channels: code that loops over channels does nothing for a time, and
    // ValuesEqual compares its bytes instead. With no base given, the type is its own base.
    explicit constexpr KFCurveNodeTimeType(const char* name)
        : KFCurveNodeType(name, static_cast<int>(sizeof(int64_t)), 0, nullptr)
    {
    }
    constexpr ~KFCurveNodeTimeType() override {}

    bool SetDefaultValue(void* value) const override
    {
        if (!value)
            return false;
        const int64_t zero = 0;
        std::memcpy(value, &zero, sizeof(zero));
        return true;
    }

    // Succeeds whatever the reader made of the text (it leaves the time
    // as it was when it cannot read it).
    bool FromText(const char* text, void* value) const override
    {
        if (!text || !value)
            return false;
        // The present value is loaded first because unreadable text must leave it as it was. The
        // caller therefore has to pass an initialised value, for example one from SetDefaultValue.
        int64_t ticks;
        std::memcpy(&ticks, value, sizeof(ticks));
        ZevTime time(ticks);
        time.SetTimeString(text, 0, eZevTimeDefaultProtocol);
        ticks = time.Get();
        std::memcpy(value, &ticks, sizeof(ticks));
        return true;
    }

    bool ToText(char* text, int capacity, const void* value) const override
    {
        // The capacity check also protects the cast below: a negative capacity would become a huge
        // size_t.
        if (!text || capacity < 1 || !value)
            return false;
        int64_t ticks;
        std::memcpy(&ticks, value, sizeof(ticks));
        ZevTime(ticks).GetTimeString(text, static_cast<size_t>(capacity), 5, 0, eZevTimeDefaultProtocol);
        return true;
    }

    const char* GetChannelName(int) const override { return "?"; }
};

constexpr const char* kXYZNames[] = {"x", "y", "z"};
// The fourth entry gives the same "?" that the range check in GetChannelName would give; the types
// using this table have three channels.
constexpr const char* kColorNames[] = {"r", "g", "b", "?"};
constexpr const char* kUVNames[] = {"U", "V", "?", "?"};
constexpr const char* kHSBNames[] = {"H", "S", "B", "?"};
constexpr const char* kXYZWNames[] = {"x", "y", "z", "w"};
constexpr const char* kRGBANames[] = {"r", "g", "b", "a"};

using ValueType = KFCurveNodeValueType;

// Head of the number family. It stands before the types that take its address as their base. These
// have no channel names, so GetChannelName gives null for them.
constexpr ValueType gNumber{"Number", 1, nullptr};
constexpr ValueType gAction{"Action", 1, &gNumber};
constexpr ValueType gBool{"Bool", 1, &gNumber};
constexpr ValueType gCameraIndex{"Camera Index", 1, &gNumber};
constexpr ValueType gConeAngle{"Cone angle", 1, &gNumber};
constexpr ValueType gEnum{"Enum", 1, &gNumber};
constexpr ValueType gFieldOfView{"FieldOfView", 1, &gNumber};
constexpr ValueType gFieldOfViewX{"FieldOfViewX", 1, &gNumber};
constexpr ValueType gFieldOfViewY{"FieldOfViewY", 1, &gNumber};
constexpr ValueType gFloat{"Float", 1, &gNumber};
constexpr ValueType gFog{"Fog", 1, &gNumber};
constexpr ValueType gIKReachRotation{"IK Reach Rotation", 1, &gNumber};
constexpr ValueType gIKReachTranslation{"IK Reach Translation", 1, &gNumber};
constexpr ValueType gInteger{"Integer", 1, &gNumber};
constexpr ValueType gIntensity{"Intensity", 1, &gNumber};
constexpr ValueType gOcclusion{"Occlusion", 1, &gNumber};
constexpr ValueType gOpticalCenterX{"OpticalCenterX", 1, &gNumber};
constexpr ValueType gOpticalCenterY{"OpticalCenterY", 1, &gNumber};
constexpr ValueType gReal{"Real", 1, &gNumber};
constexpr ValueType gRoll{"Roll", 1, &gNumber};
constexpr ValueType gShape{"Shape", 1, &gNumber};
constexpr ValueType gTimeWarp{"TimeWarp", 1, &gNumber};
constexpr ValueType gVisibility{"Visibility", 1, &gNumber};
constexpr ValueType gWeight{"Weight", 1, &gNumber};

// Head of the vector family: three doubles, 24 bytes. The types below it share its text form and
// differ in name and, for the last four, in channel names.
constexpr ValueType gVector{"Vector", 3, nullptr, kXYZNames, 3};
constexpr ValueType gLclRotation{"Lcl Rotation", 3, &gVector, kXYZNames, 3};
constexpr ValueType gLclScaling{"Lcl Scaling", 3, &gVector, kXYZNames, 3};
constexpr ValueType gLclTranslation{"Lcl Translation", 3, &gVector, kXYZNames, 3};
constexpr ValueType gLookAt{"Look at", 3, &gVector, kXYZNames, 3};
constexpr ValueType gOrientation{"Orientation", 3, &gVector, kXYZNames, 3};
constexpr ValueType gRotation{"Rotation", 3, &gVector, kXYZNames, 3};
constexpr ValueType gScaling{"Scaling", 3, &gVector, kXYZNames, 3};
constexpr ValueType gTranslation{"Translation", 3, &gVector, kXYZNames, 3};
constexpr ValueType gColor{"Color", 3, &gVector, kColorNames, 4};
constexpr ValueType gTranslationUV{"Translation UV", 3, &gVector, kUVNames, 4};
constexpr ValueType gScalingUV{"Scaling UV", 3, &gVector, kUVNames, 4};
constexpr ValueType gHSB{"HSB", 3, &gVector, kHSBNames, 4};

// Head of the four-channel family, 32 bytes a value. The last type differs from the others only in
// its channel names.
constexpr ValueType gVector4{"Vector4", 4, nullptr, kXYZWNames, 4};
constexpr ValueType gLclQuaternion{"Lcl Quaternion", 4, &gVector4, kXYZWNames, 4};
constexpr ValueType gQuaternion{"Quaternion", 4, &gVector4, kXYZWNames, 4};
constexpr ValueType gColorAndAlpha{"ColorAndAlpha", 4, &gVector4, kRGBANames, 4};

// Head of the matrix family: sixteen doubles, 128 bytes, written as sixteen numbers in one pair of
// braces. No channel names are given.
constexpr ValueType gMatrix{"Matrix", 16, nullptr};
constexpr ValueType gMatrixRotation{"Matrix Rotation", 16, &gMatrix};
constexpr ValueType gMatrixScaling{"Matrix Scaling", 16, &gMatrix};
constexpr ValueType gMatrixTransformation{"Matrix Transformation", 16, &gMatrix};
constexpr ValueType gMatrixTranslation{"Matrix Translation", 16, &gMatrix};

// The only built-in type whose value is not made of doubles, so it has a class of its own.
constexpr KFCurveNodeTimeType gTime{"Time"};

} // namespace

// The built-in table, in byte-wise name order (checked below at compile time).
struct KFCurveNodeTypeTable {
    // Listed by hand in the order CompareNames gives, since BuiltIn copies it as it stands and
    // Find bisects it. A new type goes at its sorted place, not at the end.
    static constexpr const KFCurveNodeType* kSorted[] = {
        &gAction,         &gBool,           &gCameraIndex,          &gColor,
        &gColorAndAlpha,  &gConeAngle,      &gEnum,                 &gFieldOfView,
        &gFieldOfViewX,   &gFieldOfViewY,   &gFloat,                &gFog,
        &gHSB,            &gIKReachRotation, &gIKReachTranslation,  &gInteger,
        &gIntensity,      &gLclQuaternion,  &gLclRotation,          &gLclScaling,
        &gLclTranslation, &gLookAt,         &gMatrix,               &gMatrixRotation,
        &gMatrixScaling,  &gMatrixTransformation, &gMatrixTranslation, &gNumber,
        &gOcclusion,      &gOpticalCenterX, &gOpticalCenterY,       &gOrientation,
        &gQuaternion,     &gReal,           &gRoll,                 &gRotation,
        &gScaling,        &gScalingUV,      &gShape,                &gTime,
        &gTimeWarp,       &gTranslation,    &gTranslationUV,        &gVector,
        &gVector4,        &gVisibility,     &gWeight,
    };

    static constexpr bool IsSorted()
    {
        for (size_t i = 1; i < sizeof(kSorted) / sizeof(kSorted[0]); ++i) {
            // Equality fails too, so two built-in types cannot share a name and a bisection has
            // just one possible match among them.
            if (CompareNames(kSorted[i - 1]->GetName(), kSorted[i]->GetName()) >= 0)
                return false;
        }
        return true;
    }

    // Fills the private array directly, as the registry names this struct its friend. That
    // friendship is why the struct stands outside the unnamed namespace: one inside would be a
    // different type.
    static constexpr KFCurveNodeTypeRegistry BuiltIn()
    {
        KFCurveNodeTypeRegistry registry;
        // No room check is needed: the table is evaluated at compile time, where a write past the
        // array is an error and stops the build.
        for (const KFCurveNodeType* type : kSorted)
            registry.mTypes[registry.mCount++] = type;
        return registry;
    }
};

// Changes with the table: a new built-in type needs a new count here. The registry has room for
// 50, so 47 built-in types leave three places for registered ones.
static_assert(sizeof(KFCurveNodeTypeTable::kSorted) / sizeof(KFCurveNodeTypeTable::kSorted[0]) == 47);
static_assert(KFCurveNodeTypeTable::IsSorted(), "the built-in curve-node types must be listed by name");

namespace {

// Filled at compile time: lookups work before main and during the static
// initialisation of any other file.
constinit KFCurveNodeTypeRegistry gRegistry = KFCurveNodeTypeTable::BuiltIn();

} // namespace

// ---- registry

bool KFCurveNodeTypeRegistry::Add(const KFCurveNodeType* type)
{
    // Checked before the count moves, so a refused type leaves the registry as it was.
    if (!type || mCount >= kRoom)
        return false;
    // Works from the free slot downwards. Adding "Depth" to the 47 built-in types starts at index
    // 47, shifts "Weight" down to "Enum" up by one each and stores it at index 6, after "Cone
    // angle".
    int index = mCount++;
    // Insertion keeps the order; an equal name goes after those present.
    while (index > 0 && CompareNames(mTypes[index - 1]->GetName(), type->GetName()) > 0) {
        mTypes[index] = mTypes[index - 1];
        --index;
    }
    mTypes[index] = type;
    return true;
}

const KFCurveNodeType* KFCurveNodeTypeRegistry::Find(const char* name) const
{
    if (!name)
        return nullptr;
    // Relies on the order Add and the built-in table keep. Among 47 types, "Time" is found by
    // probing indexes 23, 35, 41, 38 and 39. An empty registry gives high = -1 and skips the loop.
    int low = 0;
    int high = mCount - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int order = CompareNames(name, mTypes[middle]->GetName());
        // When several types share a name, the one the bisection meets first is returned, which
        // need not be the one added first.
        if (order == 0)
            return mTypes[middle];
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

// ---- the abstract root

KFCurveNodeType::KFCurveNodeType(const char* name, bool registerType) : KFCurveNodeType(name, 0, 0, nullptr)
{
    // The delegated constructor has already set the name, which Add needs for sorting. The
    // registry keeps the bare pointer and has no removal, so a registered type must outlive every
    // later lookup. Register's result is dropped here.
    if (registerType)
        Register();
}

// The root has no value form, so these defaults report failure and leave the caller's memory
// untouched.
bool KFCurveNodeType::SetDefaultValue(void*) const { return false; }
bool KFCurveNodeType::FromText(const char*, void*) const { return false; }
bool KFCurveNodeType::ToText(char*, int, const void*) const { return false; }
const char* KFCurveNodeType::GetChannelName(int) const { return nullptr; }

// Changes the shared registry, not the type, which is why it can be const.
bool KFCurveNodeType::Register() const { return gRegistry.Add(this); }

const KFCurveNodeType* KFCurveNodeType::Find(const char* name)
{
    // Tested before the registry, so the alias holds even if a type named "Trigger" has been
    // registered. The type returned still calls itself "Action".
    if (name && std::strcmp(name, "Trigger") == 0)
        return &gAction;
    return gRegistry.Find(name);
}

int KFCurveNodeType::GetTypeCount() { return gRegistry.GetCount(); }
// An index is good only until the next Register, which may shift later types up by one.
const KFCurveNodeType* KFCurveNodeType::GetTypeAt(int index) { return gRegistry.GetAt(index); }
// Refers to the live table, so later registrations show through it; a copy stays as it was.
const KFCurveNodeTypeRegistry& KFCurveNodeType::GetRegistry() { return gRegistry; }

bool KFCurveNodeType::IsDiscrete() const
{
    // Compared by name rather than by address, so a registered type with one of these names counts
    // as discrete too.
    static constexpr const char* kDiscrete[] = {"Bool", "Action", "Integer", "Enum", "Camera Index", "Visibility"};
    for (const char* name : kDiscrete) {
        if (mName && std::strcmp(mName, name) == 0)
            return true;
    }
    return false;
}

const KFCurveNodeType* KFCurveNodeType::GetValueClass() const
{
    // The time type is its own base, so this test picks it out. Vectors and matrices get the
    // number type, as their channels are single doubles.
    return mBaseType == KFCurveNodeTypes::Time ? KFCurveNodeTypes::Time : KFCurveNodeTypes::Number;
}

bool KFCurveNodeType::ValuesEqual(const void* a, const void* b, double tolerance) const
{
    // Two null pointers are equal; one null is not equal to anything else.
    if (!a || !b)
        return a == b;
    // Time values are integer ticks, so they must match exactly and the tolerance is ignored. For
    // a root type the size is 0, so any two non-null values are equal.
    if (mChannelCount < 1 || mBaseType == KFCurveNodeTypes::Time)
        return std::memcmp(a, b, static_cast<size_t>(mSize)) == 0;
    for (int i = 0; i < mChannelCount; ++i) {
        // Written as a negated "<=" so that a NaN difference counts as unequal; a plain ">" would
        // let it pass. With tolerance 0.01, 1.0 and 1.005 match but 1.0 and 1.02 do not.
        if (!(std::fabs(ReadDouble(a, i) - ReadDouble(b, i)) <= tolerance))
            return false;
    }
    return true;
}

const KFCurveNodeType* KFCurveNodeType::GetChannelRoutines(const ZevChannelDataType& entry)
{
    using R = ZevChannelRoutines;
    // One type stands for each kind of routine. Vector, Color, HSB and the two UV kinds read and
    // write the same three-double form; they are kept apart because their channel names differ.
    switch (entry.routines) {
    case R::Scalar:
    case R::Trigger:
        return &gNumber;
    case R::Vector:
        return &gVector;
    case R::Color:
        return &gColor;
    case R::HSB:
        return &gHSB;
    case R::ScalingUV:
        return &gScalingUV;
    case R::TranslationUV:
        return &gTranslationUV;
    case R::Vector4:
        return &gVector4;
    case R::ColorAndAlpha:
        return &gColorAndAlpha;
    case R::Matrix:
        return &gMatrix;
    case R::Time:
        return &gTime;
    }
    return nullptr;
}

// ---- one pointer per type

namespace KFCurveNodeTypes {
// The header's extern declarations give these const pointers external linkage. constinit makes the
// build fail if one should need code at start-up, so other files can use them in their own static
// initialisers.
constinit const KFCurveNodeType* const Number = &gNumber;
constinit const KFCurveNodeType* const Action = &gAction;
constinit const KFCurveNodeType* const Bool = &gBool;
constinit const KFCurveNodeType* const CameraIndex = &gCameraIndex;
constinit const KFCurveNodeType* const ConeAngle = &gConeAngle;
constinit const KFCurveNodeType* const Enum = &gEnum;
constinit const KFCurveNodeType* const FieldOfView = &gFieldOfView;
constinit const KFCurveNodeType* const FieldOfViewX = &gFieldOfViewX;
constinit const KFCurveNodeType* const FieldOfViewY = &gFieldOfViewY;
constinit const KFCurveNodeType* const Float = &gFloat;
constinit const KFCurveNodeType* const Fog = &gFog;
constinit const KFCurveNodeType* const IKReachRotation = &gIKReachRotation;
constinit const KFCurveNodeType* const IKReachTranslation = &gIKReachTranslation;
constinit const KFCurveNodeType* const Integer = &gInteger;
constinit const KFCurveNodeType* const Intensity = &gIntensity;
constinit const KFCurveNodeType* const Occlusion = &gOcclusion;
constinit const KFCurveNodeType* const OpticalCenterX = &gOpticalCenterX;
constinit const KFCurveNodeType* const OpticalCenterY = &gOpticalCenterY;
constinit const KFCurveNodeType* const Real = &gReal;
constinit const KFCurveNodeType* const Roll = &gRoll;
constinit const KFCurveNodeType* const Shape = &gShape;
constinit const KFCurveNodeType* const TimeWarp = &gTimeWarp;
constinit const KFCurveNodeType* const Visibility = &gVisibility;
constinit const KFCurveNodeType* const Weight = &gWeight;
constinit const KFCurveNodeType* const Vector = &gVector;
constinit const KFCurveNodeType* const LclRotation = &gLclRotation;
constinit const KFCurveNodeType* const LclScaling = &gLclScaling;
constinit const KFCurveNodeType* const LclTranslation = &gLclTranslation;
constinit const KFCurveNodeType* const LookAt = &gLookAt;
constinit const KFCurveNodeType* const Orientation = &gOrientation;
constinit const KFCurveNodeType* const Rotation = &gRotation;
constinit const KFCurveNodeType* const Scaling = &gScaling;
constinit const KFCurveNodeType* const Translation = &gTranslation;
constinit const KFCurveNodeType* const Color = &gColor;
constinit const KFCurveNodeType* const TranslationUV = &gTranslationUV;
constinit const KFCurveNodeType* const ScalingUV = &gScalingUV;
constinit const KFCurveNodeType* const HSB = &gHSB;
constinit const KFCurveNodeType* const Vector4 = &gVector4;
constinit const KFCurveNodeType* const LclQuaternion = &gLclQuaternion;
constinit const KFCurveNodeType* const Quaternion = &gQuaternion;
constinit const KFCurveNodeType* const ColorAndAlpha = &gColorAndAlpha;
constinit const KFCurveNodeType* const Matrix = &gMatrix;
constinit const KFCurveNodeType* const MatrixRotation = &gMatrixRotation;
constinit const KFCurveNodeType* const MatrixScaling = &gMatrixScaling;
constinit const KFCurveNodeType* const MatrixTransformation = &gMatrixTransformation;
constinit const KFCurveNodeType* const MatrixTranslation = &gMatrixTranslation;
// Address of the same object the registry lists, so types can be compared by pointer, as
// GetValueClass and ValuesEqual do with this one.
constinit const KFCurveNodeType* const Time = &gTime;
} // namespace KFCurveNodeTypes
