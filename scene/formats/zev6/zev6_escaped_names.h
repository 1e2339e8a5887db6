#pragma once

// Names the ZEV 6 readers' decoding would change on the way back: it cuts a
// name at "_ncl1_" and at "_ncl2_" (the tags the name encoding gives names
// two objects share, and their letter case) and before a last "(<digits>)".
// A name that holds a tag of its own cannot come back: the tag is made
// "_ncl1-" or "_ncl2-" before the encoding, told apart from every other
// name, and said. A name the encoding leaves untagged that ends in a
// parenthesised number is written with "()" behind it, which the decoding
// takes away, so it comes back as given.

#include <string>
#include <utility>
#include <vector>

class ZevManager;
class ZevObject;
class ZevScene;

class Zev6EscapedNames {
public:
    // Before the encoding; the names the scene gives are kept.
    void DefuseTags(ZevScene& scene);
    // The kept names given back once the file is written: a scene written
    // again is written with its own names, not those of the last file.
    void RestoreNames();
    // After it.
    static void KeepParenthesisedNumbers(ZevScene& scene);
    // The names the file holds otherwise than the scene gave them, one line
    // per kind, once the file is written.
    void Note(ZevManager& manager) const;

private:
    struct Renamed {
        const char* kind;
        std::string given;
        std::string written;
    };
    std::vector<Renamed> mRenamed;
    std::vector<std::pair<ZevObject*, std::string>> mGivenNames;
};
