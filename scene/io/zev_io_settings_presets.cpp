// Preset files: the option tree, or one branch, as an XML document with one
// element per option. Reading applies flags, English labels and values to
// options that exist and never creates any. Preset files come from users:
// the parser never reaches the network, loads no DTD and expands no entity,
// numbers are read and written the same in every locale, and a bad number
// reads as 0.

#include "scene/io/zev_io_settings.h"

#include "scene/core/zev_data_type_registry.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_xml_document_helper.h"
#include "scene/core/zev_xml_text.h"
#include "scene/core/zev_xml_document_writer.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace {

// Ties an attribute name in the file to the property flag it carries. NotSavable has no row in the
// table below, so a preset cannot change which options are loaded.
struct PresetFlagAttribute {
    const char* name;
    uint32_t flag;
};

// The order they are read in; writing follows the file layout instead.
constexpr PresetFlagAttribute kPresetFlagAttributes[] = {
    {"UIG", kZevIOFlagGroup},  {"UIBG", kZevIOFlagBoolGroup}, {"UID", kZevIOFlagDisabled},
    {"UIH", kZevIOFlagHidden}, {"UIX", kZevIOFlagGroupState}, {"UIP", kZevIOFlagGroupPresentation},
};

// Has to equal the root name that ZevIOSettings::GetProperty recognises, since WritePresetFile
// passes it there as a path.
constexpr char kPresetRootName[] = "IOSRoot";

// A name must be an XML name, which never holds a space.
bool IsPresetXmlName(const char* name) { return ZevIsXmlName(name); }

ZevString PresetIntText(int value)
{
    // The longest 32-bit value, "-2147483648", takes 11 characters. to_chars writes no terminator,
    // so the length is taken from the end pointer it returns.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return ZevString(buffer, static_cast<size_t>(result.ptr - buffer));
}

// The shortest text that reads back to the same double.
ZevString PresetDoubleText(double value)
{
    // The shortest round-trip form of a double needs at most 24 characters, as in
    // "-2.2250738585072014e-308", so the conversion cannot run out of room.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return ZevString(buffer, static_cast<size_t>(result.ptr - buffer));
}

// An attribute's text, freed on every way out; null when absent.
class PresetAttribute {
public:
    PresetAttribute(xmlNode* element, const char* name) : mText(ZevIOSettings::GetXmlAttributeString(element, name)) {}
    ~PresetAttribute() { ZevIOSettings::FreeXmlString(mText); }
    // The destructor frees the text, so a copy would free it a second time.
    PresetAttribute(const PresetAttribute&) = delete;
    PresetAttribute& operator=(const PresetAttribute&) = delete;
    // Tells absent from empty: an attribute written as v="" counts as present.
    explicit operator bool() const { return mText != nullptr; }
    // The pointer belongs to this object and is gone once it leaves scope.
    const char* Get() const { return mText ? mText->Buffer() : nullptr; }
    bool Is(const char* text) const { return mText && std::strcmp(mText->Buffer(), text) == 0; }

private:
    ZevString* mText;
};

enum class PresetValueKind { String, Bool, Number, Integer, Time, Enum, Other };

// Exact, case-sensitive match on the type name. Null or an unlisted name gives Other, which the
// writer stores without a value and PresetKindOfElement examines further.
PresetValueKind PresetKindOfName(const char* name)
{
    struct Row {
        const char* name;
        PresetValueKind kind;
    };
    static constexpr Row kRows[] = {
        {"Bool", PresetValueKind::Bool},     {"Number", PresetValueKind::Number}, {"KString", PresetValueKind::String},
        {"Enum", PresetValueKind::Enum},     {"Dader", PresetValueKind::Enum},    {"Integer", PresetValueKind::Integer},
        {"Time", PresetValueKind::Time},     {"Warning", PresetValueKind::String},
    };
    for (const Row& row : kRows) {
        if (name && std::strcmp(name, row.name) == 0)
            return row.kind;
    }
    return PresetValueKind::Other;
}

