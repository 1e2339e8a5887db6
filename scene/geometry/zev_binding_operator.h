#pragma once

// A binding operator computes a shader parameter from scene values: it
// names an operator function and binds the function's named inputs (the
// destinations of its entries) to properties, constants or other
// operators of the same implementation.

#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"
#include "scene/geometry/zev_binding_table.h"

class ZevBindingOperator : public ZevRegisteredClass<ZevBindingOperator, ZevBindingTableBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    class Function {
    public:
        virtual ~Function() = default;
        // Out value: a new buffer of the out type; the caller frees it with
        // FreeEvaluationResult.
        virtual bool Evaluate(const ZevBindingOperator* op, const ZevObject* object, int* outType,
                              void** outValue) const = 0;
        // From a desired output back to the inputs; with set, written into
        // the properties bound to them. False for a function without one.
        virtual bool ReverseEvaluate(const ZevBindingOperator* op, const ZevObject* target, const void* in,
                                     void** outValue, int* outType, bool setObj, int index) const = 0;
    };

    class FunctionCreator {
    public:
        virtual ~FunctionCreator() = default;
        virtual const char* GetFunctionName() const = 0;
        virtual Function* CreateFunction() const = 0;
    };

    // Process-wide: the functions by name. A second insertion of a name
    // keeps the first creator.
    class FunctionRegistry {
    public:
        static void RegisterFunctionCreator(FunctionCreator& creator);
        static void UnregisterFunctionCreator(FunctionCreator& creator);
        static const FunctionCreator* FindCreator(const char* name);
    };

    ~ZevBindingOperator() override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;

    // False for null arguments, an unregistered function or a failed
    // function. The function is made on first use and kept.
    bool Evaluate(const ZevObject* object, int* outType, void** outValue) const;
    bool ReverseEvaluate(const ZevObject* target, const void* in, void** outValue, int* outType, bool setObj,
                         int index) const;

    // Reads the input bound under that name.
    bool EvaluateEntry(const ZevObject* object, const char* entryName, int* outType, void** outValue) const;
    // Only inputs bound to a property can be written back.
    bool GetEntryProperty(const ZevObject* object, const char* entryName, ZevProperty& outProperty) const;

    static void FreeEvaluationResult(int type, void* value);

    static void RegisterFunctions();
    static void UnregisterFunctions();

    ZevTypedProperty<ZevString> FunctionName;
    ZevTypedProperty<ZevString> TargetName;

private:
    void InstanciateFunction() const;
    // Typed value of a property that is not a reference; false otherwise.
    static bool ReadProperty(const ZevProperty& property, int* outType, void** outValue);
    ZevObject* OwningImplementation() const;

    mutable Function* mFunction = nullptr;
};

// The conversions the functions read their inputs with. Each refuses
// (false, output untouched) a type it does not take.
bool ZevTypeCopyToInt(int& out, int type, const void* value);
bool ZevTypeCopyToFloat(float& out, int type, const void* value);
bool ZevTypeCopyToDouble3(ZevDouble3& out, int type, const void* value);
bool ZevTypeCopyToDistance(ZevDistance& out, int type, const void* value);
bool ZevTypeCopyToBool(bool& out, int type, const void* value);
bool ZevTypeCopyToString(ZevString& out, int type, const void* value);
