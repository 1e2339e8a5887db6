/*
 * Holds one list of entries for readers and one for writers, where an entry's index is its format
 * id. Registration asks a plug-in's information callback for its extensions and makes an entry for
 * each, which the lookups then search by extension or description. Creation takes an id, works out
 * the format's index within its plug-in and calls the entry's callback. Entries are allocated with
 * the toolkit's allocator and owned by the registry, while their texts and callbacks must outlive
 * it.
 */
#include "scene/io/zev_io_plugin_registry.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_module.h"
#include "scene/core/zev_string.h"
#include "scene/io/zev_builtin_io_plugins.h"

#include <cstring>
#include <new>
#include <strings.h>

// Texts belong to the plug-in; the entry only points at them.
struct ZevIOPluginRegistry::Entry {
    const char* extension = nullptr;
    const char* description = nullptr;
    // Asked for only when a writer is registered; null in reader entries.
    const char* const* versions = nullptr;
    ZevReaderCreateCallback createReader = nullptr;
    ZevWriterCreateCallback createWriter = nullptr;
    ZevIOSettingsFillCallback fill = nullptr;
    // What to subtract from the entry's id to get the format's index within its plug-in. It can be
    // negative after a replacement.
    int firstId = -1;
    bool nativeZev = false;
    bool builtIn = false;
};

ZevIOPluginRegistry::ZevIOPluginRegistry() = default;

ZevIOPluginRegistry::~ZevIOPluginRegistry()
{
    FreeEntries(mReaders);
    FreeEntries(mWriters);
}

ZevIOPluginRegistry* ZevIOPluginRegistry::CreateForManager(ZevManager*)
{
    // The block comes from ZevMalloc, so the registry must be released through DestroyForManager
    // and not with delete.
    void* block = ZevMalloc(sizeof(ZevIOPluginRegistry));
    if (!block)
        return nullptr;
    auto* registry = new (block) ZevIOPluginRegistry();
    registry->RegisterBuiltInPlugins();
    return registry;
}

void ZevIOPluginRegistry::DestroyForManager(ZevIOPluginRegistry* registry)
{
    if (!registry)
        return;
    // The destructor runs first because it frees the entries of both lists; only then can the
    // block itself go back.
    registry->~ZevIOPluginRegistry();
    ZevFree(registry);
}

void ZevIOPluginRegistry::FreeEntries(ZevArray<Entry*>& entries)
{
    for (Entry* entry : entries) {
        entry->~Entry();
        ZevFree(entry);
    }
    entries.Clear();
}

// ---- registration

void ZevIOPluginRegistry::Register(ZevArray<Entry*>& entries, ZevReaderCreateCallback createReader,
                                   ZevWriterCreateCallback createWriter, ZevIOPluginInfoCallback info, int& firstId,
                                   int& count, ZevIOSettingsFillCallback fill, bool replace)
{
    // Set before any return, so a failed registration reports -1 and 0. When memory runs out
    // midway, the entries added so far stay and the count tells how many.
    firstId = -1;
    count = 0;
    if (!info)
        return;
    const auto* extensions = static_cast<const char* const*>(info(eZevIOInfoExtensions, 0));
    const auto* descriptions = static_cast<const char* const*>(info(eZevIOInfoDescriptions, 0));
    if (!extensions)
        return;
    // With four entries present and nothing replaced, three new formats get ids 4, 5 and 6 and all
    // store 4 here; creating id 6 then passes index 6 - 4 = 2 to the callback.
    const int entryFirstId = entries.GetCount();
    // Once false it stays false, so nothing behind the list's terminator is read. With four
    // extensions and two descriptions, the third format meets the null and the fourth does not
    // index the list at all.
    bool descriptionsLeft = descriptions != nullptr;
    for (int i = 0; extensions[i]; ++i) {
        const auto* native = static_cast<const bool*>(info(eZevIOInfoIsNativeZev, i));
        void* block = ZevMalloc(sizeof(Entry));
        if (!block)
            return;
        auto* entry = new (block) Entry();
        entry->extension = extensions[i];
        // A shorter description list leaves the later formats without one.
        descriptionsLeft = descriptionsLeft && descriptions[i];
        entry->description = descriptionsLeft ? descriptions[i] : nullptr;
        if (createWriter)
            entry->versions = static_cast<const char* const*>(info(eZevIOInfoVersions, i));
        entry->createReader = createReader;
        entry->createWriter = createWriter;
        entry->fill = fill;
        entry->firstId = entryFirstId;
        entry->nativeZev = native ? *native : false;
        // Taken from the registry's current state, so an outside plug-in that replaces a built-in
        // format clears the mark for that id.
        entry->builtIn = mRegisteringBuiltIns;

        // Without replace, a repeated extension is appended as a further entry. Lookups return the
        // first match, so the older entry still wins by extension and the new one is reached by
        // its id.
        int id = replace ? FindByExtension(entries, extensions[i]) : -1;
        // For example, the format with index 2 replacing id 5 stores 3, and 5 - 3 gives 2 again;
        // replacing id 0 it stores -2, and 0 + 2 gives 2 as well.
        if (id >= 0) {
            // The slot keeps its id; the create callback still gets this
            // format's index within its plug-in.
            entry->firstId = id - i;
            entries[id]->~Entry();
            ZevFree(entries[id]);
            entries[id] = entry;
        } else {
            id = entries.Add(entry);
            // The list did not take the entry, so it is freed here or nobody would.
            if (id < 0) {
                entry->~Entry();
                ZevFree(entry);
                return;
            }
        }
        // The id of the first format registered. With replace, the later ones need not have the
        // ids that follow it.
        if (firstId == -1)
            firstId = id;
        ++count;
    }
}