// Here and in the other writers valid is only ever lowered, never raised again, so a single
// failure anywhere in the tree fails the whole save.
void SetPresetFlagAttribute(xmlNode* element, const char* name, bool on, bool& valid)
{
    if (!ZevIOSettings::AddXmlAttribute(element, name, on ? "1" : "0"))
        valid = false;
}

void SetPresetTextAttribute(xmlNode* element, const char* name, const char* text, bool& valid)
{
    // Text XML cannot hold would make a file nothing reads back.
    if (!text || !ZevIsXmlText(text) || !ZevIOSettings::AddXmlAttribute(element, name, text))
        valid = false;
}

// Writes the value as "v" plus whatever the kind adds, in the form ReadPresetValue expects. Kind
// Other adds nothing, so such an option has no "v" and keeps its current value when the file is
// read.
void WritePresetValue(const ZevProperty& option, xmlNode* element, PresetValueKind kind, bool& valid)
{
    switch (kind) {
    case PresetValueKind::Bool:
        SetPresetTextAttribute(element, "v", option.Get<bool>() ? "1" : "0", valid);
        break;
    case PresetValueKind::Integer:
        // The temporary string lives until the end of the full statement, so its buffer remains
        // valid during the call. Limits are kept as doubles and lose their fraction here: 2.9 is
        // written as 2.
        SetPresetTextAttribute(element, "v", PresetIntText(option.Get<int32_t>()).Buffer(), valid);
        if (option.HasMinLimit())
            SetPresetTextAttribute(element, "min", PresetIntText(static_cast<int>(option.GetMinLimit())).Buffer(),
                                   valid);
        if (option.HasMaxLimit())
            SetPresetTextAttribute(element, "max", PresetIntText(static_cast<int>(option.GetMaxLimit())).Buffer(),
                                   valid);
        break;
    case PresetValueKind::Number:
        SetPresetTextAttribute(element, "v", PresetDoubleText(option.Get<double>()).Buffer(), valid);
        if (option.HasMinLimit())
            SetPresetTextAttribute(element, "min", PresetDoubleText(option.GetMinLimit()).Buffer(), valid);
        if (option.HasMaxLimit())
            SetPresetTextAttribute(element, "max", PresetDoubleText(option.GetMaxLimit()).Buffer(), valid);
        break;
    case PresetValueKind::Time: {
        // Zeroed, so it is an empty, terminated string until the time text is filled in.
        char text[101] = {};
        option.Get<ZevTime>().GetTimeString(text, sizeof(text), 5);
        SetPresetTextAttribute(element, "v", text, valid);
        break;
    }
    case PresetValueKind::String:
        SetPresetTextAttribute(element, "v", option.Get<ZevString>().Buffer(), valid);
        break;
    case PresetValueKind::Enum: {
        const int selected = option.Get<int32_t>();
        // With a negative selection neither "enumSelected" nor "v" is written. Reading then stops
        // at the missing "v" and leaves the option as it is, item list included.
        if (selected >= 0) {
            const char* item = option.GetEnumValue(selected);
            SetPresetTextAttribute(element, "enumSelected", item ? item : "", valid);
            SetPresetTextAttribute(element, "v", PresetIntText(selected).Buffer(), valid);
        }
        // Items A and B with B selected give enumSelected="B", v="1", enumItem_0="A" and
        // enumItem_1="B". The numbers must run without a gap because reading stops at the first
        // one missing, so an item without text is written as an empty one.
        for (int i = 0; i < option.GetEnumCount(); ++i) {
            const ZevString name = ZevString("enumItem_") + PresetIntText(i);
            const char* item = option.GetEnumValue(i);
            SetPresetTextAttribute(element, name.Buffer(), item ? item : "", valid);
        }
        break;
    }
    case PresetValueKind::Other:
        break;
    }
}

