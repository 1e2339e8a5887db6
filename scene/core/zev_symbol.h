#pragma once

// Process-wide tables of names: the interned property names, and a
// numbering of (name, realm) pairs.

#include "scene/core/zev_string.h"

// Reference to an interned name, as a property definition holds it. The
// table owns the text; a reference is a plain pointer that copies freely.
class ZevNameSymbolRef {
public:
    ZevNameSymbolRef() = default;
    explicit ZevNameSymbolRef(const ZevString* entry) : mEntry(entry) {}

    bool IsNull() const { return mEntry == nullptr; }
    explicit operator bool() const { return mEntry != nullptr; }
    // "" for a null reference.
    const char* GetText() const { return mEntry ? mEntry->Buffer() : ""; }
    const ZevString* GetEntry() const { return mEntry; }
    void Release() { mEntry = nullptr; }

    bool operator==(const ZevNameSymbolRef& other) const { return mEntry == other.mEntry; }
    bool operator!=(const ZevNameSymbolRef& other) const { return mEntry != other.mEntry; }

private:
    const ZevString* mEntry = nullptr;
};

// Set up by the first manager and torn down by the last; used from one
// thread at a time.
class ZevNameSymbolTable {
public:
    // A second Create keeps the existing table.
    static void Create();
    // Empties and frees the table; references to it become dangling.
    static void Destroy();
    static bool Exists();

    // The entry of the name, inserted when missing; null while there is no
    // table or for a null name.
    static ZevNameSymbolRef Intern(const char* name);
    // A null name interns "".
    static ZevNameSymbolRef InternOrNull(const char* name);
    static int GetCount();
};

// Number of a (name, realm) pair: 1, 2, 3, ... in order of first request,
// fixed for the life of the process. Used from one thread at a time.
class ZevSymbolId {
public:
    ZevSymbolId(const char* name, const char* realm);

    int GetId() const { return mId; }
    bool operator==(const ZevSymbolId& other) const { return mId == other.mId; }
    bool operator!=(const ZevSymbolId& other) const { return mId != other.mId; }

private:
    int mId;
};
