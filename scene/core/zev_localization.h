#pragma once

// A named, thread-safe set of translation tables, one per language, read
// from files "<name>-<language>.<extension>" in one folder. The folder is
// listed on the first query; each language's table loads on first use; one
// table is current ("en" after the first scan when it exists).

#include "scene/core/zev_map.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_sync.h"

#include <atomic>

class ZevTranslationTable;

class ZevLocalization {
public:
    // Memory from ZevMalloc; release with Destroy.
    static ZevLocalization* Create();
    void Destroy();

    ZevLocalization();
    ~ZevLocalization();
    ZevLocalization(const ZevLocalization&) = delete;
    ZevLocalization& operator=(const ZevLocalization&) = delete;

    // Null or empty arguments are ignored; a scan already made stays.
    void SetFolder(const char* folder);
    void SetName(const char* name);
    ZevString GetFolder();
    ZevString GetName();
    // The language's file in the folder (the bare file name when the
    // folder is empty).
    ZevString GetFilePath(const char* language);

    int GetLanguageCount();
    // Codes in case-insensitive order; "" outside 0 .. count - 1.
    ZevString GetLanguage(int index);

    // The language's table, loaded on first use; null when it cannot be
    // loaded or when the code is empty or holds a separator. Tables live
    // until Reset or Destroy.
    ZevTranslationTable* GetTable(const char* language);
    ZevTranslationTable* GetCurrentTable();
    bool SetCurrentLanguage(const char* language);
    // Drops every table and the scan; the next query lists the folder again.
    void Reset();

private:
    struct NoCaseLess {
        bool operator()(const ZevString& a, const ZevString& b) const { return a.CompareNoCase(b.Buffer()) < 0; }
    };
    struct Language {
        // Null until loaded.
        ZevTranslationTable* table;
        // The name as listed: the name prefix matches without case, and
        // the file system may care.
        ZevString fileName;
    };
    using LanguageMap = ZevRedBlackTree<ZevString, Language, NoCaseLess>;

    void Scan();
    ZevString PathOf(const ZevString& code, const Language& language);
    void ListFolder();
    void DestroyTables();

    ZevMutex mMutex;
    ZevString mFolder;
    ZevString mName;
    ZevString mExtension;
    std::atomic<bool> mScanned{false};
    LanguageMap mLanguages;
    ZevTranslationTable* mCurrent = nullptr;
};