// Items the file names that the option lacks are added; then the index.
void ReadPresetEnum(ZevIOSettings& settings, ZevProperty& option, xmlNode* element)
{
    for (int i = 0;; ++i) {
        const ZevString name = ZevString("enumItem_") + PresetIntText(i);
        const PresetAttribute item(element, name.Buffer());
        if (!item)
            break;
        // The comparison ignores case, so "fast" from the file is not added beside an existing
        // "Fast". New items go in after the option's own, which may give them other indices than
        // in the file.
        if (!settings.HasEnumItem(option, item.Get()))
            option.AddEnumValue(item.Get());
    }
    option.Set(static_cast<int32_t>(0));
    option.Set(static_cast<int32_t>(XmlDocumentHelper::GetIntAttribute(element, "v", 0)));
    // The text takes precedence over the index, since the lists can differ. If the file was saved
    // with A, B and B selected, v is 1; in an option that lists C, A, B that index means A, while
    // the text finds B at 2. This match is case-sensitive, and without one the index from "v"
    // stands.
    const PresetAttribute selected(element, "enumSelected");
    if (selected) {
        const int index = settings.FindEnumItemIndex(option, selected.Get(), false);
        if (index >= 0)
            option.Set(static_cast<int32_t>(index));
    }
}

void ReadPresetValue(ZevIOSettings& settings, ZevProperty& option, xmlNode* element, PresetValueKind kind)
{
    // Without "v" nothing is touched, not even the limits. Groups are written without it, so they
    // pass through here unchanged.
    const PresetAttribute value(element, "v");
    if (!value)
        return;
    switch (kind) {
    case PresetValueKind::String:
        option.Set(ZevString(value.Get()));
        break;
    case PresetValueKind::Integer:
        option.Set(static_cast<int32_t>(XmlDocumentHelper::GetIntAttribute(element, "v", 0)));
        // A limit missing from the file leaves the option's present one in place instead of
        // removing it.
        if (XmlDocumentHelper::HasAttribute(element, "min"))
            option.SetMinLimit(XmlDocumentHelper::GetIntAttribute(element, "min", 0));
        if (XmlDocumentHelper::HasAttribute(element, "max"))
            option.SetMaxLimit(XmlDocumentHelper::GetIntAttribute(element, "max", 0));
        break;
    case PresetValueKind::Number:
        option.Set(XmlDocumentHelper::GetDoubleAttribute(element, "v", 0.0));
        if (XmlDocumentHelper::HasAttribute(element, "min"))
            option.SetMinLimit(XmlDocumentHelper::GetDoubleAttribute(element, "min", 0.0));
        if (XmlDocumentHelper::HasAttribute(element, "max"))
            option.SetMaxLimit(XmlDocumentHelper::GetDoubleAttribute(element, "max", 0.0));
        break;
    case PresetValueKind::Bool:
        // Only the exact text "1" is true; "true" or "yes" reads as false.
        option.Set(value.Is("1"));
        break;
    case PresetValueKind::Time: {
        ZevTime time;
        // A text that does not parse as a time leaves the old value, whereas a bad number in the
        // cases above is stored as 0.
        if (time.SetTimeString(value.Get()))
            option.Set(time);
        break;
    }
    case PresetValueKind::Enum:
        ReadPresetEnum(settings, option, element);
        break;
    case PresetValueKind::Other:
        break;
    }
}

// The kind "dt" names; the string kind when absent or unknown, and the
// string-like registered types ("Presets", "Statistics", "Units") by their
// own value type.
PresetValueKind PresetKindOfElement(xmlNode* element)
{
    // The file decides how "v" is parsed, not the option's own data type.
    const PresetAttribute type(element, "dt");
    if (!type)
        return PresetValueKind::String;
    const PresetValueKind kind = PresetKindOfName(type.Get());
    if (kind != PresetValueKind::Other)
        return kind;
    for (const char* registered : {"Presets", "Statistics", "Units"}) {
        if (type.Is(registered)) {
            // These names are not in the table of PresetKindOfName, and whether they are enums
            // depends on how the type is registered, so the registry is asked at run time.
            const ZevDataType& dataType = ZevGetDataTypeFromName(registered);
            return dataType.GetType() == eZevTypeEnum ? PresetValueKind::Enum : PresetValueKind::String;
        }
    }
    return PresetValueKind::String;
}

