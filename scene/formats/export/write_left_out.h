#pragma once

// What a write leaves out of a scene because its format cannot hold it,
// worded once for the "Reading or writing file." notification: the objects
// of each kind it does not write (counted), the animation when the format
// holds none, the takes beside the one it writes, and what of the written
// objects the format drops (materials no polygon uses, material names,
// textures; the normals, UVs, vertex colours and smoothing groups of the
// meshes it writes, counted). A write that keeps everything says nothing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class ZevAnimStack;
class ZevFileWriter;
class ZevNode;
class ZevScene;
class ZevSurfaceMaterial;
class ZevTexture;

// What one writer's file holds of the scene it was given.
struct ZevWrittenContent {
    // Closes the line after "holds": "meshes only".
    std::string holds;
    // Whether the file holds the object of the node (its mesh, joint or
    // marker); nodes that carry no object are never counted.
    std::function<bool(const ZevNode&)> writesNode;
    // Nodes that hold no object of a kind counted and place nothing the file
    // holds (an object without faces, a group over a camera): a file of
    // meshes only has no place for them, and says them counted.
    bool holdsBareNodes = true;
    // Formats with motion hold that of one take, the one written.
    bool holdsMotion = false;
    const ZevAnimStack* take = nullptr;
    // Where the file does not hold the name of the take written: the name
    // the format's own reader gives that take (the motion formats' readers
    // name it after the file, ZevTakeNameOfFile). A take that moves and is
    // named otherwise (not unnamed) has its name said as not written.
    // Unset: the file keeps the take's name.
    std::optional<std::string> takeNameRead;
    // What the format drops of what it writes, worded ("the marker names").
    std::vector<std::string> dropped;
    // Skins, blend shapes and vertex caches; the geometry formats write the
    // meshes deformed instead.
    bool holdsDeformers = false;
    // The scene's information (its title, subject, author, keywords,
    // revision and comment), which only ZEV files hold: said when set.
    bool dropsSceneInformation = false;
    // NURBS surfaces and patches written as the triangles of their shape.
    int surfacesAsTriangles = 0;
    // Visible positions at exactly the origin, written as the format's gap.
    int originGaps = 0;
    // What the file drops of the written nodes, counted: their materials'
    // names (the colours kept; names the toolkit made up for stand-in
    // materials are no loss), their meshes' smoothing groups, and the
    // textures of their materials or meshes for which dropsTexture is true
    // (none when it is empty). A bare texture (a reader's stand-in for "no
    // texture") is never counted, a layered one only through its layers.
    bool dropsMaterialNames = false;
    bool dropsSmoothingGroups = false;
    std::function<bool(const ZevTexture&)> dropsTexture;
    // Materials of the written nodes the file leaves out for which
    // dropsMaterial is true (none when it is empty): those no polygon uses.
    // Their names are not counted again.
    std::function<bool(const ZevSurfaceMaterial&)> dropsMaterial;
    // What the file drops of the written meshes' layers, counted by mesh:
    // their own normals (not those readers compute from the shape alone),
    // the UV sets beside those it holds (a set of only zeros, a reader's
    // stand-in for none, is never counted) and their vertex colours.
    enum class UVSets {
        kAll,
        // Layer 0's diffuse set; sets equal to it lose nothing.
        kFirst,
        kNone
    };
    bool dropsNormals = false;
    UVSets uvSetsHeld = UVSets::kAll;
    bool dropsVertexColours = false;
    // Formats that hold motion but not that of materials (their colours and
    // amounts keyed in a take): the materials of the written nodes a take
    // animates, counted.
    bool dropsMaterialAnimation = false;
};

// The lines, without line ends, for a file of the extension ("obj"); names
// are quoted as the notes quote texts:
//   not written: 1 camera, 2 lights, the animation (.obj holds meshes only)
//   not written: 1 mesh, the take's name "walk" (.bvh holds one skeleton and its motion)
//   not written: 1 node without a mesh, 4 material names (.dxf holds meshes only)
//   not written: 2 material names, 1 texture, the smoothing groups of 1 mesh (.dxf holds meshes only)
//   not written: 1 material no polygon uses, the extra UV sets of 2 meshes (.obj holds meshes only)
//   not written: the animation of 1 material (.dae holds normals, not smoothing groups)
//   wrote take "bend"; left out "turn"
//   written as gaps: 3 positions at exactly (0, 0, 0) (.aoa writes a gap as 0 0 0)
//   written as triangles: 1 surface (.obj holds meshes only)
std::vector<std::string> ZevWordLeftOut(ZevScene& scene, const ZevWrittenContent& content,
                                        const std::string& extension);

// What the geometry writers (OBJ, DXF) hold: the meshes (NURBS and patches
// triangulated into meshes first), each deformed and placed as it stands,
// without their smoothing groups and vertex colours, and no node of its own.
ZevWrittenContent ZevMeshesOnlyContent();

// The same lines added to the manager's notification, for the extension the
// registry gives the writer.
void ZevNoteLeftOut(ZevFileWriter& writer, ZevScene& scene, const ZevWrittenContent& content);

// "the smoothing groups of 3 meshes", for a format that drops those of the
// meshes counted.
std::string ZevWordSmoothingGroups(int meshes);

// The name the motion formats' readers give the take of the file at the
// path: its file name without folders and extension.
std::string ZevTakeNameOfFile(const char* path);

// Whether the take moves anything: a curve on one of its layers, of a node,
// of a node's object or of one of its materials, whose keys hold more than
// one value.
bool ZevTakeMoves(ZevScene& scene, const ZevAnimStack* stack);
