#pragma once

// Translations of one language, keyed by message id (or by source text for
// entries without id), read from and written to XLIFF 1.2 files. Every text
// is kept once in a pool; entries point into it, so handed-out texts live as
// long as the table.

#include "scene/core/zev_map.h"
#include "scene/core/zev_string.h"

#include <cstring>

class ZevTranslationTable {
public:
    // Memory from ZevMalloc; release with Destroy.
    static ZevTranslationTable* Create(const char* language);
    // Null when the file cannot be loaded.
    static ZevTranslationTable* CreateFromFile(const char* language, const char* path);
    void Destroy();

    explicit ZevTranslationTable(const char* language);
    ~ZevTranslationTable() = default;
    ZevTranslationTable(const ZevTranslationTable&) = delete;
    ZevTranslationTable& operator=(const ZevTranslationTable&) = delete;

    const char* GetLanguage() const { return mLanguage.Buffer(); }

    // The entry's target when the id is a key; else the default when not
    // null, else the very id pointer passed.
    const char* Translate(const char* id, const char* defaultText) const;
    bool Has(const char* id) const;

    // The key is the id, or the source when the id is empty; an entry with
    // that key is replaced. False for a null target; true, adding nothing,
    // when id and source are both empty.
    bool AddEntry(const char* id, const char* source, const char* target);
    int GetEntryCount() const { return mEntries.GetCount(); }
    // In key order; each output filled when not null; false outside the range.
    bool GetEntry(int index, ZevString* key, ZevString* source, ZevString* target) const;

    // Adds the units of every accepted "file" element. False when the file is
    // missing or not well-formed XML. External entities, DTDs and network
    // access are never used.
    bool LoadXliff(const char* path);
    // False for a null or empty path or when the document cannot be written.
    bool SaveXliff(const char* path) const;

private:
    struct Entry {
        const char* source;
        const char* target;
    };

    struct TextLess {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    // The pool's copy of the text; "" for null.
    const char* Intern(const char* text);
    const Entry* FindEntry(const char* key) const;

    ZevString mLanguage;
    ZevRedBlackTree<const char*, Entry, TextLess> mEntries;
    ZevRedBlackTree<ZevString, char> mPool;
};
