#pragma once

// The handle through which the toolkit reads, writes, creates, finds and
// connects the typed properties of objects. It adds to the table handle what
// the table layer does not know: the owning object's approval and
// notification around every read, write and link change, and names as seen
// from the object (a root property is named after its object).

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_property_handle.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_value_type_of.h"

#include <cstdint>

class ZevObject;
class ZevCriteria;
class ZevAnimEvaluator;
class ZevAnimLayer;
class ZevAnimStack;
class ZevAnimCurveNode;
class ZevAnimCurve;

// Notifications an owner receives through ZevObject::PropertyNotify.
enum ZevPropertyNotifyType : int {
    eZevPropertySetRequest = 0,
    eZevPropertySet = 1,
    eZevPropertyGetRequest = 2,
};

class ZevProperty {
public:
    // The invalid property.
    ZevProperty() = default;
    ZevProperty(const ZevPropertyHandle& handle) : mHandle(handle) {}

    bool IsValid() const { return mHandle.IsValid(); }
    bool IsRoot() const { return mHandle.GetTable() != nullptr && mHandle.GetId() == 0; }
    const ZevPropertyHandle& GetHandle() const { return mHandle; }

    bool operator==(const ZevProperty& other) const { return mHandle == other.mHandle; }
    bool operator!=(const ZevProperty& other) const { return mHandle != other.mHandle; }
    bool operator<(const ZevProperty& other) const { return mHandle < other.mHandle; }
    bool operator>(const ZevProperty& other) const { return mHandle > other.mHandle; }

    // ---- creation
    // With the duplicate check an existing direct child of that name is
    // returned whatever its data type, and wasFound is set.
    static ZevProperty Create(const ZevProperty& parent, const ZevDataType& type, const char* name,
                              const char* label = nullptr, bool checkForDuplicate = true, bool* wasFound = nullptr);
    static ZevProperty Create(ZevObject* object, const ZevDataType& type, const char* name,
                              const char* label = nullptr, bool checkForDuplicate = true, bool* wasFound = nullptr);
    // A new child with the source's name, data type, label, limits, flags
    // and enum values; the value is not copied.
    static ZevProperty CreateFrom(const ZevProperty& parent, const ZevProperty& source, bool checkForDuplicate);
    static ZevProperty CreateFrom(ZevObject* object, const ZevProperty& source, bool checkForDuplicate);

    // ---- destruction (links are undone first, with the usual events)
    bool Destroy();
    bool DestroyRecursively();
    // The property itself stays.
    bool DestroyChildren();

    // ---- names and description
    ZevString GetName() const;
    const char* GetNameAsCStr() const;
    // Compound parents below the root down to this property, joined by "|".
    ZevString GetHierarchicalName() const;
    ZevString GetLabel(bool returnNameIfEmpty = true) const;
    void SetLabel(const ZevString& label);
    ZevDataType GetPropertyDataType() const;
    ZevObject* GetZevObject() const;
    // Stored on the definition, so shared by every property using it.
    void SetUserTag(int tag);
    int GetUserTag() const;
    void SetUserDataPtr(void* data);
    void* GetUserDataPtr() const;

    // ---- flags (merged through the table chain)
    bool ModifyFlag(uint32_t flag, bool value);
    bool GetFlag(uint32_t flag) const;
    uint32_t GetFlags() const;
    // 0 local, 1 inherited.
    int GetFlagInheritType(uint32_t flag) const;
    bool SetFlagInheritType(uint32_t flag, int type);
    bool IsFlagModified(uint32_t flag) const;

    // ---- values
    // Both ask the owner first (when it is constructed); a refusal gives
    // false with nothing read or written.
    bool Set(const void* value, const int& valueType, bool checkValueEquality = true);
    bool Get(void* value, const int& valueType) const;

