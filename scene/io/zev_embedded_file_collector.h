#pragma once

// Gathers the external files a collection's objects name through their
// "XRefUrl" properties, keyed by the resolved full path, with every object,
// property and URL index that refers to each file: the writer embeds each
// file once and records who uses it. URLs that do not resolve are left out.

#include "scene/core/zev_string.h"
#include "scene/processing/zev_processor.h"

#include <cstring>
#include <map>
#include <set>
#include <utility>

struct ZevBytewiseLess {
    bool operator()(const ZevString& a, const ZevString& b) const
    {
        return std::strcmp(a.Buffer(), b.Buffer()) < 0;
    }
};

class ZevEmbeddedFileCollector : public ZevProcessor {
public:
    // A property is named by its hierarchical name; ordered by name, then index.
    struct PropertyUrl {
        ZevString property;
        int urlIndex;
        bool operator<(const PropertyUrl& other) const
        {
            const int order = std::strcmp(property.Buffer(), other.property.Buffer());
            return order != 0 ? order < 0 : urlIndex < other.urlIndex;
        }
    };
    struct FileEntry {
        // The URL as the last referring property holds it, normalised.
        ZevString url;
        std::map<ZevObject*, std::set<PropertyUrl>> users;
    };
    using FileMap = std::map<ZevString, FileEntry, ZevBytewiseLess>;
    using NameSet = std::set<ZevString, ZevBytewiseLess>;

    // Hierarchical names of properties whose URLs are never collected.
    ZevEmbeddedFileCollector(ZevManagerInterface* manager, const char* name, NameSet skippedProperties = {});
    // Made and constructed like a factory object; released with Destroy.
    static ZevEmbeddedFileCollector* Create(ZevManagerInterface* manager, const char* name,
                                            const NameSet& skippedProperties);

    // Every resolving URL of the object's "XRefUrl" properties; a
    // collection's members follow.
    bool HandleObject(ZevObject* object) override;

    const FileMap& GetFiles() const { return mFiles; }
    const NameSet& GetSkippedProperties() const { return mSkipped; }

private:
    FileMap mFiles;
    NameSet mSkipped;
    std::set<ZevObject*> mWalking;
};
