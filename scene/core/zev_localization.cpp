/*
 * Finds the translation files of one name in a folder and loads a language's table when it is
 * first asked for. Language and table queries go through Scan, which lists the folder once, fills
 * the map with codes and file names, and tries to make "en" current. One mutex guards this state;
 * methods call each other while holding it, so it must let the same thread lock it again. Reset
 * empties the map and permits a new scan.
 */
#include "scene/core/zev_localization.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_folder_iterator.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_translation_table.h"

#include <cstring>
#include <new>

namespace {

// A language code becomes part of a file name, so it may not lead elsewhere.
bool IsUsableLanguage(const char* language)
{
    return language && *language && !std::strpbrk(language, "/\\");
}


// The process locale never changes how names compare.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        if (ZevAsciiLower(*text) != ZevAsciiLower(*prefix))
            return false;
    }
    return true;
}

}  // namespace

ZevLocalization* ZevLocalization::Create() { return new (ZevMalloc(sizeof(ZevLocalization))) ZevLocalization; }

void ZevLocalization::Destroy()
{
    // The memory came from ZevMalloc, so the destructor is run by hand; only objects from Create
    // may end here.
    this->~ZevLocalization();
    ZevFree(this);
}

ZevLocalization::ZevLocalization() : mExtension("xlf") {}

ZevLocalization::~ZevLocalization() { DestroyTables(); }

void ZevLocalization::SetFolder(const char* folder)
{
    if (!folder || !*folder)
        return;
    ZevMutexGuard guard(mMutex);
    mFolder = folder;
}

void ZevLocalization::SetName(const char* name)
{
    if (!name || !*name)
        return;
    ZevMutexGuard guard(mMutex);
    mName = name;
}

ZevString ZevLocalization::GetFolder()
{
    ZevMutexGuard guard(mMutex);
    return mFolder;
}

ZevString ZevLocalization::GetName()
{
    ZevMutexGuard guard(mMutex);
    return mName;
}

ZevString ZevLocalization::GetFilePath(const char* language)
{
    ZevMutexGuard guard(mMutex);
    ZevString fileName = mName;
    fileName += "-";
    fileName += language;
    fileName += ".";
    fileName += mExtension;
    return ZevPathUtils::Join(mFolder, fileName, true);
}

int ZevLocalization::GetLanguageCount()
{
    Scan();
    ZevMutexGuard guard(mMutex);
    return mLanguages.GetCount();
}

ZevString ZevLocalization::GetLanguage(int index)
{
    Scan();
    ZevMutexGuard guard(mMutex);
    if (index < 0 || index >= mLanguages.GetCount())
        return ZevString();
    auto node = mLanguages.First();
    for (int i = 0; i < index; ++i)
        node = LanguageMap::Next(node);
    return node->key;
}

ZevTranslationTable* ZevLocalization::GetTable(const char* language)
{
    if (!IsUsableLanguage(language))
        return nullptr;
    Scan();
    ZevMutexGuard guard(mMutex);
    const ZevString code(language);
    // The map compares codes without case, so "EN" finds the entry for "en".
    if (auto node = mLanguages.Find(code)) {
        // A failed load stays null so that the next request tries again.
        if (!node->value.table)
            node->value.table = ZevTranslationTable::CreateFromFile(node->key, PathOf(node->key, node->value));
        return node->value.table;
    }
    // A language the scan did not list is tried under its standard file name. Only a success is
    // stored, so a failure is tried again at the next request.
    ZevTranslationTable* table = ZevTranslationTable::CreateFromFile(language, GetFilePath(language));
    if (table)
        mLanguages.Insert(code, Language{table, ZevString()});
    return table;
}

ZevTranslationTable* ZevLocalization::GetCurrentTable()
{
    Scan();
    ZevMutexGuard guard(mMutex);
    return mCurrent;
}

bool ZevLocalization::SetCurrentLanguage(const char* language)
{
    Scan();
    ZevMutexGuard guard(mMutex);
    if (mCurrent && language && ZevString(mCurrent->GetLanguage()).CompareNoCase(language) == 0)
        return true;
    ZevTranslationTable* table = GetTable(language);
    // The current table stays as it was on failure, which includes a null language.
    if (!table)
        return false;
    mCurrent = table;
    return true;
}

ZevString ZevLocalization::PathOf(const ZevString& code, const Language& language)
{
    // Entries added by GetTable have no listed name. A listed file is opened as found: with the
    // name "App", "app-de.xlf" is not respelled as "App-de.xlf".
    if (language.fileName.IsEmpty())
        return GetFilePath(code);
    return ZevPathUtils::Join(mFolder, language.fileName, true);
}

void ZevLocalization::Reset()
{
    ZevMutexGuard guard(mMutex);
    DestroyTables();
    mScanned = false;
}

void ZevLocalization::Scan()
{
    if (mScanned)
        return;
    ZevMutexGuard guard(mMutex);
    // Another thread may have finished the scan while this one waited for the lock.
    if (mScanned)
        return;
    if (mLanguages.GetCount() <= 1 && !mName.IsEmpty())
        ListFolder();
    // Set before GetTable, which calls Scan again and would otherwise recurse without end. Threads
    // that now see true still wait at the mutex until the current table is chosen.
    mScanned = true;
    // The lock is re-entered here: GetTable takes it again.
    if (!mCurrent)
        mCurrent = GetTable("en");
}

void ZevLocalization::ListFolder()
{
    const size_t nameLength = mName.GetLength();
    const size_t extensionLength = mExtension.GetLength();
    ZevFolderIterator listing;
    bool more = listing.Open(mFolder.IsEmpty() ? "./" : mFolder.Buffer());
    for (; more; more = listing.Next()) {
        const char* entry = listing.GetEntryName();
        const size_t entryLength = std::strlen(entry);
        if (!StartsWithNoCase(entry, mName) || ZevPathUtils::GetExtension(entry) != mExtension)
            continue;
        // The character after the name is skipped, whatever it is.
        if (entryLength < nameLength + extensionLength + 3)
            continue;
        // The length check leaves at least one character for the code and keeps this subtraction
        // from wrapping. With "App" and "xlf", "App-de.xlf" has 10 characters, so the code takes
        // 10 - 3 - 3 - 2 = 2, "de"; "App-.xlf" has 8, below the minimum of 9.
        const ZevString code(entry + nameLength + 1, entryLength - nameLength - extensionLength - 2);
        mLanguages.Insert(code, Language{nullptr, ZevString(entry)});
    }
}

void ZevLocalization::DestroyTables()
{
    // Reset holds the mutex here; the destructor does not, so no other thread may still use the
    // object then.
    for (auto node = mLanguages.First(); node; node = LanguageMap::Next(node)) {
        if (node->value.table)
            node->value.table->Destroy();
    }
    mLanguages.Clear();
    mCurrent = nullptr;
}
