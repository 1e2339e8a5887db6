#pragma once

// Views read and write one side of a binding-table entry as a value of one
// entry type, and check that the side carries that type. A view never owns
// its entry and must not outlive it.

#include "scene/core/zev_string.h"

class ZevBindingTableEntry;

class ZevEntryView {
public:
    static const char* const sEntryType; // "ZevUnknownEntry"

    // With create, the viewed side is typed "ZevUnknownEntry".
    ZevEntryView(ZevBindingTableEntry* entry, bool asSource, bool create = false);
    virtual ~ZevEntryView() = default;

    // The viewed side carries EntryType(); never without an entry.
    virtual bool IsValid() const;
    // Types the viewed side as EntryType(); false without an entry.
    virtual bool Create();
    virtual const char* EntryType() const { return sEntryType; }

protected:
    // Subclass constructors: retype the side when asked and not valid.
    void CreateIfAsked(bool create);
    const char* Text() const;
    void SetText(const char* text);
    // The typed views: "" and no write unless the side carries their type.
    const char* ValidText() const;
    void SetValidText(const char* text);

    bool mAsSource;
    ZevBindingTableEntry* mEntry;
};

// Getters give "" for an invalid view; setters ignore it.
class ZevPropertyEntryView : public ZevEntryView {
public:
    static const char* const sEntryType;
    ZevPropertyEntryView(ZevBindingTableEntry* entry, bool asSource, bool create = false);
    const char* EntryType() const override { return sEntryType; }
    const char* GetProperty() const;
    void SetProperty(const char* name);
};

class ZevConstantEntryView : public ZevEntryView {
public:
    static const char* const sEntryType;
    ZevConstantEntryView(ZevBindingTableEntry* entry, bool asSource, bool create = false);
    const char* EntryType() const override { return sEntryType; }
    const char* GetConstantName() const;
    void SetConstantName(const char* name);
};

class ZevOperatorEntryView : public ZevEntryView {
public:
    static const char* const sEntryType;
    ZevOperatorEntryView(ZevBindingTableEntry* entry, bool asSource, bool create = false);
    const char* EntryType() const override { return sEntryType; }
    const char* GetOperatorName() const;
    void SetOperatorName(const char* name);
};

class ZevBindingsEntryView : public ZevEntryView {
public:
    static const char* const sEntryType;
    ZevBindingsEntryView(ZevBindingTableEntry* entry, bool asSource, bool create = false);
    const char* EntryType() const override { return sEntryType; }
    const char* GetBindingTableName() const;
    void SetBindingTableName(const char* name);
};

// A shader semantic with an optional decimal index (TEXCOORD1). Reads and
// writes whatever the side's type; an entry-less view reads "".
class ZevSemanticEntryView : public ZevEntryView {
public:
    static const char* const sEntryType;
    ZevSemanticEntryView(ZevBindingTableEntry* entry, bool asSource, bool create = false);
    const char* EntryType() const override { return sEntryType; }
    void SetSemantic(const char* semantic);
    // Without the index, trailing digits go unless nothing else would stay
    // but the first character (T5, 42 and "" come back whole).
    ZevString GetSemantic(bool appendIndex = true) const;
    int GetIndex() const;
};
