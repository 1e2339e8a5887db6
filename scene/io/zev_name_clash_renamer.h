#pragma once

// Reversible renaming for formats with restricted names. Encoding replaces
// characters the format cannot hold, marks names that differ only in letter
// case with "_ncl2_" and masks of the changed letters ("ul": upper in the
// first name, lower here; "lu": the other way), numbers exact duplicates
// with "_ncl1_", and tags clashing namespace parts with "_NSclash" and a
// number. Decoding undoes the tags. Names come from files and scenes: any
// bytes, any length, numbers of any size are taken without overflow.

#include "scene/core/zev_string_list.h"
#include "scene/io/zev_name_renamer.h"

class ZevNode;

class ZevNameClashRenamer : public ZevNameRenamer {
public:
    enum EDirection { eEncode = 0, eDecode = 1 };
    enum EClashMode { eNoClashMode = 0, eNumberingPass = 1, eCasePass = 2 };

    ZevNameClashRenamer(int direction, bool onCreation);
    ~ZevNameClashRenamer() override;
    ZevNameClashRenamer(const ZevNameClashRenamer&) = delete;
    ZevNameClashRenamer& operator=(const ZevNameClashRenamer&) = delete;

    // Does nothing: the passes empty the map by changing the clash mode.
    void Clear() override {}
    bool Rename(ZevObjectName& name) override;
    // Not copyable: null.
    ZevNameRenamer* Clone() override { return nullptr; }

    // The namespace split off by the last decode.
    virtual const ZevString& GetNameSpacePrefix() const { return mNameSpacePrefix; }
    virtual void SetSourceSymbol(const char* symbol);
    // Its first character splits namespaces.
    virtual void SetTargetSymbol(const char* symbol);
    // True when the format tells letter cases apart: no case pass.
    virtual void SetCaseSensitive(bool caseSensitive) { mCaseSensitiveTarget = caseSensitive; }
    virtual void SetReplaceNonAlphanumeric(bool replace) { mReplaceNonAlphanumeric = replace; }
    virtual void SetPrefixLeadingDigit(bool prefix) { mPrefixLeadingDigit = prefix; }
    // Namespace parts met again below the first one of a node get
    // "_NSclash" and a count, in the node's name and its children's.
    virtual bool ResolveNameSpaceClashes(ZevNode* node, bool reset);
    virtual bool DecodeNameSpaceClashes(ZevNode* node);
    // Every part of the ancestors' namespaces, once each.
    virtual void CollectParentNameSpaces(ZevNode* node, ZevStringList& parts);
    virtual bool RenameNameSpace(ZevNode* node, const char* oldPart, const char* newPart);
    virtual bool EncodeName(ZevObjectName& name);
    virtual bool DecodeName(ZevObjectName& name);
    // Every byte that is no ASCII letter or digit nor the target symbol
    // becomes the replacement's first character. Without keepNameSpace the
    // text is first split at its last target symbol: the cleaned part
    // before goes to the namespace prefix.
    virtual void ReplaceNonAlphanumeric(ZevString& text, const char* replacement, bool keepNameSpace);

    // A new mode empties the name map.
    void SetClashMode(int mode);
    int GetClashMode() const { return mClashMode; }

private:
    NameCount* FindExact(const char* name);
    NameCount* FindIgnoringCase(const char* name);
    void Remember(const char* name);
    void ForgetNames();
    void ForgetNameSpaces();
    char SplitCharacter() const;
    ZevString ApplySourceSymbol(const char* name) const;
    // Sets the node's name and its namespace (the name up to its last
    // split character).
    void SetNodeNameAndNameSpace(ZevNode* node, const ZevString& name) const;
    NameCount* FindNameSpaceEntry(const char* part) const;
    void AddNameSpaceEntry(const char* part);
    // The namespace parts of the nodes above the one resolved: each level of
    // the walk down adds its own, so no node walks up its ancestors again.
    struct ParentParts;
    bool ResolveNameSpaceClashesBelow(ZevNode* node, ParentParts& parents);

    int mDirection;
    int mClashMode = eNoClashMode;
    // Owned entries, found exactly and ignoring case (the first of a case).
    ZevArray<NameCount*> mEntries;
    ZevSortedNameMap mExactNames{20};
    ZevSortedNameMap mFoldedNames{20};
    ZevArray<NameCount*> mNameSpaces;
    // The first entry of each namespace part, found exactly: a lookup per
    // part stays logarithmic in the parts met.
    ZevSortedNameMap mNameSpaceIndex{20};
    // Held as the renamer's record gives it; no rename depends on it yet.
    [[maybe_unused]] bool mOnCreation;
    bool mCaseSensitiveTarget = false;
    bool mReplaceNonAlphanumeric = true;
    bool mPrefixLeadingDigit = false;
    ZevString mNameSpacePrefix;
    ZevString mSourceSymbol{":"};
    ZevString mTargetSymbol{":"};
};
