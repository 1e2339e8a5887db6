#pragma once

// What a mesh's layers hold that a format may drop: normals of its own,
// UV sets that map something, vertex colours.

class ZevLayerContainer;
class ZevLayerElementUV;
class ZevMesh;

// Whether some layer's normals are the mesh's own: neither the flat
// normals of its polygons nor those each control point shares (its
// corners' normals summed), counter-clockwise, which readers compute from
// the shape alone. Zero normals say nothing.
bool ZevHasOwnNormals(ZevMesh& mesh);

// Whether the set holds a coordinate other than (0, 0): a set of only
// zeros is a reader's stand-in for none.
bool ZevUVSetMaps(ZevLayerElementUV& set);

// Whether the two sets give every corner the same coordinates in the same
// way (a copy of one another).
bool ZevSameUVSet(ZevLayerElementUV& a, ZevLayerElementUV& b);

// Whether some layer holds vertex colours.
bool ZevHasVertexColours(ZevLayerContainer& geometry);