void SetPresetLabel(ZevIOOptionInfo* info, const char* label)
{
    // A missing label keeps the old one, while an empty label replaces it. Other language slots
    // are not touched.
    if (info && label && info->labels.GetCount() > 0)
        info->labels.SetStringAt(0, label);
}

} // namespace

// ---- XML helpers

xmlNode* ZevIOSettings::FindXmlChildElement(xmlNode* node, const char* name)
{
    if (!node || !IsPresetXmlName(name))
        return nullptr;
    // Looks at direct children only and returns the first match. Text and comment nodes between
    // the elements are passed over.
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, ZevXmlText(name)) == 0)
            return child;
    }
    return nullptr;
}

xmlNode* ZevIOSettings::AddXmlChildElement(xmlNode* parent, const char* name, const char* text)
{
    if (!parent || !IsPresetXmlName(name) || (text && !ZevIsXmlText(text)))
        return nullptr;
    // xmlNewTextChild escapes characters such as "&" and "<" in the text, while xmlNewChild would
    // take an ampersand as the start of an entity reference.
    return xmlNewTextChild(parent, nullptr, ZevXmlText(name), text ? ZevXmlText(text) : nullptr);
}

xmlAttr* ZevIOSettings::AddXmlAttribute(xmlNode* element, const char* name, const char* value)
{
    if (!element || !IsPresetXmlName(name))
        return nullptr;
    // xmlNewProp appends without looking for an attribute of the same name, so a caller must add
    // each name to an element just once.
    return xmlNewProp(element, ZevXmlText(name), value ? ZevXmlText(value) : nullptr);
}

ZevString* ZevIOSettings::GetXmlAttributeString(xmlNode* element, const char* name)
{
    if (!element || !IsPresetXmlName(name))
        return nullptr;
    // libxml2 allocates this string, so it goes back through xmlFree, whether or not the copy
    // could be made. The copy sits in a ZevMalloc block, which is what FreeXmlString expects. Null
    // therefore means absent or out of memory.
    xmlChar* text = xmlGetNoNsProp(element, ZevXmlText(name));
    if (!text)
        return nullptr;
    void* block = ZevMalloc(sizeof(ZevString));
    ZevString* result = block ? new (block) ZevString(ZevPlainText(text)) : nullptr;
    xmlFree(text);
    return result;
}

ZevString* ZevIOSettings::GetXmlTextContent(xmlNode* element)
{
    // Reads the first child and no further: for <a>x<b/>y</a> the result is "x", and an element
    // that starts with a comment or a child element gives null.
    if (!element || !element->children || element->children->type != XML_TEXT_NODE)
        return nullptr;
    const xmlChar* content = element->children->content;
    void* block = ZevMalloc(sizeof(ZevString));
    return block ? new (block) ZevString(content ? ZevPlainText(content) : "") : nullptr;
}

void ZevIOSettings::FreeXmlString(ZevString* text)
{
    if (!text)
        return;
    // Undoes the placement new of the two getters above: the destructor is run by hand, then the
    // block is freed.
    text->~ZevString();
    ZevFree(text);
}

// ---- writing

