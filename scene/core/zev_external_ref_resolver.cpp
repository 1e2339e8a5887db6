/*
 * Turns the URLs held by object properties into paths that exist on disk, and keeps the list of
 * named search folders used on the way. A property's text is split at "|" and the chosen piece
 * goes to GetResolvedUrl, which derives the document's folders afresh on each call and falls back
 * on ResolveUrl for the search folders. FindFirstMatchingFile walks the same two groups of folders
 * but lists their entries instead of testing one path. The document information lookup is shared
 * by all resolvers, while the search folders belong to one resolver, which allocates and frees
 * them.
 */
#include "scene/core/zev_external_ref_resolver.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_folder_iterator.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_property.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace {

// Until this is set, InfoText answers "" for every document, so lookups use the search folders
// alone.
ZevDocumentInfoLookup gDocumentInfoLookup = nullptr;

// The document folders in the order every lookup tries them.
constexpr int kDocumentFolderCount = 5;

// The index-th non-empty piece between "|"; false when there is none.
bool UrlToken(const char* urls, int index, ZevString& token)
{
    // On a false return token keeps its earlier content, so callers must test the result. In
    // "a||b" index 1 gives "b", because the empty piece does not advance found.
    if (!urls || index < 0)
        return false;
    int found = 0;
    const char* start = urls;
    while (true) {
        const char* end = std::strchr(start, '|');
        const size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        if (length > 0) {
            if (found == index) {
                token.Assign(start, length);
                return true;
            }
            ++found;
        }
        // No further separator means the piece just passed was the last one.
        if (!end)
            return false;
        start = end + 1;
    }
}

// Each step scans again from the start, and the first index without a piece is the count: "a||b"
// gives 2, null gives 0.
int UrlTokenCount(const char* urls)
{
    int count = 0;
    ZevString token;
    while (UrlToken(urls, count, token))
        ++count;
    return count;
}

// A relative path that, joined to a folder, stays below it.
bool StaysInside(const char* relative)
{
    // Only the front of the path is tested, so this relies on Normalize to bring any climbing ".."
    // there. A name such as "..foo" passes, since its third character is neither the end nor "/".
    const ZevString normalized = ZevPathUtils::Normalize(relative);
    const char* text = normalized.Buffer();
    return !(text[0] == '.' && text[1] == '.' && (text[2] == '\0' || text[2] == '/'));
}

ZevString InfoText(const ZevObject* document, const char* propertyName)
{
    // A null document, no installed lookup, no information object and no such property all end in
    // the same "".
    const ZevObject* info = document && gDocumentInfoLookup ? gDocumentInfoLookup(document) : nullptr;
    if (!info)
        return ZevString();
    const ZevProperty property = info->FindProperty(propertyName, true);
    return property.IsValid() ? property.Get<ZevString>() : ZevString();
}

// The folder, or the ".fbm" media folder, of a document file URL.
ZevString FolderOfFile(const ZevString& url, bool media)
{
    // An unknown file must stay "", which is how DocumentFolders recognises a folder to leave out.
    if (url.IsEmpty())
        return ZevString();
    if (media)
        return ZevWithTrailingSlash(ZevPathUtils::Normalize(ZevPathUtils::ChangeExtension(url.Buffer(), ".fbm")));
    // A bare file name has no folder of its own to search.
    return ZevWithTrailingSlash(ZevPathUtils::Normalize(ZevPathUtils::GetFolderName(url.Buffer())));
}

// The document's folders in lookup order, empty ones left out.
int DocumentFolders(const ZevObject* document, ZevString (&folders)[kDocumentFolderCount])
{
    // The order is the priority: the first folder holding the file wins. The number of entries
    // must agree with kDocumentFolderCount.
    const ZevString all[kDocumentFolderCount] = {
        ZevExternalRefResolver::GetEmbeddedMediaFolder(document),
        ZevExternalRefResolver::GetDocumentFolder(document, false),
        ZevExternalRefResolver::GetDocumentFolder(document, true),
        ZevExternalRefResolver::GetSourceDocumentFolder(document, false),
        ZevExternalRefResolver::GetSourceDocumentFolder(document, true),
    };
    // Folders are packed to the front, so callers may read only the first count entries. A
    // document with nothing but "DocumentUrl" gives 2, its folder and its media folder.
    int count = 0;
    for (const ZevString& folder : all)
        if (!folder.IsEmpty())
            folders[count++] = folder;
    return count;
}

