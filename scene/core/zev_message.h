#pragma once

// A message is a small object of keyed values with a class name, passed from
// a long operation to whatever reports it. Every value is kept as the Base64
// text of its bytes; the first value stored under a key stays.

#include "scene/core/zev_map.h"
#include "scene/core/zev_string.h"

class ZevMessage {
public:
    // Key of the class name; class names are ':'-separated paths
    // ("ZevLogMsg:Error").
    static constexpr const char* kClassKey = "ZevMessageClass";

    // Memory from ZevMalloc; release with Destroy.
    static ZevMessage* Create(const char* className);

    ZevMessage() = default;
    explicit ZevMessage(const char* className);
    virtual ~ZevMessage() = default;
    ZevMessage(const ZevMessage&) = delete;
    ZevMessage& operator=(const ZevMessage&) = delete;

    // Runs the destructor and frees a message made by Create.
    virtual void Destroy();
    virtual ZevString GetTypeName() const;

    // Stored with its terminating zero. False, changing nothing, for a null
    // key or text or a key already present.
    bool SetValue(const char* key, const char* text);
    bool SetValue(const char* key, const void* bytes, int size);

    // The stored text; false when the key is absent.
    bool GetValue(const char* key, ZevString& text) const;
    // Conversions of a stored text: a decimal integer, a decimal number, and
    // true exactly for "true". Independent of the process locale.
    bool GetValue(const char* key, int& value) const;
    bool GetValue(const char* key, double& value) const;
    bool GetValue(const char* key, bool& value) const;
    // The stored bytes in a new ZevMalloc block the caller frees.
    bool GetValue(const char* key, char*& bytes, int& size) const;
    bool HasValue(const char* key) const;

    // True when the class name equals name, or one of its non-empty
    // ':'-separated pieces does.
    bool IsA(const char* name) const;

    // The stored form of a value; false when it cannot be encoded.
    static bool EncodeValue(const char* text, ZevString& stored);
    static bool EncodeValue(int value, ZevString& stored);
    static bool EncodeValue(double value, ZevString& stored);
    static bool EncodeValue(char value, ZevString& stored);
    static bool EncodeValue(const void* bytes, int size, ZevString& stored);
    // Numbers and characters are read from the leading bytes; a block too
    // short for the type, or text that is not Base64, gives false.
    static bool DecodeValue(const ZevString& stored, ZevString& text);
    static bool DecodeValue(const ZevString& stored, int& value);
    static bool DecodeValue(const ZevString& stored, double& value);
    static bool DecodeValue(const ZevString& stored, char& value);
    static bool DecodeValue(const ZevString& stored, char*& bytes, int& size);

private:
    const ZevString* FindStored(const char* key) const;
    bool Store(const char* key, const ZevString& stored);

    ZevRedBlackTree<ZevString, ZevString> mValues;
};

// The process-wide labels printed for message classes ("ERROR" for
// "ZevLogMsg:Error"). Written only while a manager registers or removes its
// classes; not locked.
class ZevMessageLabels {
public:
    // Adds the pair or replaces the label of a known class name.
    static void SetLabel(const char* className, const char* label);
    static void RemoveLabel(const char* className);
    // The label of exactly the message's class, or "LOG". The text belongs
    // to the table.
    static const char* GetLabel(const ZevMessage& message);
    static const char* GetLabel(const char* className);

    // The ten labels of the log message classes, set and removed together.
    static void AddLogLabels();
    static void RemoveLogLabels();
};