void ZevIOPluginRegistry::RegisterReader(ZevReaderCreateCallback create, ZevIOPluginInfoCallback info, int& firstId,
                                         int& count, ZevIOSettingsFillCallback fill, bool replace)
{
    // The null writer callback also keeps Register from asking for versions.
    Register(mReaders, create, nullptr, info, firstId, count, fill, replace);
}

void ZevIOPluginRegistry::RegisterWriter(ZevWriterCreateCallback create, ZevIOPluginInfoCallback info, int& firstId,
                                         int& count, ZevIOSettingsFillCallback fill, bool replace)
{
    Register(mWriters, nullptr, create, info, firstId, count, fill, replace);
}

// The library stays loaded for the life of the process: its callbacks and
// texts are what the entries point at.
void ZevIOPluginRegistry::RegisterReaderFromLibrary(const char* path, int& firstId, int& count, bool replace)
{
    // Reset here as well, because the returns below leave before Register can do it.
    firstId = -1;
    count = 0;
    ZevModule module = ZevLoadModule(path);
    if (!module)
        return;
    // The casts check nothing: the library's functions must have exactly these callback
    // signatures.
    auto create = reinterpret_cast<ZevReaderCreateCallback>(ZevGetModuleProc(module, "CreateReader"));
    auto info = reinterpret_cast<ZevIOPluginInfoCallback>(ZevGetModuleProc(module, "GetInfoReader"));
    if (!create || !info) {
        // Unloading is possible only on this path, as no entry points into the library yet.
        ZevFreeModule(module);
        return;
    }
    // A library has no entry point for options, so its entries get no fill callback and add
    // nothing to the IO settings.
    RegisterReader(create, info, firstId, count, nullptr, replace);
}

void ZevIOPluginRegistry::RegisterWriterFromLibrary(const char* path, int& firstId, int& count, bool replace)
{
    firstId = -1;
    count = 0;
    ZevModule module = ZevLoadModule(path);
    if (!module)
        return;
    auto create = reinterpret_cast<ZevWriterCreateCallback>(ZevGetModuleProc(module, "CreateWriter"));
    auto info = reinterpret_cast<ZevIOPluginInfoCallback>(ZevGetModuleProc(module, "GetInfoWriter"));
    if (!create || !info) {
        ZevFreeModule(module);
        return;
    }
    RegisterWriter(create, info, firstId, count, nullptr, replace);
}

void ZevIOPluginRegistry::RegisterBuiltInPlugins()
{
    mNativeReaderId = -1;
    mNativeWriterId = -1;
    // Register copies this flag into each entry, so it must be set before the call below and
    // cleared after it, or later plug-ins would count as built-in.
    mRegisteringBuiltIns = true;
    // New entries go to the end, so the count before is the id of the first one added: 0 in an
    // empty registry. If the count does not grow, the native id stays -1.
    const int readersBefore = mReaders.GetCount();
    const int writersBefore = mWriters.GetCount();
    ZevRegisterBuiltInIOPlugins(*this);
    // The ZEV reader and the ZEV 7 writer come first.
    if (mReaders.GetCount() > readersBefore)
        mNativeReaderId = readersBefore;
    if (mWriters.GetCount() > writersBefore)
        mNativeWriterId = writersBefore;
    mRegisteringBuiltIns = false;
}

// ---- creation

ZevFileReader* ZevIOPluginRegistry::CreateReader(ZevManager& manager, ZevImporter& importer, int id) const
{
    const Entry* entry = EntryAt(mReaders, id);
    if (!entry || !entry->createReader)
        return nullptr;
    return entry->createReader(manager, importer, id - entry->firstId, id);
}

ZevFileWriter* ZevIOPluginRegistry::CreateWriter(ZevManager& manager, ZevExporter& exporter, int id) const
{
    const Entry* entry = EntryAt(mWriters, id);
    if (!entry || !entry->createWriter)
        return nullptr;
    return entry->createWriter(manager, exporter, id - entry->firstId, id);
}

// ---- lookups

const ZevIOPluginRegistry::Entry* ZevIOPluginRegistry::EntryAt(const ZevArray<Entry*>& entries, int id)
{
    // Negative ids give null, so the -1 of a failed lookup can be passed on to the creation and
    // query methods.
    return id >= 0 && id < entries.GetCount() ? entries[id] : nullptr;
}

