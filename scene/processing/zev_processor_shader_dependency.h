#pragma once

// Copies the shader description files a binding table names in
// "DescAbsoluteURL", with every file they include, into one working folder,
// rewrites the include directives of the copies to name the copied files,
// and rewrites "DescAbsoluteURL" to list every copy.
//
// The default working folder is made exclusively (mode 0700) under the
// temporary folder; on destruction with "CleanupOnDestroy" it is deleted
// (never through a link), while a folder the caller named keeps everything
// but the copies this processor made. Include names come from files: only
// relative names are looked up, in the folders of the files on the include
// chain, and copies are created exclusively, so nothing is written outside
// the working folder or through a link.

#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_string.h"
#include "scene/processing/zev_grow_array.h"
#include "scene/processing/zev_processor.h"
#include "scene/processing/zev_string_hash_table.h"

class ZevBindingTable;

// One include directive of a file: its text from the "#" through the
// closing delimiter as written, and the file it names.
struct ZevIncludeRecord {
    ZevString directive;
    ZevString resolvedPath;
    ZevString unused;
};

class ZevProcessorShaderDependency
    : public ZevRegisteredClass<ZevProcessorShaderDependency, ZevProcessor> {
public:
    // The most bytes a file may have to be scanned and rewritten.
    static constexpr size_t kMaxShaderFileSize = 0x500000;
    // Numbered names tried when a copy's name is taken: 1 to 9997.
    static constexpr int kMaxCopyNumber = 9997;

    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;
    // Binding tables only; anything else is accepted untouched.
    bool HandleObject(ZevObject* object) override;

    // The include directives of a file, each resolved through the search
    // folders; false when the file cannot be read, is too large, or an
    // include does not resolve (the records found before it stay).
    virtual bool ScanIncludes(const char* path, ZevGrowArray<ZevIncludeRecord>& records,
                              const ZevExternalRefResolver& resolver);
    // Writes the source to the copy with every directive of the records
    // naming the copy of its file; false, with the copy as it was, when a
    // record's file has no copy or the source cannot be read.
    virtual bool WriteRewrittenCopy(const char* source, const char* copy,
                                    const ZevGrowArray<ZevIncludeRecord>& records);

    // Removes what this processor made on disk: its own working folder
    // whole, or in a folder the caller named only its copies. Empties
    // "RootProcessPath".
    void RemoveTemporaryFiles();

    // Every description file of the table; false when there is none or one
    // of them failed.
    bool ProcessTableFiles(ZevBindingTable* table);
    // Copies one file and, depth first, the files it includes; true for a
    // file already copied for this table.
    bool ProcessFile(const char* path);

    ZevTypedProperty<ZevString> RootProcessPath;
    ZevTypedProperty<bool> CleanupOnDestroy;
    ZevTypedProperty<ZevString> AdditionalIncludePaths;

private:
    // Makes the default working folder; false when it cannot be made.
    bool MakeWorkingFolder();
    // Copies the file under the first free name in the working folder.
    bool CopyUnderFreeName(const char* path, ZevString& copyPath);
    void BuildDescriptionList(ZevBindingTable* table);

    ZevStringHashTable mFiles;
    ZevExternalRefResolver mIncludeFolders;
    // The working folder this processor made, "" when none.
    ZevString mCreatedFolder;
    // Copies made in folders the caller named.
    ZevGrowArray<ZevString> mCopiesMade;
};