bool HasExtension(const char* name, const char* extension)
{
    // Only the part after the last dot counts, so "a.tar.gz" has "gz". A name without a dot
    // matches only an empty extension.
    const char* dot = std::strrchr(name, '.');
    return strcasecmp(dot ? dot + 1 : "", extension) == 0;
}

} // namespace

// The array holds plain pointers, so the entries must be destroyed here.
ZevExternalRefResolver::~ZevExternalRefResolver() { RemoveAllSearchFolders(); }

// Takes effect for all resolvers at the next lookup, because no document folder is cached.
void ZevExternalRefResolver::SetDocumentInfoLookup(ZevDocumentInfoLookup lookup) { gDocumentInfoLookup = lookup; }

// ---- URL lists

int ZevExternalRefResolver::GetUrlCount(const ZevProperty& property)
{
    return property.IsValid() ? GetUrlCount(property.Get<ZevString>()) : 0;
}

int ZevExternalRefResolver::GetUrlCount(const ZevString& urls) { return UrlTokenCount(urls.Buffer()); }

ZevString ZevExternalRefResolver::GetUrl(const ZevProperty& property, int index)
{
    // An invalid property and an index out of range give the same "".
    if (!property.IsValid())
        return ZevString();
    ZevString token;
    if (!UrlToken(property.Get<ZevString>().Buffer(), index, token))
        return ZevString();
    return ZevPathUtils::Normalize(token.Buffer());
}

bool ZevExternalRefResolver::IsRelativeUrl(const ZevProperty& property, int index)
{
    // The piece is tested as written, not normalised. False does not prove an absolute URL, as an
    // invalid property also gives it.
    ZevString token;
    return property.IsValid() && UrlToken(property.Get<ZevString>().Buffer(), index, token) &&
           ZevPathUtils::IsRelative(token.Buffer());
}

bool ZevExternalRefResolver::GetResolvedUrl(const ZevProperty& property, int index, ZevString& out) const
{
    // Without an owner the document is null and only the search folders can help. An index out of
    // range gives "", which the overload below turns into a cleared out and false.
    const ZevObject* owner = property.IsValid() ? property.GetZevObject() : nullptr;
    const ZevString url = GetUrl(property, index);
    return GetResolvedUrl(url.Buffer(), owner ? owner->GetDocument() : nullptr, out);
}

// ---- resolution

bool ZevExternalRefResolver::GetResolvedUrl(const char* url, const ZevObject* document, ZevString& out) const
{
    if (!url || !*url) {
        out.Clear();
        return false;
    }
    ZevString folders[kDocumentFolderCount];
    const int folderCount = DocumentFolders(document, folders);
    if (ZevPathUtils::IsRelative(url)) {
        // A URL that climbs out skips the document folders but still reaches ResolveUrl, where its
        // bare file name gets a chance: "../tex/a.png" can be found as "a.png" in a search folder.
        if (StaysInside(url)) {
            for (int i = 0; i < folderCount; ++i) {
                const ZevString candidate = ZevPathUtils::Join(folders[i].Buffer(), url, false);
                if (UrlExists(candidate.Buffer())) {
                    // The path is returned as joined, whereas ResolveUrl normalises what it finds.
                    out = candidate;
                    return true;
                }
            }
        }
        return ResolveUrl(url, out);
    }
    if (UrlExists(url)) {
        out = url;
        return true;
    }
    // With folder "/a/b/" a missing "/a/b/tex/c.png" becomes "tex/c.png", which is then looked for
    // in the search folders. With no document folder this loop does not run, so the search folders
    // are not consulted.
    for (int i = 0; i < folderCount; ++i) {
        const ZevString relative = MakeRelativeUrl(folders[i].Buffer(), url);
        // ResolveUrl writes its output on failure too, so a local keeps failed attempts out of the
        // caller's string.
        ZevString found;
        if (ResolveUrl(relative.Buffer(), found)) {
            out = found;
            return true;
        }
    }
    out = url;
    return false;
}

