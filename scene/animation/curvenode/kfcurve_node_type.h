#pragma once

// The data types of older curve nodes: how many channels a value has, how
// many bytes it takes, what its channels are called and how it is written as
// text and read back. The 47 built-in types are constant objects and the
// registry that finds them by name is a constant-initialised table, so both
// are ready before any code runs, whatever the order of static
// initialisation. Values are doubles (one per channel) except for the time
// type, whose value is a ZevTime.

struct ZevChannelDataType;
class KFCurveNodeTypeRegistry;

class KFCurveNodeType {
public:
    // The abstract root: no size, no channels, its own base. With
    // registerType the type is added to the registry (see Register).
    explicit KFCurveNodeType(const char* name, bool registerType = false);
    constexpr virtual ~KFCurveNodeType() {}
    KFCurveNodeType(const KFCurveNodeType&) = delete;
    KFCurveNodeType& operator=(const KFCurveNodeType&) = delete;

    // The family's zero value (all channels 0.0, time 0); false for the root.
    virtual bool SetDefaultValue(void* value) const;
    // Parses the text form; false for the root and for malformed brace text
    // (values parsed before the failure are stored).
    virtual bool FromText(const char* text, void* value) const;
    // Writes the text form, cut to capacity - 1 characters and terminated;
    // false for the root, a null text or a capacity below 1.
    virtual bool ToText(char* text, int capacity, const void* value) const;
    // Constant name of a channel ("?" past the named ones); null for the
    // number and matrix families and the root.
    virtual const char* GetChannelName(int channel) const;

    // Adds the type and keeps the registry sorted by name. A second type of
    // the same name is still added; false, nothing changed, when the
    // registry is full.
    bool Register() const;
    // The type of that name (byte-wise), or null. "Trigger" gives "Action".
    static const KFCurveNodeType* Find(const char* name);
    static int GetTypeCount();
    // In name order; null outside 0..count-1.
    static const KFCurveNodeType* GetTypeAt(int index);
    // The process-wide registry the lookups above read.
    static const KFCurveNodeTypeRegistry& GetRegistry();

    constexpr const char* GetName() const { return mName; }
    constexpr int GetValueSize() const { return mSize; }
    constexpr int GetChannelCount() const { return mChannelCount; }
    constexpr const KFCurveNodeType* GetBaseType() const { return mBaseType; }

    // "Bool", "Action", "Integer", "Enum", "Camera Index" and "Visibility".
    bool IsDiscrete() const;
    // The time type for the time type, the number type for every other.
    const KFCurveNodeType* GetValueClass() const;
    // Every channel within the tolerance; the time type and types without
    // channels compare their value bytes.
    bool ValuesEqual(const void* a, const void* b, double tolerance) const;

    // The type whose five routines a channel data-type entry of the core
    // registry uses, chosen by the entry's routine kind (the trigger entry
    // uses the number family's). Null for an unknown kind.
    static const KFCurveNodeType* GetChannelRoutines(const ZevChannelDataType& entry);

protected:
    constexpr KFCurveNodeType(const char* name, int size, int channelCount, const KFCurveNodeType* baseType)
        : mSize(size), mChannelCount(channelCount), mName(name), mBaseType(baseType ? baseType : this)
    {
    }

private:
    int mSize;
    int mChannelCount;
    const char* mName;
    const KFCurveNodeType* mBaseType;
};

// Type pointers sorted by name (byte-wise) in a fixed room. Copyable, so a
// copy of the process-wide table can be grown without touching it.
class KFCurveNodeTypeRegistry {
public:
    static constexpr int kRoom = 50;

    constexpr KFCurveNodeTypeRegistry() = default;

    // Appends and re-sorts; false, nothing changed, when full or for null.
    bool Add(const KFCurveNodeType* type);
    // Bisection by byte-wise name; null when absent or for a null name.
    const KFCurveNodeType* Find(const char* name) const;
    int GetCount() const { return mCount; }
    const KFCurveNodeType* GetAt(int index) const
    {
        return index >= 0 && index < mCount ? mTypes[index] : nullptr;
    }

private:
    friend struct KFCurveNodeTypeTable;
    const KFCurveNodeType* mTypes[kRoom] = {};
    int mCount = 0;
};

// One constant pointer per built-in type, ready before any code runs.
namespace KFCurveNodeTypes {
extern const KFCurveNodeType* const Number;
extern const KFCurveNodeType* const Action;
extern const KFCurveNodeType* const Bool;
extern const KFCurveNodeType* const CameraIndex;
extern const KFCurveNodeType* const ConeAngle;
extern const KFCurveNodeType* const Enum;
extern const KFCurveNodeType* const FieldOfView;
extern const KFCurveNodeType* const FieldOfViewX;
extern const KFCurveNodeType* const FieldOfViewY;
extern const KFCurveNodeType* const Float;
extern const KFCurveNodeType* const Fog;
extern const KFCurveNodeType* const IKReachRotation;
extern const KFCurveNodeType* const IKReachTranslation;
extern const KFCurveNodeType* const Integer;
extern const KFCurveNodeType* const Intensity;
extern const KFCurveNodeType* const Occlusion;
extern const KFCurveNodeType* const OpticalCenterX;
extern const KFCurveNodeType* const OpticalCenterY;
extern const KFCurveNodeType* const Real;
extern const KFCurveNodeType* const Roll;
extern const KFCurveNodeType* const Shape;
extern const KFCurveNodeType* const TimeWarp;
extern const KFCurveNodeType* const Visibility;
extern const KFCurveNodeType* const Weight;
extern const KFCurveNodeType* const Vector;
extern const KFCurveNodeType* const LclRotation;
extern const KFCurveNodeType* const LclScaling;
extern const KFCurveNodeType* const LclTranslation;
extern const KFCurveNodeType* const LookAt;
extern const KFCurveNodeType* const Orientation;
extern const KFCurveNodeType* const Rotation;
extern const KFCurveNodeType* const Scaling;
extern const KFCurveNodeType* const Translation;
extern const KFCurveNodeType* const Color;
extern const KFCurveNodeType* const TranslationUV;
extern const KFCurveNodeType* const ScalingUV;
extern const KFCurveNodeType* const HSB;
extern const KFCurveNodeType* const Vector4;
extern const KFCurveNodeType* const LclQuaternion;
extern const KFCurveNodeType* const Quaternion;
extern const KFCurveNodeType* const ColorAndAlpha;
extern const KFCurveNodeType* const Matrix;
extern const KFCurveNodeType* const MatrixRotation;
extern const KFCurveNodeType* const MatrixScaling;
extern const KFCurveNodeType* const MatrixTransformation;
extern const KFCurveNodeType* const MatrixTranslation;
extern const KFCurveNodeType* const Time;
} // namespace KFCurveNodeTypes
