#pragma once

// What the ZEV readers share when they read a file's connections. The node
// tree the connections build stays a tree, and loses no node, whatever the
// file says: a link that would put the root under a node, give a node a
// second parent or close a loop is not made; after the links, every node
// the file read that stands under no node goes under the root rather than
// being lost with its subtree. A connection left out is said with its place
// in the file, through the file notification, as is a field among the
// connections that is none.

#include "scene/core/zev_property.h"
#include "scene/core/zev_string.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ZevManager;
class ZevNode;
class ZevObject;
class ZevScene;
class ZevStreamFieldFile;

// Why an object may not be linked to itself, for a note.
ZevString ZevSelfLinkRefusal(const ZevObject& object);

// Why child may not go under parent: empty when it may (also when it stands
// there already), else the reason for a note ("Model::b stands under
// Model::a already").
ZevString ZevNodeLinkRefusal(const ZevNode& child, const ZevNode& parent, const ZevNode* root);

// The ends of one connection record as a reader found them: objects, and
// a property of either when the record names one.
struct ZevReadConnectionEnds {
    ZevObject* source = nullptr;
    ZevObject* destination = nullptr;
    ZevProperty sourceProperty;
    ZevProperty destinationProperty;
};

// Links the ends once: property to property, property to object, object to
// property, or object to object (again only when mayRepeat). Empty when the
// link is made or stands already; else why it is not made: an object
// linked to itself, or a link of two nodes that cannot stand.
ZevString ZevMakeReadConnection(const ZevReadConnectionEnds& ends, const ZevNode* root, bool mayRepeat);

// A text read from the file as a note quotes it: between double quotes,
// each byte of a control character, a quote, a backslash or what is no
// well-formed UTF-8 as \xNN.
ZevString ZevQuotedInNote(const char* text);

// Why one connection record is left out (the first reason found) and the
// note that says so.
class ZevConnectionLeftOut {
public:
    explicit ZevConnectionLeftOut(const char* kind) : mKind(kind) {}
    // Keeps the first reason given; an empty one is none.
    void Because(const ZevString& why);
    bool IsLeftOut() const { return !mWhy.IsEmpty(); }
    // The record's next value as the end the reader calls what ("source",
    // "destination property"): an id, or a name. When the record ends before
    // it, or an id's value is no integer, that is the reason and the answer
    // is false. shown gets the end as the note gives it.
    bool ReadId(ZevStreamFieldFile& file, const char* what, int64_t& id, ZevString& shown);
    bool ReadName(ZevStreamFieldFile& file, const char* what, std::string& name, ZevString& shown);
    // An end naming what no record of the file holds.
    void NoObjectNamed(const char* name);
    void NoObjectWithId(int64_t id);
    // The property of the name on the object (by its hierarchical name, or
    // its name alone); when the object lacks it, that is the reason.
    ZevProperty PropertyOf(ZevObject* object, const char* name, bool hierarchical);
    // "line 12: connection "OO" 4 to 9: no object has the id 9; left out";
    // place may be empty.
    ZevString Note(const ZevString& place, const ZevString& source, const ZevString& destination) const;

    // An end as a note gives it: the object's, then the property's when the
    // record names one.
    static ZevString End(const ZevString& object, const ZevString& property);
    // "line 12: connection of the unknown kind "OX"; left out".
    static ZevString UnknownKind(const ZevString& place, const char* kind);

private:
    ZevString mKind;
    ZevString mWhy;
};

// Adds one line to the "Reading or writing file." notification of the
// manager, when it has one.
void ZevSayRead(ZevManager& manager, const ZevString& detail);

// Says each field of the current block (the connections) whose name is not
// recordName (a connection's name damaged, values run into a name), with its
// place: "line 12: "Conect" among the connections is no connection; left
// out".
void ZevSayStrayConnectionFields(ZevStreamFieldFile& file, const char* recordName, ZevManager& manager);

// Puts each of the count nodes of the scene that stands under no node under
// its root, saying so, in their order; the root itself and the node of the
// scene's camera switcher stay where they are. The number put there.
int ZevKeepUnplacedNodes(ZevScene& scene, ZevNode* const* nodes, size_t count, ZevManager& manager);
