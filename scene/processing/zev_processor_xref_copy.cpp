// The copier of referenced files: every URL of a candidate property is
// resolved, copied below the output folder and the property rewritten.

#include "scene/processing/zev_processor.h"

#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_log_msg.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/model/zev_class_property.h"
#include "scene/processing/zev_confined_folder.h"

namespace {

// The index-th URL of a value as written there.
ZevString UrlTextAt(const ZevString& value, int index) { return value.GetToken(index, "|"); }

// A relative name that stays below the folder it is joined to.
bool StaysBelow(const ZevString& name)
{
    // The name is judged as a whole first, then piece by piece at either kind of slash; one piece
    // that is not a plain name refuses it all.
    if (name.IsEmpty() || !ZevPathUtils::IsRelative(name.Buffer()))
        return false;
    const int count = name.GetTokenCount("/\\");
    for (int i = 0; i < count; ++i) {
        if (!ZevConfinedFolder::IsPlainName(name.GetToken(i, "/\\").Buffer()))
            return false;
    }
    return count > 0;
}

} // namespace

void ZevProcessorXRefCopy::ConstructProperties(bool force)
{
    using Type = ZevBuiltInDataType;
    ZevProcessor::ConstructProperties(force);
    // The output directory starts empty, and CopyIntoOutput refuses an empty one, so it must be
    // set before files can be copied.
    OutputDirectory = ZevInitClassProperty(*this, Type::KString, "OutputDirectory", force, ZevString());
    UpdateProperties = ZevInitClassProperty(*this, Type::Bool, "UpdateProperties", force, true);
    TrackUpdatedProperties = ZevInitClassProperty(*this, Type::Bool, "TrackUpdatedProperties", force, false);
    // While this is on, NeedsCopy answers true at once and its time and size comparisons play no
    // part.
    ForceCopy = ZevInitClassProperty(*this, Type::Bool, "ForceCopy", force, true);
    CopyFileTimes = ZevInitClassProperty(*this, Type::Bool, "CopyFileTimes", force, true);
}

void ZevProcessorXRefCopy::Construct(const ZevObject* cloneSource)
{
    ZevProcessor::Construct(cloneSource);
    // The callback is cleared even when there is a clone source, so it has to be set again on each
    // constructed processor.
    mUnresolvedUrlCallback = nullptr;
}

// Writes the remembered values back, finding each property again by its hierarchical name and
// skipping those that are gone. The owners are dereferenced here, so they must still be alive. The
// records stay in place, and a second call would write the same values again.
void ZevProcessorXRefCopy::RevertTrackedProperties()
{
    for (auto& [owner, properties] : mTracked) {
        for (auto& [name, value] : properties) {
            ZevProperty property = owner->FindPropertyHierarchical(name.c_str());
            if (property.IsValid())
                property.Set(value);
        }
    }
}

void ZevProcessorXRefCopy::ReportFailedCopy(const ZevProperty& property, const ZevString& source,
                                            const ZevString& target)
{
    ZevLogMsg* message = ZevLogMsg::Create("ZevLogMsg:Error");
    if (!message)
        return;
    const ZevObject* owner = property.GetZevObject();
    message->SetValue(ZevLogMsg::kRawMessageKey,
                      "{object}.{property}: Unable to copy copy \"{source}\" to \"{dest}\".");
    // A property without an owning object is reported with an empty object name.
    message->SetValue("object", owner ? owner->GetName() : "");
    message->SetValue("property", property.GetHierarchicalName().Buffer());
    message->SetValue("source", source.Buffer());
    message->SetValue("dest", target.Buffer());
    // Without a manager nobody hears it.
    if (ZevManager* manager = GetZevManager())
        manager->EmitMessage(message);
    else
        message->Destroy();
}

bool ZevProcessorXRefCopy::BeginCollection(ZevObject* /*collection*/)
{
    const ZevString folder = OutputDirectory.Get();
    ZevPathUtils::CreateFolder(folder.Buffer());
    // Whether the folder exists afterwards is what counts, so one that was there already is a
    // success too.
    return ZevPathUtils::FolderExists(folder.Buffer());
}

bool ZevProcessorXRefCopy::HandleObject(ZevObject* object)
{
    if (!object)
        return true;
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (IsCopyCandidate(object, property))
            CopyPropertyFiles(property);
    }
    // A null object or a failed copy does not turn the answer false; failed copies are told
    // through ReportFailedCopy.
    return true;
}

bool ZevProcessorXRefCopy::IsCopyCandidate(ZevObject* /*object*/, const ZevProperty& property)
{
    return property.GetPropertyDataType() == ZevGetBuiltInDataType(ZevBuiltInDataType::XRefUrl) &&
           !property.Get<ZevString>().IsEmpty();
}

