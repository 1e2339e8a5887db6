#pragma once

// Import and export options as a tree of typed properties under the
// object's root, addressed by "|"-separated paths such as
// "Import|AdvOptGrp|UnitsGrp|UnitsScale". Construction fills in the common
// import and export groups; readers and writers add their own options.

#include "scene/core/zev_object.h"
#include "scene/core/zev_string_list.h"
#include "scene/core/zev_time.h"
#include "scene/io/zev_io_direction_info.h"

#include <libxml/tree.h>

#include <cstdint>

// Property flags the option builders set.
inline constexpr uint32_t kZevIOFlagNotSavable = 0x40;
inline constexpr uint32_t kZevIOFlagDisabled = 0x8000;
inline constexpr uint32_t kZevIOFlagGroup = 0x10000;
inline constexpr uint32_t kZevIOFlagBoolGroup = 0x20000;
inline constexpr uint32_t kZevIOFlagGroupState = 0x40000;
inline constexpr uint32_t kZevIOFlagGroupPresentation = 0x100000;
inline constexpr uint32_t kZevIOFlagHidden = 0x400000;

// UI record attached to every option the builders create: one label per UI
// language, slot 0 the English one.
struct ZevIOOptionInfo {
    static constexpr int kLanguageCount = 7;

    void* reserved[3] = {nullptr, nullptr, nullptr};
    ZevStringList labels;
};

class ZevIOSettings : public ZevObject {
public:
    static ZevClassId ClassId;

    // Through the manager's factory; null without a manager or container.
    static ZevIOSettings* Create(ZevManagerInterface* manager, const char* name);
    static ZevIOSettings* Create(ZevObject* container, const char* name);

    ZevIOSettings(ZevManagerInterface* manager, const char* name);
    ZevClassId GetClassId() const override { return ClassId; }

    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;

    // ---- preset files (XML): the whole tree, or applied onto the options
    // that exist. Defined with the preset reader and writer.
    virtual bool ReadPresetFile(const char* path);
    virtual bool WritePresetFile(const char* path);
    // The option at the path becomes the document element; false when missing.
    bool WriteOptionPresetFile(const char* path, const char* optionPath);
    // The user's documents folder without a trailing separator; "" when unknown.
    static ZevString GetDocumentsFolder();
    // Documents folder + sub folder + "//" + file name.
    bool ReadPresetFromDocuments(const char* subFolder, const char* fileName);
    bool WriteOptionPresetToDocuments(const char* subFolder, const char* fileName, const char* optionPath);
    // No machine-wide registry here: always false.
    static bool LocalMachineKeyExists(const char* subKey);

    // ---- XML helpers of the preset files. Each refuses (null) an element
    // or attribute name that holds a space or is no XML name.
    static xmlNode* FindXmlChildElement(xmlNode* node, const char* name);
    static xmlNode* AddXmlChildElement(xmlNode* parent, const char* name, const char* text);
    static xmlAttr* AddXmlAttribute(xmlNode* element, const char* name, const char* value);
    // New strings owned by the caller, released with FreeXmlString; null
    // when absent.
    static ZevString* GetXmlAttributeString(xmlNode* element, const char* name);
    static ZevString* GetXmlTextContent(xmlNode* element);
    static void FreeXmlString(ZevString* text);

    // ---- builders: each returns the existing child of that name unchanged
    // in type, applies the flags and attaches a fresh info record.
    ZevProperty AddGroup(const char* name, const ZevDataType& type, const char* label);
    ZevProperty AddSubGroup(const ZevProperty& parent, const char* name, const ZevDataType& type,
                            const char* label, bool visible = true, bool savable = true, bool enabled = true);
    // The default, when given, is stored with the data type's own value type.
    ZevProperty AddOption(const ZevProperty& parent, const char* name, const ZevDataType& type, const char* label,
                          const void* defaultValue = nullptr, bool visible = true, bool savable = true,
                          bool enabled = true);
    ZevProperty AddOptionWithLimits(const ZevProperty& parent, const char* name, const ZevDataType& type,
                                    const char* label, const void* defaultValue, const double* minimum,
                                    const double* maximum, bool visible = true, bool savable = true,
                                    bool enabled = true);

    // ---- lookup: "IOSRoot" is the root; a leading "IOSRoot|" is dropped;
    // names are case-sensitive. Invalid when absent.
    ZevProperty GetProperty(const char* path) const;
    ZevProperty GetProperty(const ZevProperty& parent, const char* path) const;

    // ---- typed access by path: getters give the default for a missing
    // option, setters false.
    bool GetBoolProp(const char* path, bool defaultValue) const;
    bool SetBoolProp(const char* path, bool value);
    int GetIntProp(const char* path, int defaultValue) const;
    bool SetIntProp(const char* path, int value);
    double GetDoubleProp(const char* path, double defaultValue) const;
    bool SetDoubleProp(const char* path, double value);
    ZevString GetStringProp(const char* path, const char* defaultValue) const;
    void SetStringProp(const char* path, const char* value);
    ZevTime GetTimeProp(const char* path, const ZevTime& defaultValue) const;
    bool SetTimeProp(const char* path, const ZevTime& value);

    // ---- enum options: the value is an index into the item texts.
    int GetEnumSelectedIndex(const char* path, int defaultValue) const;
    // The default for a missing option or a selection of -1.
    ZevString GetEnumSelectedText(const char* path, const char* defaultValue) const;
    // No range check.
    bool SelectEnumIndex(const char* path, int index);
    // The first item equal ignoring case; nothing when none.
    void SelectEnumItem(const char* path, const char* text);
    // Case-sensitive; -1 when none or missing.
    int FindEnumItem(const char* path, const char* text) const;
    int FindEnumItemIndex(const ZevProperty& property, const char* text, bool ignoreCase) const;
    bool HasEnumItem(const ZevProperty& property, const char* text) const;
    // The first item equal ignoring case. Removing the selected item
    // selects 0; other selections stay as they are.
    void RemoveEnumItem(const char* path, const char* text);
    // Every item goes and 0 is selected; false when missing.
    bool ClearEnumItems(const char* path);

    // ---- flags and labels
    bool SetOptionFlag(const char* path, uint32_t flag, bool on);
    void SetOptionVisible(const ZevProperty& property, bool recursive, bool visible);
    // Null when the property has none.
    ZevIOOptionInfo* GetOptionInfo(const ZevProperty& property) const;
    // The current UI language's label, or slot 0 when that one is empty.
    ZevString GetOptionLabel(const ZevProperty& property) const;
    // Label slot 0 and the property's own label.
    void SetOptionLabel(const ZevProperty& property, const char* label);
    // The texts of the import merge modes 0..2; null for other indices.
    static const char* GetMergeModeDescription(int index);

    // ---- per-direction motion state
    ZevIODirectionInfo& GetImportInfo() { return mImportInfo; }
    ZevIODirectionInfo& GetExportInfo() { return mExportInfo; }
    int GetUILanguage() const { return mUILanguage; }

private:
    void WritePresetOption(const ZevProperty& option, xmlDoc* document, xmlNode* parent, bool& valid) const;
    void ReadPresetOption(xmlNode* element, const ZevProperty& parent);
    void AttachOptionInfo(ZevProperty& property);
    void ReleaseOptionInfos();
    bool OwnsInfo(const ZevIOOptionInfo* info) const;

    // Records this object made. Property user data lives on definitions a
    // class table may share, so ownership is tracked here, not there.
    ZevArray<ZevIOOptionInfo*> mInfos;
    int mUILanguage = 0;
    ZevIODirectionInfo mImportInfo;
    ZevIODirectionInfo mExportInfo;
};
