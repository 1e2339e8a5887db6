#pragma once

// Every file format the toolkit reads or writes, one entry per format: a
// plug-in with three formats has three entries with consecutive ids. Entries
// come from callbacks or from plug-in libraries; the registry finds them by
// extension or description, creates readers and writers by id and has each
// plug-in declare its options into new IO settings.

#include "scene/core/zev_array.h"

class ZevExporter;
class ZevImporter;
class ZevIOSettings;
class ZevManager;
class ZevFileReader;
class ZevFileWriter;

// Queries of a plug-in's information callback.
enum ZevIOPluginInfoQuery {
    eZevIOInfoExtensions = 0,
    eZevIOInfoDescriptions = 1,
    eZevIOInfoVersions = 2,
    eZevIOInfoCompatibility = 3,
    eZevIOInfoVersionLabels = 4,
    eZevIOInfoIsNativeZev = 0xFBFB,
};

// Answers a query for one format: a null-terminated list of texts, a
// pointer to a bool for the native query, or null.
using ZevIOPluginInfoCallback = void* (*)(int query, int formatIndex);
using ZevReaderCreateCallback = ZevFileReader* (*)(ZevManager& manager, ZevImporter& importer, int subFormat, int id);
using ZevWriterCreateCallback = ZevFileWriter* (*)(ZevManager& manager, ZevExporter& exporter, int subFormat, int id);
using ZevIOSettingsFillCallback = void (*)(ZevIOSettings& settings);

class ZevIOPluginRegistry {
public:
    // Native ids -1, nothing registered.
    ZevIOPluginRegistry();
    virtual ~ZevIOPluginRegistry();
    ZevIOPluginRegistry(const ZevIOPluginRegistry&) = delete;
    ZevIOPluginRegistry& operator=(const ZevIOPluginRegistry&) = delete;

    // The manager's registry, installed into the core as its creation hook.
    static ZevIOPluginRegistry* CreateForManager(ZevManager* manager);
    static void DestroyForManager(ZevIOPluginRegistry* registry);

    // One entry per extension the callback lists. With replace, an entry of
    // the same extension (ignoring case) is freed and its slot reused.
    void RegisterReader(ZevReaderCreateCallback create, ZevIOPluginInfoCallback info, int& firstId, int& count,
                        ZevIOSettingsFillCallback fill = nullptr, bool replace = false);
    void RegisterWriter(ZevWriterCreateCallback create, ZevIOPluginInfoCallback info, int& firstId, int& count,
                        ZevIOSettingsFillCallback fill = nullptr, bool replace = false);
    // The toolkit's own formats (15 readers, 17 writers), flagged built-in;
    // the first ZEV reader and writer become the native ids. The manager's
    // registry does this when it is made.
    void RegisterBuiltInPlugins();
    // Loads the library by its path and registers its "CreateReader" and
    // "GetInfoReader" (or "CreateWriter" and "GetInfoWriter") entry points.
    // Nothing is registered when the library or an entry point is missing.
    void RegisterReaderFromLibrary(const char* path, int& firstId, int& count, bool replace = false);
    void RegisterWriterFromLibrary(const char* path, int& firstId, int& count, bool replace = false);

    // Null for an id without entry or an entry without create callback.
    ZevFileReader* CreateReader(ZevManager& manager, ZevImporter& importer, int id) const;
    ZevFileWriter* CreateWriter(ZevManager& manager, ZevExporter& exporter, int id) const;

    // First entry equal ignoring case; -1 when none.
    int FindReaderIdByExtension(const char* extension) const;
    int FindWriterIdByExtension(const char* extension) const;
    int FindReaderIdByDescription(const char* description) const;
    int FindWriterIdByDescription(const char* description) const;
    // The text after the last '.' of the whole name, looked up by
    // extension. False without a dot (id untouched) or without a match.
    bool DetectReaderFileFormat(const char* fileName, int& id) const;
    bool DetectWriterFileFormat(const char* fileName, int& id) const;

    // False outside the range.
    bool IsNativeZevReader(int id) const;
    bool IsNativeZevWriter(int id) const;
    bool IsBuiltInReader(int id) const;
    bool IsBuiltInWriter(int id) const;

    int GetReaderFormatCount() const { return mReaders.GetCount(); }
    int GetWriterFormatCount() const { return mWriters.GetCount(); }
    // Null outside the range.
    const char* GetReaderFormatDescription(int id) const;
    const char* GetWriterFormatDescription(int id) const;
    const char* GetReaderFormatExtension(int id) const;
    const char* GetWriterFormatExtension(int id) const;
    const char* const* GetWriterVersions(int id) const;
    int GetNativeReaderFormat() const { return mNativeReaderId; }
    int GetNativeWriterFormat() const { return mNativeWriterId; }

    // Each entry's option callback, in id order.
    void FillIOSettingsForReaders(ZevIOSettings& settings) const;
    void FillIOSettingsForWriters(ZevIOSettings& settings) const;

private:
    struct Entry;
    void Register(ZevArray<Entry*>& entries, ZevReaderCreateCallback createReader,
                  ZevWriterCreateCallback createWriter, ZevIOPluginInfoCallback info, int& firstId, int& count,
                  ZevIOSettingsFillCallback fill, bool replace);
    static int FindByExtension(const ZevArray<Entry*>& entries, const char* extension);
    static int FindByDescription(const ZevArray<Entry*>& entries, const char* description);
    static bool DetectFileFormat(const ZevArray<Entry*>& entries, const char* fileName, int& id);
    static const Entry* EntryAt(const ZevArray<Entry*>& entries, int id);
    static void FreeEntries(ZevArray<Entry*>& entries);

    ZevArray<Entry*> mReaders;
    ZevArray<Entry*> mWriters;
    int mNativeReaderId = -1;
    int mNativeWriterId = -1;
    bool mRegisteringBuiltIns = false;
};