// With ForceCopy off, an existing target is kept only when both its modification time and its size
// equal the source's. CopyFileTimes hands the source's time to the copy, which lets the two times
// agree on a later run.
bool ZevProcessorXRefCopy::NeedsCopy(const char* target, const char* source)
{
    if (ForceCopy.Get() || !ZevFileUtils::Exist(target))
        return true;
    if (ZevFileUtils::GetModificationTime(target) != ZevFileUtils::GetModificationTime(source))
        return true;
    return ZevFileUtils::Size(target) != ZevFileUtils::Size(source);
}

// The name is checked before any folder is created. For "textures/wood.png" the output folder is
// opened, then "textures" below it, and the file is written there as "wood.png".
bool ZevProcessorXRefCopy::CopyIntoOutput(const ZevString& outputName, const ZevString& source)
{
    if (!StaysBelow(outputName))
        return false;
    const ZevString folder = OutputDirectory.Get();
    if (folder.IsEmpty())
        return false;
    // The output folder is the caller's; what lies below it comes from files.
    ZevPathUtils::CreateFolder(folder.Buffer());
    ZevConfinedFolder output;
    if (!output.Open(folder.Buffer()) ||
        !output.Descend(ZevPathUtils::GetFolderName(outputName.Buffer()).Buffer(), true))
        return false;
    const ZevString fileName = ZevPathUtils::GetFileName(outputName.Buffer(), true);
    const int64_t time = ZevFileUtils::GetModificationTime(source.Buffer());
    // A null time means the source's time is not passed on.
    return output.ReplaceWithCopyOf(fileName.Buffer(), source.Buffer(), CopyFileTimes.Get() ? &time : nullptr);
}

// Splits the value at "|", settles one name for each URL and joins the names again in the same
// order, writing the property once at the end. If both files copy, "tex/a.png|C:/lib/b.png"
// becomes "tex/a.png|b.png".
void ZevProcessorXRefCopy::CopyPropertyFiles(ZevProperty& property)
{
    if (!property.IsValid())
        return;
    ZevObject* owner = property.GetZevObject();
    // The owner's manager is preferred to the processor's own. Without either there is no
    // resolver, and the property stays untouched.
    ZevManager* manager = owner ? owner->GetZevManager() : GetZevManager();
    if (!manager)
        return;
    const ZevExternalRefResolver& resolver = manager->GetExternalRefResolver();
    const ZevObject* document = owner ? owner->GetDocument() : nullptr;
    // The URLs are taken from this copy: a callback may change the property.
    const ZevString oldValue = property.Get<ZevString>();
    const ZevString folder = OutputDirectory.Get();
    const int count = ZevExternalRefResolver::GetUrlCount(oldValue);
    ZevString updated;
    for (int i = 0; i < count; ++i) {
        const ZevString text = UrlTextAt(oldValue, i);
        const ZevString url = ZevPathUtils::Normalize(text.Buffer());
        // Relative URLs keep their sub-folders, absolute ones their file name.
        ZevString name = ZevPathUtils::IsRelative(url.Buffer()) ? url : ZevPathUtils::GetFileName(url.Buffer(), true);
        ZevString source;
        if (resolver.ResolveUrlForDocument(url.Buffer(), document, source)) {
            const ZevString target = ZevPathUtils::Join(folder.Buffer(), name.Buffer(), true);
            // The order matters: a file that already is its own target is never copied onto
            // itself, and one that is up to date is left alone. In both cases the name still
            // changes to the form relative to the output folder. Only a copy that was tried and
            // failed is reported.
            if (target != source && NeedsCopy(target.Buffer(), source.Buffer()) && !CopyIntoOutput(name, source)) {
                ReportFailedCopy(property, source, target);
                // After a failed copy the URL goes back in as it was written, so it does not name
                // a file missing from the output.
                name = text;
            }
        } else {
            // A URL that normalises to nothing keeps its text.
            name = url.IsEmpty() ? text : url;
            if (mUnresolvedUrlCallback)
                (*mUnresolvedUrlCallback)(name, property);
        }
        // The index decides on the separator, not whether the text so far is empty, so an empty
        // first name still keeps its place.
        if (i > 0)
            updated += "|";
        updated += name;
    }
    // With updates off, the files are copied and the callback is called all the same, but nothing
    // is written or tracked.
    if (!UpdateProperties.Get())
        return;
    // Recorded before the property is set. An entry already there under that name is not replaced,
    // so a property handled twice reverts to its earliest value.
    if (TrackUpdatedProperties.Get() && owner)
        mTracked[owner].emplace(property.GetHierarchicalName().Buffer(), oldValue);
    property.Set(updated);
}