bool ZevExternalRefResolver::ResolveUrl(const char* name, ZevString& out) const
{
    // Null leaves out untouched, unlike the empty name below, which clears it.
    if (!name)
        return false;
    if (!*name) {
        out.Clear();
        return false;
    }
    if (!ZevPathUtils::IsRelative(name)) {
        // out is set before the test, so a missing absolute name is still reported in normalised
        // form.
        out = ZevPathUtils::Normalize(name);
        return UrlExists(name);
    }
    // At most two passes: "maps/wood.png" is tried whole in every search folder, then "wood.png"
    // in every one. A match of the whole name in a late folder therefore beats a bare match in an
    // early one.
    ZevString tried(name);
    while (true) {
        if (StaysInside(tried.Buffer())) {
            for (const SearchFolder* folder : mSearchFolders) {
                // An entry with an empty URL keeps its index but takes no part in lookups.
                if (folder->url.IsEmpty())
                    continue;
                const ZevString candidate = ZevPathUtils::Join(folder->url.Buffer(), tried.Buffer(), false);
                if (UrlExists(candidate.Buffer())) {
                    out = ZevPathUtils::Normalize(candidate.Buffer());
                    return true;
                }
            }
        }
        // Then the bare file name, wherever the URL placed it.
        const ZevString filePart = ZevPathUtils::GetFileName(tried.Buffer(), true);
        // Ends the loop once tried is already a bare name. The failure reports the name first
        // asked for, not the shortened one.
        if (filePart.IsEmpty() || filePart == tried) {
            out = ZevPathUtils::Normalize(name);
            return false;
        }
        tried = filePart;
    }
}

bool ZevExternalRefResolver::FindFirstMatchingFile(const char* prefix, const char* extension,
                                                   const ZevObject* document, ZevString& out) const
{
    if (!prefix)
        return false;
    // HasExtension compares what follows the dot, so "png" and ".png" must arrive alike. Null
    // accepts any extension, while "" accepts only names that have none.
    if (extension && *extension == '.')
        ++extension;
    // An absolute prefix names its own folder, so neither the document nor the search folders are
    // used.
    if (!ZevPathUtils::IsRelative(prefix)) {
        const ZevString folder = ZevPathUtils::GetFolderName(prefix);
        const ZevString file = ZevPathUtils::GetFileName(prefix, true);
        return FindFileInFolder(folder.Buffer(), file.Buffer(), extension, out);
    }
    ZevString folders[kDocumentFolderCount];
    const int folderCount = DocumentFolders(document, folders);
    // FindFileInFolder writes out only on a match, so folders without one leave it unchanged.
    for (int i = 0; i < folderCount; ++i)
        if (FindFileInFolder(folders[i].Buffer(), prefix, extension, out))
            return true;
    for (const SearchFolder* folder : mSearchFolders)
        if (!folder->url.IsEmpty() && FindFileInFolder(folder->url.Buffer(), prefix, extension, out))
            return true;
    return false;
}

bool ZevExternalRefResolver::UrlExists(const char* path) { return path && *path && ZevFileUtils::Exist(path); }

bool ZevExternalRefResolver::FindFileInFolder(const char* folder, const char* prefix, const char* extension,
                                              ZevString& out)
{
    if (!folder || !prefix)
        return false;
    // A prefix "tex/wood" searches the subfolder "tex" for names starting with "wood"; a folder
    // part that is absolute or climbs out is refused.
    const ZevString prefixFolder = ZevPathUtils::GetFolderName(prefix);
    if (!prefixFolder.IsEmpty() && (!ZevPathUtils::IsRelative(prefixFolder.Buffer()) || !StaysInside(prefixFolder.Buffer())))
        return false;
    const ZevString searched =
        ZevPathUtils::GetFullPath(ZevPathUtils::Join(folder, prefixFolder.Buffer(), true).Buffer());
    const ZevString start = ZevPathUtils::GetFileName(prefix, true);
    ZevFolderIterator entries;
    for (bool more = entries.Open(searched.Buffer()); more; more = entries.Next()) {
        const char* name = entries.GetEntryName();
        // An empty start compares zero characters and so accepts every file that passes the
        // extension test.
        if (entries.IsFolder() || strncasecmp(name, start.Buffer(), start.GetLength()) != 0)
            continue;
        if (extension && !HasExtension(name, extension))
            continue;
        out = ZevPathUtils::Join(searched.Buffer(), name, true);
        return true;
    }
    return false;
}

ZevString ZevExternalRefResolver::MakeRelativeUrl(const char* folder, const char* path)
{
    if (!folder || !path)
        return ZevString();
    // The folder itself, not its parent, is what the path is made relative to.
    const ZevString base = ZevWithTrailingSlash(ZevPathUtils::Normalize(folder));
    return ZevPathUtils::GetRelativePath(base.Buffer(), ZevPathUtils::Normalize(path).Buffer());
}

// ---- document folders

