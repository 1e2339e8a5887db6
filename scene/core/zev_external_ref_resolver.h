#pragma once

// Finds the files that object properties name. A property holds one or more
// URLs separated by "|"; a relative one is looked for in the folders of the
// document that owns it (its embedded-media folder, the folder of its file
// and the ".fbm" media folder beside it, the same two for the file it was
// read from), then in the search folders registered here. URLs come from
// files: they are only joined to folders and tested for existence, and a
// relative one never climbs out of the folder it is tried in.
//
// One resolver belongs to each manager.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

class ZevObject;
class ZevProperty;

// The object holding a document's "DocumentUrl", "SrcDocumentUrl" and
// "DocumentEmbeddedUrl" string properties; null when it has none.
using ZevDocumentInfoLookup = const ZevObject* (*)(const ZevObject* document);

class ZevExternalRefResolver {
public:
    ZevExternalRefResolver() = default;
    virtual ~ZevExternalRefResolver();
    ZevExternalRefResolver(const ZevExternalRefResolver&) = delete;
    ZevExternalRefResolver& operator=(const ZevExternalRefResolver&) = delete;

    // Documents live in a library above this one, which installs the way to
    // their information record at start-up. Without it no document has
    // folders.
    static void SetDocumentInfoLookup(ZevDocumentInfoLookup lookup);

    // ---- URL lists: the non-empty pieces between "|"
    static int GetUrlCount(const ZevProperty& property);
    static int GetUrlCount(const ZevString& urls);
    // The index-th URL normalised; "" out of range.
    static ZevString GetUrl(const ZevProperty& property, int index);
    // False out of range.
    static bool IsRelativeUrl(const ZevProperty& property, int index);
    // The index-th URL resolved for the document of the property's owner.
    bool GetResolvedUrl(const ZevProperty& property, int index, ZevString& out) const;

    // ---- resolution
    // A relative URL: the document's folders in order, then ResolveUrl. An
    // absolute one that exists is kept; one that does not is tried relative
    // to each document folder through ResolveUrl. A failure leaves the URL
    // itself (normalised for relative ones) in out, "" for a null or empty URL.
    bool GetResolvedUrl(const char* url, const ZevObject* document, ZevString& out) const;
    // A relative name under each search folder in order, then its bare file
    // name the same way; out is the normalised path found, else the name
    // normalised. An absolute name succeeds when it exists.
    bool ResolveUrl(const char* name, ZevString& out) const;
    // The first file (never a folder) whose name starts with the prefix's
    // file part and, unless extension is null, has that extension (a leading
    // "." is ignored); both compared ignoring case. A relative prefix is
    // tried in the document's folders, then in the search folders.
    bool FindFirstMatchingFile(const char* prefix, const char* extension, const ZevObject* document,
                               ZevString& out) const;
    // A file or a folder.
    static bool UrlExists(const char* path);
    // The same search in one folder (the prefix's folder part is joined to
    // it, and must not leave it); the first match in listing order.
    static bool FindFileInFolder(const char* folder, const char* prefix, const char* extension, ZevString& out);
    static ZevString MakeRelativeUrl(const char* folder, const char* path);

    // ---- the document's folders, each ending with "/"; "" when unknown
    static ZevString GetEmbeddedMediaFolder(const ZevObject* document);
    // From "DocumentUrl": its folder, or with media its ".fbm" folder.
    static ZevString GetDocumentFolder(const ZevObject* document, bool media);
    // The same from "SrcDocumentUrl".
    static ZevString GetSourceDocumentFolder(const ZevObject* document, bool media);

    // ---- search folders, found by exact name
    // Replaces the folder of that name in its place, else appends; the url
    // is stored normalised. False only for a null name or url.
    bool AddSearchFolder(const char* name, const char* extension, const char* url);
    bool AddSearchFolder(const char* name, const char* url);
    // Under the document's name: its embedded-media folder, else its source
    // media folder; false for null or when both are empty.
    bool AddDocumentSearchFolder(const ZevObject* document);
    // The first folder of that name; false when none.
    bool RemoveSearchFolder(const char* name);
    bool RemoveAllSearchFolders();
    int GetSearchFolderCount() const { return mSearchFolders.GetCount(); }
    // Null out of range or for an unknown name.
    const char* GetSearchFolderName(int index) const;
    const char* GetSearchFolderUrl(const char* name) const;
    const char* GetSearchFolderUrl(int index) const;

    // ---- older names of the operations above
    // False for a null or empty name or folder.
    bool AddFolder(const char* name, const char* folder);
    bool RemoveFolder(const char* name) { return RemoveSearchFolder(name); }
    void ClearFolders() { RemoveAllSearchFolders(); }
    bool ResolveUrl(const char* url, const ZevObject* document, ZevString& out) const
    {
        return GetResolvedUrl(url, document, out);
    }
    bool ResolveUrlForDocument(const char* url, const ZevObject* document, ZevString& out) const
    {
        return GetResolvedUrl(url, document, out);
    }
    bool ResolveUrlOfProperty(const ZevProperty& property, int index, ZevString& out) const
    {
        return GetResolvedUrl(property, index, out);
    }
    bool Search(const char* prefix, const char* extension, const ZevObject* document, ZevString& out) const
    {
        return FindFirstMatchingFile(prefix, extension, document, out);
    }

private:
    struct SearchFolder {
        ZevString name;
        ZevString extension;
        ZevString url;
    };

    int FindSearchFolder(const char* name) const;

    ZevArray<SearchFolder*> mSearchFolders;
};
