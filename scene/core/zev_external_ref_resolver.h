#pragma once

// Finds the files that documents name: translation tables beside a
// library, media that a relative URL names. It looks in the folder of the
// document's URL, then in the folders registered with it, then in the
// current folder.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

class ZevObject;

class ZevExternalRefResolver {
public:
    ZevExternalRefResolver() = default;
    ~ZevExternalRefResolver();
    ZevExternalRefResolver(const ZevExternalRefResolver&) = delete;
    ZevExternalRefResolver& operator=(const ZevExternalRefResolver&) = delete;

    void AddFolder(const char* folder);
    int GetFolderCount() const { return mFolders.GetCount(); }
    // A folder registered under a name (such as "Implementation Path"),
    // searched before the unnamed ones; a second one of the same name
    // replaces the first. False for a null or empty name or folder.
    bool AddFolder(const char* name, const char* folder);
    // False when no folder has that name.
    bool RemoveFolder(const char* name);

    // A file whose name starts with the text's name part and has the
    // extension (without dot, any case); its path goes to the output.
    // False for a null text, and for a text whose name part would leave
    // the searched folder.
    bool Search(const char* text, const char* extension, const ZevObject* document, ZevString& output) const;
    // An absolute URL naming a file, or a relative one found below a
    // searched folder; ".." never climbs out of it.
    bool ResolveUrl(const char* url, const ZevObject* document, ZevString& output) const;
    // The same without a document. The output gets a normalised name in
    // every case: the file found, else the name itself.
    bool ResolveUrl(const char* url, ZevString& output) const;

private:
    ZevArray<ZevString*> CandidateFolders(const ZevObject* document) const;

    ZevArray<ZevString*> mFolders;
    // Parallel: the name of each named folder and the folder.
    ZevArray<ZevString*> mFolderNames;
    ZevArray<ZevString*> mNamedFolders;
};
