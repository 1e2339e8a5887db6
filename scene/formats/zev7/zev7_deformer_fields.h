#pragma once

// The deformer and shape fields the ZEV 7 and ZEV 6 forms share. ZEV 7
// keeps lists of numbers as one array value per field, ZEV 6 as plain
// values of the field: the writers take a field sink that knows which, the
// readers a list form.

#include <functional>
#include <vector>

class ZevAffineMatrix;
class ZevBlendShapeChannel;
class ZevCache;
class ZevCluster;
class ZevDocument;
class ZevFieldFile;
class ZevGeometry;
class ZevGeometryBase;
class ZevGeometryWeightedMap;
class ZevManager;
class ZevMesh;
class ZevShape;
class ZevStreamFieldFile;
class Zev7GeometryFieldSink;

enum class Zev7ListForm { eArrays, eValueLists };

// The first polygon-vertex position of each control point; -1 for a
// point no polygon uses. Shape normal offsets of a mesh whose normals are
// by polygon vertex are stored for these positions.
std::vector<int> Zev7FirstPolygonVertexOfPoints(const ZevMesh& mesh);

// ---- writing
// "Mode" to "TransformParent" of a cluster record, after its property
// block; as value lists "Indexes" and "Weights" are written even empty.
void Zev7WriteClusterFields(Zev7GeometryFieldSink& sink, ZevCluster& cluster);
// "Version" to the "IndexMapping" fields of a weighted-map record.
void Zev7WriteWeightedMapFields(ZevFieldFile& file, ZevGeometryWeightedMap& weightedMap);
// The points where shape and base differ: by more than 1e-6 in a
// coordinate, or (exact) at all, a coordinate that is not a number
// counting as different.
std::vector<int> Zev7FindChangedControlPoints(const ZevGeometryBase& shape, const ZevGeometryBase& base, bool exact);
// "Indexes", "Vertices" and, for a mesh base with normals, "Normals": the
// shape's offsets from its base at the points it moves, the single index 0
// with zero offsets when it moves none or the counts differ.
void Zev7WriteShapeOffsetFields(Zev7GeometryFieldSink& sink, ZevShape& shape, ZevGeometry& base, bool exact);

// visit(channel, shape) for the first target shape of every channel of
// every blend shape of the geometry, in order.
void Zev7ForEachFirstTargetShape(ZevGeometry& geometry,
                                 const std::function<void(ZevBlendShapeChannel&, ZevShape&)>& visit);

// ---- reading
// n doubles of the current field: the first values present, 0 after them.
void Zev7ReadDoubleList(ZevFieldFile& file, int n, double* target, Zev7ListForm form);
// "Mode" (normalize unless named) and "UserData" of either cluster form.
void Zev7ReadClusterModeAndUserData(ZevFieldFile& file, ZevCluster& cluster);
// "Indexes" and "Weights" of a cluster record: the arrays sized to the
// indices present, weights missing from the field read as 0.
void Zev7ReadClusterIndexFields(ZevFieldFile& file, ZevCluster& cluster, Zev7ListForm form);
// "Transform", "TransformLink", "AssociateModel" and "TransformParent" of
// a cluster record: the file holds inverse(L) x T and inverse(L) x A, the
// cluster gets L x T, L, L x A and the parent matrix.
void Zev7ReadClusterMatrixFields(ZevFieldFile& file, ZevCluster& cluster, Zev7ListForm form);
// The block of an inline "Link" field (current field), when it has one.
void Zev7ReadLinkClusterField(ZevFieldFile& file, ZevCluster& cluster, Zev7ListForm form);
// Every "Link" field of the current geometry record read into a new
// cluster (made in the document, else by the manager); the clusters join
// one new skin of the geometry when it has none yet.
void Zev7ReadEmbeddedLinkFields(ZevFieldFile& file, ZevGeometry& geometry, ZevManager& manager, ZevDocument* document,
                                Zev7ListForm form);
// A cache whose absolute file name is gone takes the relative name found
// beside the file being read.
void Zev7RepairCacheFileName(ZevStreamFieldFile& file, ZevCache& cache);

// "Indexes", "Vertices" and "Normals" of a shape. The record form stores
// components of at most 1e-6 as 0 and w as 0, the inline form keeps values
// and w. False, the field ended, when "Vertices" holds more points than
// there are indices.
bool Zev7ReadShapeOffsetFields(ZevFieldFile& file, ZevShape& shape, bool recordForm, Zev7ListForm form);
// Every inline "Shape" field of the current geometry record, read by
// readInline with the field current, becomes the target of a channel of
// one new blend shape of the geometry; false when an object cannot be made.
// The objects are made in the document, else by the manager.
bool Zev7ReadEmbeddedShapeFields(ZevFieldFile& file, ZevGeometry& geometry, ZevManager& manager, ZevDocument* document,
                                 const std::function<bool(ZevShape&)>& readInline);

enum class Zev7WeightedMapRead { eRead, eNoMapping, eTooLarge };
// "SourceCount", "DestinationCount" and the "IndexMapping" fields; pairs
// outside the counts are skipped, never more pairs than values present.
Zev7WeightedMapRead Zev7ReadWeightedMapFields(ZevFieldFile& file, ZevGeometryWeightedMap& weightedMap);
