// One mesh node of the OBJ writer: vertices, texture coordinates, normals,
// material switches and faces.
#include "scene/formats/export/deformed_mesh.h"
#include "scene/formats/export/text_block.h"
#include "scene/formats/obj/obj_file_writer.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"

namespace {

using LE = ZevLayerElement;

// A missing layer element reads as mapping 0, so WriteMesh can compare mappings without testing
// for null first.
int ObjElementMapping(const ZevLayerElement* element)
{
    return element ? element->GetMappingMode() : 0;
}

// The index of a by-polygon element at a polygon; without an index array
// (a Direct element) the last entry stands for all.
int ObjPolygonElementIndex(ZevLayerElement* element, int polygon, int count)
{
    // With a count of 3, a polygon lacking an index of its own gets 2. Callers ask only when count
    // is above zero, as a count of 0 would give -1.
    ZevLayerElementArrayTemplate<int>* indices = element ? element->IndexArrayOrNull() : nullptr;
    if (!indices || element->GetReferenceMode() == LE::Direct || polygon >= indices->GetCount())
        return count - 1;
    return indices->GetAt(polygon);
}

// The normal element's entry for a polygon corner (its place in the
// polygon-vertex array), its polygon or its control point, as its mapping
// says; -1 where the arrays hold none.
int ObjNormalEntry(ZevLayerElementNormal& element, int corner, int polygon, int point)
{
    // Two steps: the mapping picks a place, then an index array, where the element has one, turns
    // that place into an entry of the direct array. By polygon with indices {0, 1, 1}, polygon 2
    // gives place 2 and so entry 1. Callers pass -1 for the places their mapping does not use.
    int at = -1;
    switch (element.GetMappingMode()) {
    case LE::ByControlPoint: at = point; break;
    case LE::ByPolygonVertex: at = corner; break;
    case LE::ByPolygon: at = polygon; break;
    case LE::AllSame: at = 0; break;
    default: return -1;
    }
    if (element.GetReferenceMode() != LE::Direct) {
        ZevLayerElementArrayTemplate<int>* indices = element.IndexArrayOrNull();
        if (!indices || at < 0 || at >= indices->GetCount())
            return -1;
        at = indices->GetAt(at);
    }
    // This one range check covers both a place used directly and a number read from the index
    // array, so a caller may pass any result other than -1 to GetAt.
    return at >= 0 && at < element.GetDirectArray().GetCount() ? at : -1;
}

// "<key> %f %f[ %f]\n".
void AddObjLine(ZevTextBlock& out, const char* key, double x, double y)
{
    out.Add(key);
    out.Add(' ');
    out.AddFixed(x);
    out.Add(' ');
    out.AddFixed(y);
    out.Add('\n');
}

void AddObjLine(ZevTextBlock& out, const char* key, double x, double y, double z)
{
    out.Add(key);
    out.Add(' ');
    out.AddFixed(x);
    out.Add(' ');
    out.AddFixed(y);
    out.Add(' ');
    out.AddFixed(z);
    out.Add('\n');
}

// A usemtl line holds for the faces after it until the next one, so callers need to add it only
// where the material changes.
void AddObjUseMaterial(ZevTextBlock& out, const char* name)
{
    out.Add("usemtl ");
    out.Add(name);
    out.Add('\n');
}

} // namespace