    // A value equal to the inherited one drops the local copy.
    template <typename T>
    bool Set(const T& value)
    {
        const int type = ZevValueTypeOf<T>::value;
        return Set(&value, type, true);
    }
    // The type's zero when the owner refuses or the conversion fails.
    template <typename T>
    T Get() const
    {
        T value{};
        const int type = ZevValueTypeOf<T>::value;
        Get(&value, type);
        return value;
    }

    // Same value types only; Integer and both enum kinds go as Integer.
    bool CopyValue(const ZevProperty& source);
    bool CompareValue(const ZevProperty& other) const;
    // 0 own value, 1 inherited.
    int GetValueInheritType() const;
    // 0 takes a private copy, 1 inherits again; 2 is refused.
    bool SetValueInheritType(int type);
    bool IsModified() const;
    // Also asks the property template object, when the owner has one.
    bool IsValueInherited() const;

    bool NotifySetRequest();
    bool NotifySet();
    bool NotifyGet() const;

    // ---- limits (refused for four-double vectors, matrices and value
    // types 18 to 23)
    bool HasMinLimit() const;
    bool HasMaxLimit() const;
    double GetMinLimit() const;
    double GetMaxLimit() const;
    bool SetMinLimit(double minimum);
    bool SetMaxLimit(double maximum);
    // Both setters always run; true only when both succeed.
    bool SetLimits(double minimum, double maximum);
    bool AcceptsDoubleLimits() const;

    // ---- enum values
    int AddEnumValue(const char* text);
    void InsertEnumValue(int index, const char* text);
    int GetEnumCount() const;
    void SetEnumValue(int index, const char* text);
    void RemoveEnumValue(int index);
    const char* GetEnumValue(int index) const;

    // ---- hierarchy and search
    ZevProperty GetParent() const;
    ZevProperty GetChild() const;
    ZevProperty GetSibling() const;
    ZevProperty GetFirstDescendent() const;
    ZevProperty GetNextDescendent(const ZevProperty& previous) const;
    ZevProperty Find(const char* name, bool caseSensitive = true) const;
    ZevProperty FindOfType(const char* name, const ZevDataType& type, bool caseSensitive = true) const;
    // Parts separated by "|".
    ZevProperty FindHierarchical(const char* path, bool caseSensitive = true) const;

    // ---- connection cores: both owners may refuse the request
    bool ConnectSrc(const ZevProperty& source, int type = 0);
    bool DisconnectSrc(const ZevProperty& source);
    bool ConnectDst(const ZevProperty& destination, int type = 0);
    bool DisconnectDst(const ZevProperty& destination);

    // ---- objects (through their root properties)
    bool ConnectSrcObject(ZevObject* object, int type = 0);
    bool DisconnectSrcObject(ZevObject* object);
    bool ConnectDstObject(ZevObject* object, int type = 0);
    bool DisconnectDstObject(ZevObject* object);
    bool IsConnectedSrcObject(const ZevObject* object) const;
    bool IsConnectedDstObject(const ZevObject* object) const;

    int GetSrcObjectCount() const;
    int GetSrcObjectCount(const ZevCriteria& criteria) const;
    ZevObject* GetSrcObject(int index = 0) const;
    ZevObject* GetSrcObject(const ZevCriteria& criteria, int index = 0) const;
    ZevObject* FindSrcObject(const char* name, int startIndex = 0) const;
    ZevObject* FindSrcObject(const ZevCriteria& criteria, const char* name, int startIndex = 0) const;
    // True only when every link went; a refused one stays.
    bool DisconnectAllSrcObject();
    bool DisconnectAllSrcObject(const ZevCriteria& criteria);

    int GetDstObjectCount() const;
    int GetDstObjectCount(const ZevCriteria& criteria) const;
    ZevObject* GetDstObject(int index = 0) const;
    ZevObject* GetDstObject(const ZevCriteria& criteria, int index = 0) const;
    ZevObject* FindDstObject(const char* name, int startIndex = 0) const;
    ZevObject* FindDstObject(const ZevCriteria& criteria, const char* name, int startIndex = 0) const;
    bool DisconnectAllDstObject();
    bool DisconnectAllDstObject(const ZevCriteria& criteria);

