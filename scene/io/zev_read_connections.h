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
#include "scene/io/zev_read_link_places.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>

class ZevManager;
class ZevNode;
class ZevObject;
class ZevScene;
class ZevStreamFieldFile;

// Why an object may not be linked to itself, for a note.
ZevString ZevSelfLinkRefusal(const ZevObject& object);

// Why a link to a node was not made where the reader looks past the node
// to what it holds: "\"Model::a\" holds no geometry for \"Deformer::s\"".
ZevString ZevHoldsNothingFor(const ZevObject& node, const char* what, const ZevObject& source);

// Why child may not go under parent: empty when it may (also when it stands
// there already), else the reason for a note ("\"Model::b\" stands under
// \"Model::a\" already"), with the places of the links that stand in the
// way when places knows them (", by the connection at line 12").
ZevString ZevNodeLinkRefusal(const ZevNode& child, const ZevNode& parent, const ZevNode* root,
                             const ZevReadLinkPlaces* places = nullptr);

// Why source may not stand under destination in an object-to-object link:
// empty when it may. Nodes make the tree (ZevNodeLinkRefusal) and give a
// cluster its one link; node attributes and geometries stand on nodes that
// hold no other (a subdivision beside its level meshes) or as the parts of
// another attribute (a trimmed surface's surface and boundaries, a
// boundary's curves, a subdivision's meshes, the mesh a shape was made
// of), shapes on blend shape
// channels, materials on nodes, deformers on geometries, clusters and
// channels in one deformer, videos on textures; the root node stands under
// nothing and holds no attribute or material; curves, curve nodes, layers
// and stacks hold no part of the scene and stand in none, nor does a video
// hold one. Objects of other kinds link as the file says.
ZevString ZevObjectLinkRefusal(const ZevObject& source, const ZevObject& destination, const ZevNode* root,
                               const ZevReadLinkPlaces* places = nullptr);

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
// linked to itself, the root node on a property of the scene's content, a
// link of two objects that cannot stand (ZevObjectLinkRefusal), or one that
// another connection of the read made already (not made again, unless
// mayRepeat). A link of two objects made is kept in places, when given, at
// place.
ZevString ZevMakeReadConnection(const ZevReadConnectionEnds& ends, const ZevNode* root, bool mayRepeat,
                                ZevReadLinkPlaces* places = nullptr, const ZevReadPlace& place = ZevReadPlace());

// A text read from the file as a note quotes it: between double quotes,
// each byte of a control character, a quote, a backslash or what is no
// well-formed UTF-8 as \xNN.
ZevString ZevQuotedInNote(const char* text);

// One connection record after its kind, as a reader reads it: its values
// as the record holds them (whichever end turns out missing: a source, a
// source property, a destination, a destination property, each as the
// kind has them), why it is left out (the first reason found) and the note
// that says so.
class ZevConnectionRecord {
public:
    struct End {
        // The record holds it: a value (for an id, a whole integer).
        bool read = false;
        int64_t id = 0;
        std::string name;
        std::string property;
        // As the note gives it: the id or the quoted name, then the quoted
        // property.
        ZevString shown;
    };

    // Reads the values after the kind: ends named by ids (byId) or by full
    // names; "EP" records (fromDocument) have the document as their source
    // and one value not used before their destination.
    ZevConnectionRecord(ZevStreamFieldFile& file, const char* kind, bool byId, bool sourceProperty,
                        bool destinationProperty, bool fromDocument);

    // Keeps the first reason given; an empty one is none.
    void Because(const ZevString& why);
    bool IsLeftOut() const { return !mWhy.IsEmpty(); }
    // An end read whose object the reader did not find: left out quietly
    // when a record of the file holds it (one the reader did not make, of a
    // kind it does not read), else that no object holds it is the reason.
    void NotFound(const End& end, bool held);
    // The property of the name on the object (by its hierarchical name, or
    // its name alone); when the object lacks it, that is the reason.
    ZevProperty PropertyOf(ZevObject* object, const std::string& name, bool hierarchical);
    // The properties the record names looked up on the objects found
    // (hierarchically, or by their whole names), and the link made when
    // every end stands (ZevMakeReadConnection; mayRepeat, when given,
    // decides for two objects), kept in places at the record's place.
    void Link(ZevReadConnectionEnds& ends, const ZevNode* root,
              bool (*mayRepeat)(const ZevObject* source, const ZevObject* destination), bool hierarchical = true,
              ZevReadLinkPlaces* places = nullptr);
    // Says the record when it is left out ("line 12: connection "OO" 4 to
    // 9: no object has the id 9; left out"), and when it holds values past
    // its own (another record's, run into it).
    void SayWhenLeftOut(ZevStreamFieldFile& file, ZevManager& manager) const;

    // "line 12: connection of the unknown kind "OX"; left out".
    static void SayUnknownKind(ZevStreamFieldFile& file, const char* kind, ZevManager& manager);

    End source;
    End destination;

private:
    // The record's next value as the end's object (or, property, its
    // property): what says which it is in a note ("source").
    bool ReadValue(ZevStreamFieldFile& file, const char* what, bool property, End& end);

    ZevString mKind;
    // "line 12", "byte 863": where the record stands.
    ZevReadPlace mPlace;
    ZevString mWhy;
    bool mById;
    int mValuesOver = 0;
    bool mSourceProperty;
    bool mDestinationProperty;
};

// Each record of the current block (the objects) by its first value: the
// full names (ZEV 5 and 6) or the ids (ZEV 7) a connection may name, their
// objects made or not.
void ZevCollectRecordKeys(ZevStreamFieldFile& file, std::set<std::string>& names);
void ZevCollectRecordKeys(ZevStreamFieldFile& file, std::unordered_set<int64_t>& ids);

// Adds one line to the "Reading or writing file." notification of the
// manager, when it has one.
void ZevSayRead(ZevManager& manager, const ZevString& detail);

// Says the note with the place of the file's current field before it.
void ZevSayAtField(ZevStreamFieldFile& file, const ZevString& note, ZevManager& manager);

// Says each field of the current block (the connections) whose name is not
// recordName (a connection's name damaged, values run into a name), with its
// place: "line 12: "Conect" among the connections is no connection; left
// out".
void ZevSayStrayConnectionFields(ZevStreamFieldFile& file, const char* recordName, ZevManager& manager);

// Puts each of the count nodes of the scene that stands under no node under
// its root, saying so, in their order; the root itself and the node of the
// scene's camera switcher stay where they are, and what stands under that
// node (outside the tree with it) goes under the root too, said. The number
// put there.
int ZevKeepUnplacedNodes(ZevScene& scene, ZevNode* const* nodes, size_t count, ZevManager& manager);