// Writes one group in the order g, v, vt, vn, then usemtl and f. OBJ numbers run through the whole
// file, so mVertexBase, mUVBase and mNormalBase carry over from mesh to mesh, and each must grow
// by exactly the number of lines written here, or the faces of later meshes point at the wrong
// data.
void ObjFileWriter::WriteMesh(ZevNode& node, ZevMesh& mesh)
{
    const int n = mesh.GetControlPointsCount();
    // Layer 0 alone is read. Without it the element pointers stay null, and no vt or vn lines are
    // written.
    ZevLayer* layer = mesh.GetLayerCount() > 0 ? mesh.GetLayer(0) : nullptr;
    ZevLayerElementUV* uvElement = layer ? layer->GetUVs(LE::TextureDiffuse) : nullptr;
    ZevLayerElementMaterial* materialElement = layer ? layer->GetMaterials() : nullptr;
    ZevLayerElementTexture* textureElement = layer ? layer->GetTextures(LE::TextureDiffuse) : nullptr;
    ZevLayerElementNormal* normalElement = layer ? layer->GetNormals() : nullptr;
    const int materialCount = mesh.GetMaterialCount(0, &node);
    const int textureCount = mesh.GetTextureCount(0, LE::TextureDiffuse);
    const int materialMapping = ObjElementMapping(materialElement);
    const int textureMapping = ObjElementMapping(textureElement);
    const int uvMapping = ObjElementMapping(uvElement);
    const int uvCount = uvElement ? uvElement->GetDirectArray().GetCount() : 0;

    const ZevAffineMatrix global = node.EvaluateGlobalTransform();
    // The inverse transpose keeps normals perpendicular under uneven scale. With a scale of (2, 1,
    // 1), the edge (1, -1, 0) becomes (2, -1, 0) and its normal (1, 1, 0) becomes (0.5, 1, 0):
    // their dot product is still 0.
    ZevAffineMatrix normalMatrix = global.Inverse().Transpose();
    normalMatrix.SetRow(3, ZevVector4(0, 0, 0, 1));

    // Lines go out through a block: a formatted print per number would
    // cost most of the write.
    ZevTextBlock out(mObjFile);
    out.Add("g ");
    out.Add(node.GetName());
    out.Add('\n');

    // The written shape is computed on copies: the scene's mesh keeps its
    // rest shape, so a second export writes the same file.
    ZevArray<ZevVector4> points;
    points.SetCount(n);
    for (int k = 0; k < n; ++k)
        points[k] = mesh.GetControlPoints()[k];
    // Normals by control point give one "vn" per control point; any other
    // mapping (hard edges: by polygon vertex) one per polygon corner, so
    // each corner keeps its own.
    const int polygonCount = mesh.GetPolygonCount();
    // Decides how normals is indexed from here on: by control point when true, by running corner
    // number when false.
    const bool normalsByPoint = normalElement && normalElement->GetMappingMode() == LE::ByControlPoint;
    ZevArray<ZevVector4> normals;
    // For corner normals: the control point of each corner.
    ZevArray<int> cornerPoints;
    if (normalsByPoint) {
        normals.SetCount(n);
        for (int k = 0; k < n; ++k) {
            // A control point without an entry still takes a slot, so that normals[k] keeps
            // belonging to point k.
            const int entry = ObjNormalEntry(*normalElement, -1, -1, k);
            normals[k] = entry >= 0 ? normalElement->GetDirectArray().GetAt(entry) : ZevVector4();
        }
    } else if (normalElement) {
        // Corners are gathered polygon by polygon, in the same order as the face loop walks them;
        // its corner counter relies on this. cornerPoints grows in step with normals.
        for (int p = 0; p < polygonCount; ++p) {
            const int start = mesh.GetPolygonVertexIndex(p);
            for (int k = 0; k < mesh.GetPolygonSize(p); ++k) {
                const int entry = ObjNormalEntry(*normalElement, start + k, p, -1);
                normals.Add(entry >= 0 ? normalElement->GetDirectArray().GetAt(entry) : ZevVector4());
                cornerPoints.Add(mesh.GetPolygonVertex(p, k));
            }
        }
    }
    const bool blended = mesh.GetShapeCount() != 0;
    const bool skinned = mesh.GetDeformerCount(ZevDeformer::eSkin) > 0;
    if (mDeformation && (blended || skinned) && n > 0) {
        // A normal deforms as the tip of it does, put on its control point.
        // Corner normals take one round per corner sharing a control point.
        const ZevArray<ZevVector4> rest = points;
        // Blend shapes come first, so the skin moves the blended shape. Both work in place on an
        // array of n points.
        auto deform = [&](ZevVector4* shape) {
            if (blended)
                ApplyBlendShapeDeformation(&mesh, shape);
            if (skinned)
                ApplySkinDeformation(&mesh, global, shape, &EvaluatedGlobalMatrix);
        };
        // The points must be deformed before the tips, because each normal is the deformed tip
        // minus the deformed point.
        deform(points.GetArray());
        ZevArray<int> round;
        round.SetCount(normals.GetCount());
        ZevArray<int> uses;
        uses.SetCount(n);
        for (int k = 0; k < n; ++k)
            uses[k] = 0;
        int rounds = normals.GetCount() ? 1 : 0;
        // A round has room for one tip per control point. If three corners share a point, they get
        // rounds 0, 1 and 2, and the whole shape is deformed three more times. Normals by control
        // point need a single round. A corner whose point is out of range gets -1 and keeps its
        // rest normal.
        for (int c = 0; c < normals.GetCount(); ++c) {
            const int point = normalsByPoint ? c : cornerPoints[c];
            round[c] = point >= 0 && point < n ? uses[point]++ : -1;
            if (round[c] + 1 > rounds)
                rounds = round[c] + 1;
        }
        ZevArray<ZevVector4> tips;
        for (int r = 0; r < rounds; ++r) {
            // Each round starts again from the rest shape, so no tip of an earlier round is left
            // in it.
            tips = rest;
            for (int c = 0; c < normals.GetCount(); ++c) {
                if (round[c] == r)
                    tips[normalsByPoint ? c : cornerPoints[c]] = rest[normalsByPoint ? c : cornerPoints[c]] + normals[c];
            }
            deform(tips.GetArray());
            // A shift common to point and tip cancels out: point (1, 0, 0) with normal (0, 1, 0)
            // has its tip at (1, 1, 0), and if both move by (0, 0, 5) the difference is still (0,
            // 1, 0). The length may change; it is normalized when the vn line is written.
            for (int c = 0; c < normals.GetCount(); ++c) {
                const int point = normalsByPoint ? c : cornerPoints[c];
                if (round[c] == r)
                    normals[c] = tips[point] - points[point];
            }
        }
    }

    // The members advance as lines are written, while these copies keep the number of this mesh's
    // first line for the faces. With a base of 9 and 8 points, point 0 is vertex 9 and the next
    // mesh starts at 17.
    const int vertexBase = mVertexBase;
    const int uvBase = mUVBase;
    const int normalBase = mNormalBase;
    for (int k = 0; k < n; ++k) {
        const ZevVector4 p = global.TransformPoint(points[k]);
        AddObjLine(out, "v", p[0], p[1], p[2]);
        ++mVertexBase;
    }

    // Texture coordinates.
    bool runningUVs = false;
    // Counts the lines really written, which can be none, one per direct entry or one per corner.
    int uvLines = 0;
    if (uvElement) {
        auto& direct = uvElement->GetDirectArray();
        // Writes the direct array in its own order, so a coordinate's index is also its offset
        // from uvBase.
        auto writeAll = [&](bool swap) {
            for (int i = 0; i < uvCount; ++i) {
                const ZevVector2 uv = direct.GetAt(i);
                AddObjLine(out, "vt", swap ? uv[1] : uv[0], swap ? uv[0] : uv[1]);
                ++uvLines;
            }
        };
        if (textureCount == 0) {
            writeAll(false);
        } else if (textureMapping == LE::AllSame) {
            // The last texture decides the swap, and the same one is named with the material
            // further down.
            ZevTexture* last = mesh.GetTexture(textureCount - 1, 0, LE::TextureDiffuse);
            writeAll(last && last->GetSwapUV());
        } else if (textureMapping == LE::ByPolygon) {
            // Textures may differ in their swap flag from polygon to polygon, so a shared
            // coordinate cannot be a single line; each corner gets its own.
            runningUVs = true;
            for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
                ZevTexture* texture =
                    mesh.GetTexture(ObjPolygonElementIndex(textureElement, p, textureCount), 0, LE::TextureDiffuse);
                const int size = mesh.GetPolygonSize(p);
                for (int k = 0; k < size; ++k) {
                    // Polygons without texture keep their place in the
                    // numbering with a (0, 0) coordinate.
                    ZevVector2 uv(0.0, 0.0);
                    if (texture) {
                        int index = 0;
                        if (uvMapping == LE::ByControlPoint)
                            index = mesh.GetPolygonVertex(p, k);
                        else if (uvMapping == LE::ByPolygonVertex)
                            index = mesh.GetTextureUVIndex(p, k, LE::TextureDiffuse);
                        // An index out of range leaves the (0, 0) coordinate, and the line is
                        // still written.
                        if (index >= 0 && index < uvCount)
                            uv = direct.GetAt(index);
                        if (texture->GetSwapUV())
                            uv = ZevVector2(uv[1], uv[0]);
                    }
                    AddObjLine(out, "vt", uv[0], uv[1]);
                    ++uvLines;
                }
            }
        }
    }
    mUVBase += uvLines;
    // Faces name coordinates only where a corner can be matched to a line. Under other mappings
    // the lines may stand in the file, counted in mUVBase, without being used by a face.
    const bool uvNumbered =
        uvLines > 0 && (runningUVs || uvMapping == LE::ByControlPoint || uvMapping == LE::ByPolygonVertex);

    // Normals, per control point or per corner, numbered by their own "vn"
    // lines.
    for (int k = 0; k < normals.GetCount(); ++k) {
        // Normalizing comes last, as both the deformation and the matrix can change the length.
        ZevVector4 normal = normalMatrix.TransformPoint(normals[k]);
        normal.Normalize();
        AddObjLine(out, "vn", normal[0], normal[1], normal[2]);
        ++mNormalBase;
    }
    const bool hasNormals = normals.GetCount() > 0;

    // Materials.
    const bool singleMaterial = (materialCount == 0 || materialMapping == LE::AllSame) &&
                                (textureCount == 0 || textureMapping == LE::AllSame);
    const ZevPolygonMaterials polygonMaterials(materialElement, node);
    auto nodeMaterial = [&](int number) { return number >= 0 ? node.GetMaterial(number) : nullptr; };
    // A single usemtl ahead of the faces is enough here. A mesh with neither material nor texture
    // gets the default material's entry once mMaterialsUsed is set, since an earlier usemtl would
    // otherwise stay in force past the new group.
    if (singleMaterial && (materialCount > 0 || textureCount > 0 || mMaterialsUsed)) {
        ZevSurfaceMaterial* material = materialCount > 0 ? nodeMaterial(polygonMaterials.OfAllSame()) : mDefaultMaterial;
        ZevTexture* texture = textureCount > 0 ? mesh.GetTexture(textureCount - 1, 0, LE::TextureDiffuse) : nullptr;
        if (const char* name = FindOrMakeEntry(material, texture))
            AddObjUseMaterial(out, name);
    }

    ZevSurfaceMaterial* previousMaterial = nullptr;
    ZevTexture* previousTexture = nullptr;
    int running = uvBase;
    int corner = 0;
    for (int p = 0; p < polygonCount; ++p) {
        const int size = mesh.GetPolygonSize(p);
        if (!singleMaterial) {
            // With textures but no materials, the default material is paired with each polygon's
            // texture.
            ZevSurfaceMaterial* material =
                materialCount == 0 ? mDefaultMaterial : nodeMaterial(polygonMaterials.OfPolygon(mesh, p));
            ZevTexture* texture = nullptr;
            if (textureCount > 0 && textureMapping == LE::AllSame)
                texture = mesh.GetTexture(textureCount - 1, 0, LE::TextureDiffuse);
            else if (textureCount > 0 && textureMapping == LE::ByPolygon)
                texture = mesh.GetTexture(ObjPolygonElementIndex(textureElement, p, textureCount), 0, LE::TextureDiffuse);
            // Only a change of material or texture asks for an entry: polygons using A, A, B, A
            // get usemtl lines before the first, third and fourth.
            if ((material != previousMaterial || texture != previousTexture) && material) {
                if (const char* name = FindOrMakeEntry(material, texture))
                    AddObjUseMaterial(out, name);
            }
            previousMaterial = material;
            previousTexture = texture;
        }
        out.Add('f');
        for (int k = 0; k < size; ++k) {
            const int point = mesh.GetPolygonVertex(p, k);
            out.Add(' ');
            out.AddInt(vertexBase + point);
            // The slashes give the four OBJ corner forms: 12, 12/5, 12//7 and 12/5/7. The middle
            // number stays empty when there are normals but no usable coordinates.
            if (hasNormals || uvNumbered)
                out.Add('/');
            if (uvNumbered) {
                int uv = 0;
                if (runningUVs) {
                    // running counts corners just as the vt loop did. uvBase is taken off here and
                    // added back below, so that the range check works on offsets in all three
                    // cases.
                    uv = running++ - uvBase;
                } else if (uvMapping == LE::ByControlPoint) {
                    uv = point;
                } else {
                    uv = mesh.GetTextureUVIndex(p, k, LE::TextureDiffuse);
                }
                // A coordinate the mesh lacks falls back to its first one.
                if (uv < 0 || uv >= uvLines)
                    uv = 0;
                out.AddInt(uvBase + uv);
            }
            if (hasNormals) {
                out.Add('/');
                // Corner numbers run on across polygons: after a triangle, a quad uses normals 3
                // to 6 from normalBase.
                out.AddInt(normalBase + (normalsByPoint ? point : corner));
            }
            // Must advance for every corner, with or without normals lines, to stay in step with
            // the order in which corner normals were gathered.
            ++corner;
        }
        out.Add('\n');
    }
}