void ZevIOSettings::WritePresetOption(const ZevProperty& option, xmlDoc* document, xmlNode* parent, bool& valid) const
{
    // Returning here leaves out the whole branch, so savable options below a group that is not
    // savable are not written either.
    if (!option.IsValid() || option.GetFlag(kZevIOFlagNotSavable))
        return;
    const bool isRoot = option == GetRootProperty();
    const char* name = isRoot ? GetName() : option.GetNameAsCStr();
    xmlNode* element = nullptr;
    // Only the first call comes without a parent; its element becomes the document's root. Deeper
    // calls attach to the element of the option above.
    if (parent) {
        element = AddXmlChildElement(parent, name, nullptr);
    } else if (IsPresetXmlName(name)) {
        element = xmlNewDocNode(document, nullptr, ZevXmlText(name), nullptr);
        if (element)
            xmlDocSetRootElement(document, element);
    }
    if (!element) {
        // Children are skipped as well, as they have no element to go under. The elements made so
        // far belong to the document and are freed with it.
        valid = false;
        return;
    }

    const bool group = option.GetFlag(kZevIOFlagGroup);
    const bool boolGroup = option.GetFlag(kZevIOFlagBoolGroup);
    const char* typeName = option.GetPropertyDataType().GetName();
    const bool isBool = typeName && std::strcmp(typeName, "Bool") == 0;
    SetPresetFlagAttribute(element, "UIH", option.GetFlag(kZevIOFlagHidden), valid);
    SetPresetFlagAttribute(element, "UID", option.GetFlag(kZevIOFlagDisabled), valid);
    SetPresetFlagAttribute(element, "UIG", group, valid);
    // The attributes depend on the option: UIBG is written for Bool options, UIX for either kind
    // of group and UIP for plain groups. An attribute left out keeps the flag as it is when the
    // file is read.
    if (isBool)
        SetPresetFlagAttribute(element, "UIBG", boolGroup, valid);
    if (group || boolGroup)
        SetPresetFlagAttribute(element, "UIX", option.GetFlag(kZevIOFlagGroupState), valid);
    if (group)
        SetPresetFlagAttribute(element, "UIP", option.GetFlag(kZevIOFlagGroupPresentation), valid);
    SetPresetTextAttribute(element, "lbENU", option.GetLabel(true).Buffer(), valid);
    // A group is a container, so it gets neither a type nor a value. A Bool option that acts as a
    // group through UIBG alone still gets both.
    if (!group) {
        SetPresetTextAttribute(element, "dt", typeName ? typeName : "", valid);
        WritePresetValue(option, element, PresetKindOfName(typeName), valid);
    }

    for (ZevProperty child = option.GetChild(); child.IsValid(); child = child.GetSibling())
        WritePresetOption(child, document, element, valid);
}

bool ZevIOSettings::WritePresetFile(const char* path) { return WriteOptionPresetFile(path, kPresetRootName); }

bool ZevIOSettings::WriteOptionPresetFile(const char* path, const char* optionPath)
{
    const ZevProperty option = GetProperty(optionPath);
    if (!option.IsValid() || !path || !*path)
        return false;
    xmlDoc* document = xmlNewDoc(ZevXmlText("1.0"));
    if (!document)
        return false;
    bool valid = true;
    // If the option itself is not savable, this adds no element and leaves valid true. The check
    // for a root element below then makes the save fail instead of writing an empty document.
    WritePresetOption(option, document, nullptr, valid);
    // A name or text XML cannot hold fails the save rather than leave a
    // file that reads back wrong.
    const bool saved = valid && xmlDocGetRootElement(document) && ZevSaveXmlDocument(document, path);
    // The document is freed whether or not the save worked, and every element added to it goes
    // along.
    xmlFreeDoc(document);
    return saved;
}

// ---- reading