ZevString ZevExternalRefResolver::GetEmbeddedMediaFolder(const ZevObject* document)
{
    // This property names the folder itself, not a file in it, so it does not go through
    // FolderOfFile.
    const ZevString url = InfoText(document, "DocumentEmbeddedUrl");
    return url.IsEmpty() ? url : ZevWithTrailingSlash(ZevPathUtils::Normalize(url.Buffer()));
}

ZevString ZevExternalRefResolver::GetDocumentFolder(const ZevObject* document, bool media)
{
    return FolderOfFile(InfoText(document, "DocumentUrl"), media);
}

ZevString ZevExternalRefResolver::GetSourceDocumentFolder(const ZevObject* document, bool media)
{
    return FolderOfFile(InfoText(document, "SrcDocumentUrl"), media);
}

// ---- search folders

int ZevExternalRefResolver::FindSearchFolder(const char* name) const
{
    // The null test sits in the loop condition, so a null name falls through to -1.
    for (int i = 0; name && i < mSearchFolders.GetCount(); ++i)
        if (mSearchFolders[i]->name == name)
            return i;
    return -1;
}

bool ZevExternalRefResolver::AddSearchFolder(const char* name, const char* extension, const char* url)
{
    if (!name || !url)
        return false;
    const int existing = FindSearchFolder(name);
    SearchFolder* folder = nullptr;
    // Reusing the entry keeps its index and its place in the search order.
    if (existing >= 0) {
        folder = mSearchFolders[existing];
    } else {
        // Memory from ZevMalloc with placement new must be released by an explicit destructor call
        // and ZevFree, never by delete.
        folder = new (ZevMalloc(sizeof(SearchFolder))) SearchFolder();
        // The array did not take the entry, so it is still owned here and must be freed.
        if (mSearchFolders.Add(folder) < 0) {
            folder->~SearchFolder();
            ZevFree(folder);
            return false;
        }
        folder->name = name;
    }
    folder->extension = extension ? extension : "";
    folder->url = ZevPathUtils::Normalize(url);
    return true;
}

bool ZevExternalRefResolver::AddSearchFolder(const char* name, const char* url)
{
    return AddSearchFolder(name, "", url);
}

bool ZevExternalRefResolver::AddDocumentSearchFolder(const ZevObject* document)
{
    if (!document)
        return false;
    ZevString url = InfoText(document, "DocumentEmbeddedUrl");
    if (url.IsEmpty())
        url = GetSourceDocumentFolder(document, true);
    if (url.IsEmpty())
        return false;
    // Documents of the same name share one entry: adding the second replaces the first one's
    // folder.
    return AddSearchFolder(document->GetName(), url.Buffer());
}

bool ZevExternalRefResolver::RemoveSearchFolder(const char* name)
{
    const int index = FindSearchFolder(name);
    if (index < 0)
        return false;
    // The pointer is taken before RemoveAt drops the slot. name is not read after the search, so
    // it may point into the entry being freed.
    SearchFolder* folder = mSearchFolders[index];
    mSearchFolders.RemoveAt(index);
    folder->~SearchFolder();
    ZevFree(folder);
    return true;
}

bool ZevExternalRefResolver::RemoveAllSearchFolders()
{
    for (SearchFolder* folder : mSearchFolders) {
        folder->~SearchFolder();
        ZevFree(folder);
    }
    // Drops the freed pointers, so a second call, such as the destructor's, finds nothing to free.
    mSearchFolders.Clear();
    return true;
}

const char* ZevExternalRefResolver::GetSearchFolderName(int index) const
{
    // GetAt gives the address of a slot, hence the two levels of pointer. The text returned
    // belongs to the entry and must not be kept once that entry is removed.
    SearchFolder* const* folder = mSearchFolders.GetAt(index);
    return folder ? (*folder)->name.Buffer() : nullptr;
}

const char* ZevExternalRefResolver::GetSearchFolderUrl(const char* name) const
{
    const int index = FindSearchFolder(name);
    return index >= 0 ? mSearchFolders[index]->url.Buffer() : nullptr;
}

const char* ZevExternalRefResolver::GetSearchFolderUrl(int index) const
{
    SearchFolder* const* folder = mSearchFolders.GetAt(index);
    return folder ? (*folder)->url.Buffer() : nullptr;
}

// ---- older names

bool ZevExternalRefResolver::AddFolder(const char* name, const char* folder)
{
    // Stricter than AddSearchFolder, which accepts empty strings.
    if (!name || !*name || !folder || !*folder)
        return false;
    return AddSearchFolder(name, folder);
}