    // ---- properties (links to non-root properties only)
    bool ConnectSrcProperty(const ZevProperty& property) { return ConnectSrc(property, 0); }
    bool ConnectDstProperty(const ZevProperty& property) { return ConnectDst(property, 0); }
    bool DisconnectSrcProperty(const ZevProperty& property) { return DisconnectSrc(property); }
    bool DisconnectDstProperty(const ZevProperty& property) { return DisconnectDst(property); }
    bool IsConnectedSrcProperty(const ZevProperty& property) const;
    bool IsConnectedDstProperty(const ZevProperty& property) const;
    int GetSrcPropertyCount() const;
    ZevProperty GetSrcProperty(int index = 0) const;
    ZevProperty FindSrcProperty(const char* name, int startIndex = 0) const;
    int GetDstPropertyCount() const;
    ZevProperty GetDstProperty(int index = 0) const;
    ZevProperty FindDstProperty(const char* name, int startIndex = 0) const;
    // Every link of the side, objects included.
    bool DisconnectAllSrcProperty();
    bool DisconnectAllDstProperty();

    // ---- every link of a side, unfiltered
    int GetSrcCount() const;
    ZevProperty GetSrc(int index) const;
    int GetDstCount() const;
    ZevProperty GetDst(int index) const;

    bool ClearConnectCache();

    // ---- animation: defined with the animation classes, which this
    // library does not know.
    ZevAnimEvaluator* GetAnimationEvaluator() const;
    ZevAnimCurveNode* GetCurveNode(bool create = false);
    ZevAnimCurveNode* GetCurveNode(ZevAnimStack* stack, bool create = false);
    ZevAnimCurveNode* GetCurveNode(ZevAnimLayer* layer, bool create = false);
    ZevAnimCurveNode* CreateCurveNode(ZevAnimLayer* layer);
    // The first curve-node source that is a member of the layer.
    ZevAnimCurveNode* FindCurveNodeInLayer(ZevAnimLayer* layer) const;
    ZevAnimCurve* GetCurve(ZevAnimLayer* layer, const char* nodeName, const char* channelName, bool create = false);
    bool IsAnimated(ZevAnimLayer* layer = nullptr) const;
    // In every layer of the stack where source has a curve node, this
    // property's curve node shares source's curves channel by channel.
    void CopyAnimationFrom(const ZevProperty& source, ZevAnimStack* stack);
    // The value at the time as the property's evaluator gives it (animated
    // where a curve applies); the stored value when there is no evaluator,
    // the type's zero when the value does not convert.
    template <typename T>
    T EvaluateValue(const ZevTime& time, bool forceEval = false) const
    {
        T value{};
        const int type = ZevValueTypeOf<T>::value;
        if (!EvaluateValue(time, &value, type, forceEval))
            Get(&value, type);
        return value;
    }
    // False, value untouched, without an evaluator or a convertible value.
    bool EvaluateValue(const ZevTime& time, void* value, int valueType, bool forceEval = false) const;

private:
    bool Notify(int type) const;
    bool DisconnectAllOf(bool sources, const ZevCriteria* criteria);
    int CountSide(bool sources, const ZevCriteria* criteria) const;
    ZevProperty GetSide(bool sources, const ZevCriteria* criteria, int index) const;
    ZevProperty FindOnSide(bool sources, const ZevCriteria* criteria, const char* name, int startIndex) const;

    ZevPropertyHandle mHandle;
};

// A property handle of a known value type, for the typed members of object
// classes.
template <typename T>
class ZevTypedProperty : public ZevProperty {
public:
    ZevTypedProperty() = default;
    ZevTypedProperty(const ZevProperty& property) : ZevProperty(property) {}

    ZevTypedProperty& operator=(const ZevProperty& property)
    {
        ZevProperty::operator=(property);
        return *this;
    }

    bool Set(const T& value) { return ZevProperty::Set<T>(value); }
    T Get() const { return ZevProperty::Get<T>(); }
};
