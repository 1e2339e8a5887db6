#pragma once

// Renaming strategies make object names suitable for a file format before
// writing (encoding) and restore them after reading (decoding). The base
// keeps the name-space symbol and a map of the names met so far with their
// use counts, and offers the encodings every strategy shares:
//   "ZEVASC" and three decimal digits   one byte of the name
//   "ZEVCHR" and five hexadecimal digits one UTF-16 code unit (decoded only)
//   "_ncl1_" and a count                 a repeated name
//   "_ncl2_" ["ul" mask] ["lu" mask]     letters to lower / upper case
//   "Class::" in front                   a class prefix

#include "scene/core/zev_object_name.h"
#include "scene/core/zev_string.h"
#include "scene/model/zev_scene.h"

#include <initializer_list>
#include <memory>

class ZevScene;

// Every source object of the scene of the classes (or derived ones), class
// by class in the scene's order, handed to the visitor; true when any visit
// answered true.
template <typename Visit>
bool ZevVisitSceneObjectsOfClasses(ZevScene* scene, std::initializer_list<ZevClassId> classes, Visit visit)
{
    if (!scene)
        return false;
    bool changed = false;
    const ZevProperty& root = scene->GetRootProperty();
    for (const ZevClassId& classId : classes) {
        const ZevCriteria criteria = ZevCriteria::ObjectType(classId);
        const int count = root.GetSrcObjectCount(criteria);
        for (int i = 0; i < count; ++i) {
            if (ZevObject* object = root.GetSrcObject(criteria, i))
                changed = visit(object) || changed;
        }
    }
    return changed;
}

class ZevRenamingStrategy {
public:
    explicit ZevRenamingStrategy(int nameSpaceSymbol);
    // The name-space symbol ':'.
    ZevRenamingStrategy();
    virtual ~ZevRenamingStrategy();
    ZevRenamingStrategy(const ZevRenamingStrategy&) = delete;
    ZevRenamingStrategy& operator=(const ZevRenamingStrategy&) = delete;

    // Each answers whether a name changed.
    virtual bool DecodeScene(ZevScene* scene) = 0;
    virtual bool EncodeScene(ZevScene* scene) = 0;
    virtual bool DecodeString(ZevObjectName& name) = 0;
    virtual bool EncodeString(ZevObjectName& name, bool flag) = 0;
    // Forgets every name met.
    virtual void CleanUp();

    // The shared encodings work on the name in place and answer whether it
    // changed.
    //
    // Bytes that are neither ASCII letters or digits nor permitted become
    // "ZEVASC" codes; with the first-character test a first byte must be an
    // ASCII letter or permitted.
    static bool EncodeSpecialChars(ZevString& name, bool firstCharacterTest, const char* permitted);
    // The byte form when the name holds "ZEVASC", else the wide form. Only
    // well-formed codes decode (three decimal digits of 1..255; five
    // hexadecimal digits of 1..FFFF); anything else stays as text.
    static bool DecodeSpecialChars(ZevString& name);
    // Appends "_ncl1_" and the count; always true.
    static bool EncodeDuplicate(ZevString& name, int count);
    // Drops "_ncl1_" and what follows up to a later "_ncl2_". Without
    // "_ncl1_" a parenthesised number drops instead, with everything after
    // it: "Lamp(3)" becomes "Lamp" (a name of its own that ends so loses
    // that end too).
    static bool DecodeDuplicate(ZevString& name);
    // Applies an "_ncl2_" suffix's masks to the name's first 32 characters
    // and drops the suffix; a mask beyond 32 bits changes no letter.
    static bool DecodeCaseInsensitive(ZevString& name);
    // The name after its first "::".
    static ZevString NoPrefixName(const char* name);
    static ZevString NoPrefixName(const ZevString& name);

    int GetNameSpaceSymbol() const { return mNameSpaceSymbol; }

protected:
    // The steps every ZEV strategy shares. Encoding: a name met before
    // (compared with its case) gets "_ncl1_" and the new count, the record
    // takes its namespace from the last name-space symbol, and the name is
    // remembered. Decoding: "_ncl1_" counts drop and "_ncl2_" masks apply.
    // Each answers whether the name changed.
    bool EncodeRepeatedName(ZevObjectName& name);
    static bool DecodeNameTags(ZevObjectName& name);

    struct NameEntry {
        ZevString name;
        int count;
    };

    // Some entry of that name (the map may hold several); null when none.
    NameEntry* FindName(const char* name);
    // False when memory runs out (the name is then not remembered).
    bool AddName(const char* name, int count);
    void SetNamesCaseSensitive(bool caseSensitive);
    char NameSpaceCharacter() const { return static_cast<char>(mNameSpaceSymbol & 0xFF); }

private:
    class NameIndex;

    int mNameSpaceSymbol;
    std::unique_ptr<NameIndex> mNames;
};
