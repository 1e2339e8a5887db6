#include "scene/core/zev_external_ref_resolver.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_folder_iterator.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_string_list.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace {

ZevString* NewString(const char* text)
{
    void* storage = ZevMalloc(sizeof(ZevString));
    return storage ? new (storage) ZevString(text) : nullptr;
}

void DeleteString(ZevString* text)
{
    if (text) {
        text->~ZevString();
        ZevFree(text);
    }
}

bool EndsWithExtension(const char* name, const char* extension)
{
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot + 1, extension) == 0;
}

} // namespace

ZevExternalRefResolver::~ZevExternalRefResolver()
{
    ZevArrayDeleteAll(mFolders);
    ZevArrayDeleteAll(mFolderNames);
    ZevArrayDeleteAll(mNamedFolders);
}

void ZevExternalRefResolver::AddFolder(const char* folder)
{
    if (folder && *folder)
        if (ZevString* copy = NewString(folder))
            mFolders.Add(copy);
}

bool ZevExternalRefResolver::AddFolder(const char* name, const char* folder)
{
    if (!name || !*name || !folder || !*folder)
        return false;
    RemoveFolder(name);
    ZevString* nameCopy = NewString(name);
    ZevString* folderCopy = NewString(folder);
    if (!nameCopy || !folderCopy) {
        DeleteString(nameCopy);
        DeleteString(folderCopy);
        return false;
    }
    mFolderNames.Add(nameCopy);
    mNamedFolders.Add(folderCopy);
    return true;
}

bool ZevExternalRefResolver::RemoveFolder(const char* name)
{
    for (int i = 0; name && i < mFolderNames.GetCount(); ++i) {
        if (*mFolderNames[i] == name) {
            DeleteString(mFolderNames[i]);
            DeleteString(mNamedFolders[i]);
            mFolderNames.RemoveAt(i);
            mNamedFolders.RemoveAt(i);
            return true;
        }
    }
    return false;
}

ZevArray<ZevString*> ZevExternalRefResolver::CandidateFolders(const ZevObject* document) const
{
    ZevArray<ZevString*> folders;
    if (document) {
        const ZevString url = document->GetUrl();
        if (!url.IsEmpty())
            if (ZevString* folder = NewString(ZevPathUtils::GetFolderName(url.Buffer()).Buffer()))
                folders.Add(folder);
    }
    for (const ZevString* folder : mNamedFolders)
        if (ZevString* copy = NewString(folder->Buffer()))
            folders.Add(copy);
    for (const ZevString* folder : mFolders)
        if (ZevString* copy = NewString(folder->Buffer()))
            folders.Add(copy);
    if (ZevString* current = NewString(ZevPathUtils::GetCurrentFolder().Buffer()))
        folders.Add(current);
    return folders;
}

bool ZevExternalRefResolver::Search(const char* text, const char* extension, const ZevObject* document,
                                    ZevString& output) const
{
    if (!text || !extension)
        return false;
    const ZevString stem = ZevPathUtils::GetFileName(text, true);
    if (stem.IsEmpty() || std::strstr(stem.Buffer(), "..") != nullptr)
        return false;
    ZevArray<ZevString*> folders = CandidateFolders(document);
    bool found = false;
    for (int i = 0; i < folders.GetCount() && !found; ++i) {
        ZevFolderIterator entries;
        for (bool more = entries.Open(folders[i]->Buffer()); more && !found; more = entries.Next()) {
            const char* name = entries.GetEntryName();
            if (entries.IsFolder() || std::strncmp(name, stem.Buffer(), stem.GetLength()) != 0 ||
                !EndsWithExtension(name, extension))
                continue;
            output = ZevPathUtils::Join(folders[i]->Buffer(), name, true);
            found = true;
        }
    }
    ZevArrayDeleteAll(folders);
    return found;
}

bool ZevExternalRefResolver::ResolveUrl(const char* url, const ZevObject* document, ZevString& output) const
{
    if (!url || !*url)
        return false;
    if (!ZevPathUtils::IsRelative(url)) {
        if (!ZevFileUtils::Exist(url))
            return false;
        output = ZevPathUtils::Normalize(url);
        return true;
    }
    const ZevString relative = ZevPathUtils::Normalize(url);
    if (std::strncmp(relative.Buffer(), "..", 2) == 0)
        return false;
    ZevArray<ZevString*> folders = CandidateFolders(document);
    bool found = false;
    for (int i = 0; i < folders.GetCount() && !found; ++i) {
        const ZevString path = ZevPathUtils::Join(folders[i]->Buffer(), relative.Buffer(), true);
        if (ZevFileUtils::Exist(path.Buffer())) {
            output = path;
            found = true;
        }
    }
    ZevArrayDeleteAll(folders);
    return found;
}

bool ZevExternalRefResolver::ResolveUrl(const char* url, ZevString& output) const
{
    if (ResolveUrl(url, nullptr, output))
        return true;
    output = url && *url ? ZevPathUtils::Normalize(url) : ZevString();
    return false;
}
