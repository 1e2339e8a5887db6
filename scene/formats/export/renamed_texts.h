#pragma once

// What a writer had to change in the names it writes, because its format
// cannot hold a byte, a blank or a length: one line per kind of object,
// each name given and written quoted as notes quote file texts (control
// bytes, quotes and what is no UTF-8 as \xNN):
//   renamed 2 materials: "Material.001" as "Material_001", "2 - Default" as "2___Default"

#include <map>
#include <string>
#include <utility>
#include <vector>

class ZevManager;
class ZevNode;
class ZevObject;
class ZevScene;

class ZevRenamedTexts {
public:
    // The kind as one and as many ("material", "materials").
    ZevRenamedTexts(const char* one, const char* many) : mOne(one), mMany(many) {}

    // A name written otherwise than given; an unchanged one is no renaming.
    void Add(const std::string& given, const std::string& written);
    bool IsEmpty() const { return mRenamed.empty(); }
    void Clear() { mRenamed.clear(); }

    // The line, empty when nothing was renamed.
    std::string Line() const;
    // The line added to the manager's "Reading or writing file." entry.
    void Note(ZevManager& manager) const;

private:
    std::string mOne;
    std::string mMany;
    std::vector<std::pair<std::string, std::string>> mRenamed;
};

// The names of a scene's objects (its nodes, their objects, materials,
// textures, takes) before a writer renames them for its format: to say
// afterwards which of the nodes it wrote came out under another, and to
// name an object in a message as the scene gave it.
class ZevNamesBefore {
public:
    explicit ZevNamesBefore(ZevScene& scene);

    // The name the object had when the scene was taken; null for an object
    // made since.
    const char* GivenName(const ZevObject& object) const;
    // Each node of the list whose name changed since.
    void AddRenamed(const std::vector<const ZevNode*>& written, ZevRenamedTexts& renamed) const;

private:
    std::map<const ZevObject*, std::string> mNames;
};
