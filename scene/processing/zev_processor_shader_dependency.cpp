// The shader dependency processor: the working folder, the walk over a
// binding table's description files and their includes, and the new
// "DescAbsoluteURL". Scanning and rewriting one file live in
// zev_shader_include_scan.cpp.

#include "scene/processing/zev_processor_shader_dependency.h"

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/model/zev_class_property.h"
#include "scene/processing/zev_confined_folder.h"

#include <cstdint>
#include <unistd.h>

void ZevProcessorShaderDependency::ConstructProperties(bool force)
{
    using Type = ZevBuiltInDataType;
    ZevProcessor::ConstructProperties(force);
    RootProcessPath = ZevInitClassProperty(*this, Type::KString, "RootProcessPath", force, ZevString());
    CleanupOnDestroy = ZevInitClassProperty(*this, Type::Bool, "CleanupOnDestroy", force, true);
    AdditionalIncludePaths = ZevInitClassProperty(*this, Type::KString, "AdditionalIncludePaths", force, ZevString());
}

void ZevProcessorShaderDependency::Destruct(bool recursive)
{
    if (CleanupOnDestroy.Get())
        RemoveTemporaryFiles();
    ZevProcessor::Destruct(recursive);
}

bool ZevProcessorShaderDependency::MakeWorkingFolder()
{
    // Object id and process id keep processors apart; mkdtemp makes the
    // folder ours alone even when someone guessed the name.
    ZevString prefix("zev.shader.temp.");
    prefix += static_cast<int>(static_cast<int32_t>(GetUniqueID() & 0xffffffffu));
    prefix += ".";
    prefix += static_cast<int>(getpid());
    prefix += ".";
    const ZevString created = ZevPathUtils::CreateTemporaryFolder(prefix.Buffer());
    if (created.IsEmpty())
        return false;
    mCreatedFolder = created;
    RootProcessPath.Set(ZevWithTrailingSlash(created));
    return true;
}

void ZevProcessorShaderDependency::RemoveTemporaryFiles()
{
    // Deletion never follows a link and refuses a folder that is one.
    if (!mCreatedFolder.IsEmpty())
        ZevPathUtils::DeleteFolder(mCreatedFolder.Buffer());
    mCreatedFolder.Clear();
    // A folder the caller named keeps everything but our copies.
    for (int i = 0; i < mCopiesMade.GetCount(); ++i)
        ZevFileUtils::Delete(mCopiesMade[i].Buffer());
    mCopiesMade.Clear();
    if (!RootProcessPath.Get().IsEmpty())
        RootProcessPath.Set(ZevString());
}

bool ZevProcessorShaderDependency::HandleObject(ZevObject* object)
{
    if (!object || !object->GetClassId().Is(ZevBindingTable::ClassId))
        return true;
    ZevBindingTable* table = static_cast<ZevBindingTable*>(object);
    if (RootProcessPath.Get().IsEmpty() && !MakeWorkingFolder())
        return false;
    const ZevString root = RootProcessPath.Get();
    if (root.IsEmpty() || !ZevPathUtils::CreateFolder(ZevPathUtils::GetFolderName(root.Buffer()).Buffer()))
        return false;
    mFiles.Clear();
    mIncludeFolders.ClearFolders();
    if (!ProcessTableFiles(table))
        return false;
    BuildDescriptionList(table);
    return true;
}

bool ZevProcessorShaderDependency::ProcessTableFiles(ZevBindingTable* table)
{
    if (!table || table->DescAbsoluteURL.Get().IsEmpty())
        return false;
    bool all = true;
    const int count = ZevExternalRefResolver::GetUrlCount(table->DescAbsoluteURL);
    for (int i = 0; i < count; ++i) {
        const ZevString url = ZevExternalRefResolver::GetUrl(table->DescAbsoluteURL, i);
        all = ProcessFile(url.Buffer()) && all;
    }
    return all;
}

// The description files' copies in their order, then every other copy in
// table order.
void ZevProcessorShaderDependency::BuildDescriptionList(ZevBindingTable* table)
{
    ZevStringHashTable listed;
    ZevString value;
    bool first = true;
    const int count = ZevExternalRefResolver::GetUrlCount(table->DescAbsoluteURL);
    for (int i = 0; i < count; ++i) {
        const ZevString url = ZevExternalRefResolver::GetUrl(table->DescAbsoluteURL, i);
        const ZevStringHashTable::Node* file = mFiles.Find(url.Buffer());
        if (!file)
            continue;
        if (!first)
            value += "|";
        value += file->first;
        first = false;
        listed.InsertOrGet(file->first.Buffer());
    }
    mFiles.ForEach([&](const ZevStringHashTable::Node& file) {
        if (listed.Find(file.first.Buffer()))
            return;
        value += "|";
        value += file.first;
        listed.InsertOrGet(file.first.Buffer());
    });
    table->DescAbsoluteURL.Set(value);
}

bool ZevProcessorShaderDependency::CopyUnderFreeName(const char* path, ZevString& copyPath)
{
    // Copies are the root's text followed by a name: they live in the
    // folder before its last separator.
    const ZevString root = RootProcessPath.Get();
    const ZevString stem = ZevPathUtils::GetFileName(root.Buffer(), true);
    ZevConfinedFolder folder;
    if (!folder.Open(ZevPathUtils::GetFolderName(root.Buffer()).Buffer()))
        return false;
    const ZevString name = ZevPathUtils::GetFileName(path, true);
    const ZevString numberedTail = ZevString(".") + ZevPathUtils::GetExtension(name.Buffer());
    for (int number = 0; number <= kMaxCopyNumber; ++number) {
        const ZevString candidate =
            number == 0 ? name : ZevPathUtils::ChangeExtension(name.Buffer(), (ZevString(number) + numberedTail).Buffer());
        bool taken = false;
        if (folder.CreateCopyOf((stem + candidate).Buffer(), path, taken)) {
            copyPath = root + candidate;
            if (mCreatedFolder.IsEmpty() || root != ZevWithTrailingSlash(mCreatedFolder))
                mCopiesMade.Append(copyPath);
            return true;
        }
        // Anything but a taken name (a missing source, a failed write) ends it.
        if (!taken)
            return false;
    }
    return false;
}

bool ZevProcessorShaderDependency::ProcessFile(const char* path)
{
    if (!path || !*path)
        return false;
    if (mFiles.Find(path))
        return true;
    ZevString copyPath;
    if (!CopyUnderFreeName(path, copyPath))
        return false;
    ZevStringHashTable::Node* file = mFiles.InsertOrGet(path);
    if (!file)
        return false;
    file->first = copyPath;

    // Includes are looked for beside every file of the chain, outermost first.
    mIncludeFolders.AddSearchFolder(path, ZevPathUtils::GetFolderName(path).Buffer());
    ZevGrowArray<ZevIncludeRecord> records;
    bool includesCopied = true;
    if (ScanIncludes(path, records, mIncludeFolders) && records.GetCount() > 0) {
        for (int i = 0; i < records.GetCount(); ++i)
            includesCopied = ProcessFile(records[i].resolvedPath.Buffer()) && includesCopied;
        // A failed rewrite leaves the byte copy.
        if (includesCopied)
            WriteRewrittenCopy(path, copyPath.Buffer(), records);
    } else {
        WriteRewrittenCopy(path, copyPath.Buffer(), records);
    }
    mIncludeFolders.RemoveSearchFolder(path);
    return includesCopied;
}