void ZevIOSettings::ReadPresetOption(xmlNode* element, const ZevProperty& parent)
{
    // Line breaks and indentation between elements arrive as text nodes and are dropped here.
    if (element->type != XML_ELEMENT_NODE)
        return;
    // Options that are never saved are never loaded either.
    ZevProperty option = parent.Find(ZevPlainText(element->name), true);
    // An element that matches no option directly under the parent is dropped with everything below
    // it. Names are not searched for elsewhere in the tree.
    if (!option.IsValid() || option.GetFlag(kZevIOFlagNotSavable))
        return;

    {
        const PresetAttribute label(element, "lbENU");
        SetPresetLabel(GetOptionInfo(option), label.Get());
    }
    const PresetValueKind kind = PresetKindOfElement(element);
    for (const PresetFlagAttribute& attribute : kPresetFlagAttributes) {
        const PresetAttribute flag(element, attribute.name);
        // Three outcomes: UIH="1" hides the option, UIH="0" or any other text shows it, and no UIH
        // leaves it as it was.
        if (flag)
            option.ModifyFlag(attribute.flag, flag.Is("1"));
    }
    ReadPresetValue(*this, option, element, kind);

    // Runs for options with a value too, not just for groups, since any option can have others
    // below it.
    for (xmlNode* child = element->children; child; child = child->next)
        ReadPresetOption(child, option);
}

bool ZevIOSettings::ReadPresetFile(const char* path)
{
    if (!path || !ZevFileUtils::Exist(path))
        return false;
    // The nodes used below are part of this document, so the holder stays in scope until the
    // function returns.
    const XmlDocumentHolder document(XmlDocumentHelper::ReadFile(path));
    xmlNode* root = document.Get();
    if (!root)
        return false;
    // The root element's name serves as the path: "IOSRoot" gives the tree's root, another name is
    // looked up directly beneath it. For this element only the label is applied; its own flags and
    // value are not read.
    const ZevProperty option = GetProperty(ZevPlainText(root->name));
    if (option.IsValid()) {
        const PresetAttribute label(root, "lbENU");
        SetPresetLabel(GetOptionInfo(option), label.Get());
        for (xmlNode* child = root->children; child; child = child->next)
            ReadPresetOption(child, option);
    }
    // Means that the file was read as XML, not that an option changed: a root element that matches
    // no option also ends here.
    return true;
}

// ---- the documents folder

ZevString ZevIOSettings::GetDocumentsFolder()
{
    ZevString folder;
    const char* configured = std::getenv("XDG_DOCUMENTS_DIR");
    // A configured folder is taken as it is, without testing that it exists. The fallback under
    // HOME has to be an existing directory, otherwise the result stays empty.
    if (configured && *configured) {
        folder = configured;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        ZevString candidate(home);
        candidate += "/Documents";
        struct stat status;
        if (stat(candidate.Buffer(), &status) == 0 && S_ISDIR(status.st_mode))
            folder = candidate;
    }
    // Several trailing separators are removed one at a time, so "/docs//" becomes "/docs". The
    // length test keeps a plain "/" from turning into an empty string, which would mean unknown.
    while (folder.GetLength() > 1 && folder.Buffer()[folder.GetLength() - 1] == '/')
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

namespace {

ZevString DocumentsPresetPath(const char* subFolder, const char* fileName)
{
    ZevString path = ZevIOSettings::GetDocumentsFolder();
    // Nothing is put between the folder and the sub folder, so subFolder has to bring its own
    // leading separator: "/docs", "/Presets" and "a.xml" give "/docs/Presets//a.xml". POSIX treats
    // the doubled separator inside a path as one.
    path += subFolder ? subFolder : "";
    path += "//";
    path += fileName ? fileName : "";
    return path;
}

} // namespace

bool ZevIOSettings::ReadPresetFromDocuments(const char* subFolder, const char* fileName)
{
    // The temporary path lives until ReadPresetFile returns, so passing its buffer on is enough.
    return ReadPresetFile(DocumentsPresetPath(subFolder, fileName).Buffer());
}

bool ZevIOSettings::WriteOptionPresetToDocuments(const char* subFolder, const char* fileName, const char* optionPath)
{
    // The sub folder has to exist beforehand, as nothing on this path creates it before the save.
    return WriteOptionPresetFile(DocumentsPresetPath(subFolder, fileName).Buffer(), optionPath);
}

bool ZevIOSettings::LocalMachineKeyExists(const char* /*subKey*/) { return false; }