int ZevIOPluginRegistry::FindByExtension(const ZevArray<Entry*>& entries, const char* extension)
{
    if (!extension)
        return -1;
    for (int id = 0; id < entries.GetCount(); ++id) {
        if (entries[id]->extension && strcasecmp(entries[id]->extension, extension) == 0)
            return id;
    }
    return -1;
}

int ZevIOPluginRegistry::FindByDescription(const ZevArray<Entry*>& entries, const char* description)
{
    if (!description)
        return -1;
    for (int id = 0; id < entries.GetCount(); ++id) {
        // Descriptions can be null where a plug-in listed fewer of them than extensions, hence the
        // test before comparing.
        if (entries[id]->description && strcasecmp(entries[id]->description, description) == 0)
            return id;
    }
    return -1;
}

bool ZevIOPluginRegistry::DetectFileFormat(const ZevArray<Entry*>& entries, const char* fileName, int& id)
{
    if (!fileName)
        return false;
    // Only the last dot counts: "take.01.BVH" is looked up as "bvh".
    const char* dot = std::strrchr(fileName, '.');
    if (!dot)
        return false;
    const ZevString extension = ZevString(dot + 1).ToLower();
    // With a dot but no match, the caller's id is overwritten with -1, unlike the early returns
    // above, so check the result before using the id.
    id = FindByExtension(entries, extension.Buffer());
    return id != -1;
}

int ZevIOPluginRegistry::FindReaderIdByExtension(const char* extension) const
{
    return FindByExtension(mReaders, extension);
}

int ZevIOPluginRegistry::FindWriterIdByExtension(const char* extension) const
{
    return FindByExtension(mWriters, extension);
}

int ZevIOPluginRegistry::FindReaderIdByDescription(const char* description) const
{
    return FindByDescription(mReaders, description);
}

int ZevIOPluginRegistry::FindWriterIdByDescription(const char* description) const
{
    return FindByDescription(mWriters, description);
}

bool ZevIOPluginRegistry::DetectReaderFileFormat(const char* fileName, int& id) const
{
    return DetectFileFormat(mReaders, fileName, id);
}

bool ZevIOPluginRegistry::DetectWriterFileFormat(const char* fileName, int& id) const
{
    return DetectFileFormat(mWriters, fileName, id);
}

// Reads the flag the plug-in gave for this format, so several ids can answer true, while
// GetNativeReaderFormat names a single one.
bool ZevIOPluginRegistry::IsNativeZevReader(int id) const
{
    const Entry* entry = EntryAt(mReaders, id);
    return entry && entry->nativeZev;
}

bool ZevIOPluginRegistry::IsNativeZevWriter(int id) const
{
    const Entry* entry = EntryAt(mWriters, id);
    return entry && entry->nativeZev;
}

bool ZevIOPluginRegistry::IsBuiltInReader(int id) const
{
    const Entry* entry = EntryAt(mReaders, id);
    return entry && entry->builtIn;
}

bool ZevIOPluginRegistry::IsBuiltInWriter(int id) const
{
    const Entry* entry = EntryAt(mWriters, id);
    return entry && entry->builtIn;
}

// Null can also mean a valid id whose plug-in gave no description. The text is the plug-in's own
// and must not be freed.
const char* ZevIOPluginRegistry::GetReaderFormatDescription(int id) const
{
    const Entry* entry = EntryAt(mReaders, id);
    return entry ? entry->description : nullptr;
}

const char* ZevIOPluginRegistry::GetWriterFormatDescription(int id) const
{
    const Entry* entry = EntryAt(mWriters, id);
    return entry ? entry->description : nullptr;
}

const char* ZevIOPluginRegistry::GetReaderFormatExtension(int id) const
{
    const Entry* entry = EntryAt(mReaders, id);
    return entry ? entry->extension : nullptr;
}

const char* ZevIOPluginRegistry::GetWriterFormatExtension(int id) const
{
    const Entry* entry = EntryAt(mWriters, id);
    return entry ? entry->extension : nullptr;
}

// The plug-in's own list, handed out uncopied; null also when the plug-in answered the versions
// query with null.
const char* const* ZevIOPluginRegistry::GetWriterVersions(int id) const
{
    const Entry* entry = EntryAt(mWriters, id);
    return entry ? entry->versions : nullptr;
}

// ---- options

void ZevIOPluginRegistry::FillIOSettingsForReaders(ZevIOSettings& settings) const
{
    for (const Entry* entry : mReaders) {
        // The callback is stored in each entry of its plug-in, so one registered with three
        // extensions runs three times on the same settings and has to cope with finding its
        // options already there.
        if (entry->fill)
            entry->fill(settings);
    }
}

void ZevIOPluginRegistry::FillIOSettingsForWriters(ZevIOSettings& settings) const
{
    for (const Entry* entry : mWriters) {
        // Null for writers loaded from a library, which are passed over.
        if (entry->fill)
            entry->fill(settings);
    }
}
