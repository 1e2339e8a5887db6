// Mesh edges: the walk that derives them, lookups from control points and
// polygon positions, and the edge/polygon maps.

#include "scene/geometry/zev_mesh.h"

// Derives the mesh's edges from its polygons and answers which edge, polygon or control points
// belong together. An edge is one entry of mEdgeArray: the polygon vertex where it starts, its end
// being the next corner of the same polygon. PointAt turns polygon vertices into control points
// and gives -1 for bad ones, which the searches skip. Two optional caches, each opened by a Begin
// call and dropped by an End call, replace searches with table reads. They are snapshots, so
// points and polygons must stay unchanged while one is open.
int ZevMesh::PointAt(int polygonVertex) const
{
    if (polygonVertex < 0 || polygonVertex >= mPolygonVertices.GetCount())
        return -1;
    const int point = mPolygonVertices[polygonVertex];
    return point >= 0 && point < GetControlPointsCount() ? point : -1;
}

// Wraps within the polygon: with first vertex 3 and size 3, position 2 leads back to vertex 3.
// Neither this nor PreviousVertex checks its arguments, so callers must pass a valid polygon and
// position.
int ZevMesh::NextVertex(int polygon, int position) const
{
    const ZevMeshPolygon& record = mPolygons[polygon];
    return record.firstPolygonVertex + (position + 1 < record.size ? position + 1 : 0);
}

// Wraps the other way: with first vertex 3 and size 3, position 0 leads to vertex 5.
int ZevMesh::PreviousVertex(int polygon, int position) const
{
    const ZevMeshPolygon& record = mPolygons[polygon];
    return record.firstPolygonVertex + (position > 0 ? position - 1 : record.size - 1);
}

int ZevMesh::NextPointOf(int polygonVertex) const
{
    if (mNextControlPointBuilt && polygonVertex >= 0 && polygonVertex < mNextControlPoint.GetCount()) {
        const int cached = mNextControlPoint[polygonVertex];
        // Only a polygon's last corner has an entry, holding the polygon's first point. For other
        // corners -1 means that the next point is simply in the next slot.
        if (cached != -1)
            return cached >= 0 && cached < GetControlPointsCount() ? cached : -1;
        return PointAt(polygonVertex + 1);
    }
    // Without the cache the owning polygon has to be found first, which costs a binary search on
    // each call.
    const int polygon = GetMeshEdgePolygonOfVertex(polygonVertex);
    if (polygon < 0)
        return -1;
    return PointAt(NextVertex(polygon, polygonVertex - mPolygons[polygon].firstPolygonVertex));
}

// Binary search over the polygons' vertex ranges. It relies on the polygons being stored in
// ascending order of firstPolygonVertex without overlap, and gives -1 when no range contains the
// vertex.
int ZevMesh::GetMeshEdgePolygonOfVertex(int polygonVertex) const
{
    int low = 0;
    int high = mPolygons.GetCount() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const ZevMeshPolygon& record = mPolygons[middle];
        if (polygonVertex < record.firstPolygonVertex)
            high = middle - 1;
        else if (polygonVertex >= record.firstPolygonVertex + record.size)
            low = middle + 1;
        else
            return middle;
    }
    return -1;
}

int ZevMesh::GetMeshEdgePolygon(int edge) const
{
    if (edge < 0 || edge >= mEdgeArray.GetCount())
        return -1;
    return GetMeshEdgePolygonOfVertex(mEdgeArray[edge]);
}

// Visits polygon corners in order and takes each unordered point pair once, at its first corner.
// Triangles (0,1,2) and (2,1,3) give edges at vertices 0, 1, 2, 4 and 5, since vertex 3 repeats
// the pair 1-2. With numbering set, mEdgeArray is left alone and those corners receive the numbers
// 0 to 4 instead.
void ZevMesh::WalkMeshEdges(bool numbering)
{
    // Unordered point pairs already given an edge.
    ZevRedBlackTree<int64_t, bool> known;
    int counter = 0;
    if (numbering && !mPolygonVertexEdges.Resize(mPolygonVertices.GetCount()))
        return;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int k = 0; k < mPolygons[p].size; ++k) {
            const int v = mPolygons[p].firstPolygonVertex + k;
            const int a = PointAt(v);
            const int b = PointAt(NextVertex(p, k));
            if (a < 0 || b < 0)
                continue;
            // The smaller point goes first in the key, so the same edge walked the other way by a
            // neighbouring polygon is recognised.
            if (!known.Insert(a < b ? PairKey(a, b) : PairKey(b, a), true).inserted)
                continue;
            if (!numbering) {
                mEdgeArray.Add(v);
            } else if (v < mPolygonVertexEdges.GetCount()) {
                // The numbers follow the order of this walk, so they agree with mEdgeArray only if
                // it was filled in the same order, as BuildMeshEdgeArray does.
                mPolygonVertexEdges[v] = counter++;
            }
        }
    }
}

void ZevMesh::BuildMeshEdgeArray()
{
    mEdgeArray.Clear();
    WalkMeshEdges(false);
}

void ZevMesh::SetMeshEdgeCount(int count)
{
    if (count >= 0)
        mEdgeArray.Resize(count);
}

// Linear search that matches an edge in either direction and sets reversed when the stored one
// runs from end to start. An existingEdgeCount other than -1 limits the search to that many
// leading edges, and a count beyond the array gives -1.
int ZevMesh::GetMeshEdgeIndex(int startControlPoint, int endControlPoint, bool& reversed, int existingEdgeCount) const
{
    reversed = false;
    const int points = GetControlPointsCount();
    if (startControlPoint < 0 || startControlPoint >= points || endControlPoint < 0 || endControlPoint >= points)
        return -1;
    int searched = mEdgeArray.GetCount();
    if (existingEdgeCount != -1) {
        if (existingEdgeCount < 0 || searched < existingEdgeCount)
            return -1;
        searched = existingEdgeCount;
    }
    for (int i = 0; i < searched; ++i) {
        const int g = PointAt(mEdgeArray[i]);
        // Testing the start point first saves the costlier NextPointOf call for edges that cannot
        // match.
        if (g < 0 || (g != startControlPoint && g != endControlPoint))
            continue;
        const int h = NextPointOf(mEdgeArray[i]);
        if (g == startControlPoint && h == endControlPoint)
            return i;
        if (g == endControlPoint && h == startControlPoint) {
            reversed = true;
            return i;
        }
    }
    return -1;
}

int ZevMesh::GetMeshEdgeIndexForPolygon(int polygon, int position) const
{
    if (!InRange(polygon, position))
        return -1;
    const int a = PointAt(mPolygons[polygon].firstPolygonVertex + position);
    const int b = PointAt(NextVertex(polygon, position));
    if (a < 0 || b < 0)
        return -1;
    // BeginAddMeshEdgeIndex leaves mPolygonVertexEdges empty. Only BeginGetMeshEdgeIndexForPolygon
    // fills it, so without that call the linear search answers.
    if (!mEdgeLookupBuilt || mPolygonVertexEdges.IsEmpty()) {
        bool reversed = false;
        return GetMeshEdgeIndex(a, b, reversed);
    }
    // Looks for the first corner at point a with b beside it. If b comes before a, the edge starts
    // at the previous corner, otherwise at this one. In triangles (0,1,2) and (2,1,3), polygon 1
    // position 0 asks for 2-1: the first corner at point 2 is vertex 2, vertex 1 before it holds
    // point 1, and its entry gives edge 1.
    const int first = mControlPointFirstPair[a];
    for (int i = first; i < first + mControlPointPairCount[a]; ++i) {
        const PolygonPosition& pair = mControlPointPairs[i];
        const int x = mPolygons[pair.polygon].firstPolygonVertex + pair.position;
        const int u = PreviousVertex(pair.polygon, pair.position);
        int candidate = -1;
        if (PointAt(u) == b)
            candidate = u;
        else if (PointAt(NextVertex(pair.polygon, pair.position)) == b)
            candidate = x;
        if (candidate >= 0)
            return candidate < mPolygonVertexEdges.GetCount() ? mPolygonVertexEdges[candidate] : -1;
    }
    return -1;
}

// Both outputs are -1 when the edge number or its polygon vertex is out of range.
void ZevMesh::GetMeshEdgeVertices(int edge, int& startControlPoint, int& endControlPoint) const
{
    startControlPoint = -1;
    endControlPoint = -1;
    if (edge < 0 || edge >= mEdgeArray.GetCount())
        return;
    const int v = mEdgeArray[edge];
    if (v < 0 || v >= mPolygonVertices.GetCount())
        return;
    startControlPoint = mPolygonVertices[v];
    endControlPoint = NextPointOf(v);
}

// Stores the wrap-around point at each polygon's last corner so that NextPointOf needs no search.
// For triangles (0,1,2) and (2,1,3) the table is -1, -1, 0, -1, -1, 2.
void ZevMesh::BeginGetMeshEdgeVertices()
{
    if (mNextControlPointBuilt)
        return;
    mNextControlPoint.Clear();
    if (!mNextControlPoint.Resize(mPolygonVertices.GetCount()))
        return;
    for (int& entry : mNextControlPoint)
        entry = -1;
    for (const ZevMeshPolygon& polygon : mPolygons) {
        const int last = polygon.firstPolygonVertex + polygon.size - 1;
        if (polygon.size > 0 && last < mNextControlPoint.GetCount())
            mNextControlPoint[last] = mPolygonVertices[polygon.firstPolygonVertex];
    }
    // Set last, so NextPointOf keeps to the search while the table is incomplete or could not be
    // allocated.
    mNextControlPointBuilt = true;
}

void ZevMesh::EndGetMeshEdgeVertices() { ReleaseNextControlPoint(); }

void ZevMesh::ReleaseNextControlPoint()
{
    mNextControlPoint.Clear();
    mNextControlPointBuilt = false;
}

// ---- the edge lookup

void ZevMesh::BeginAddMeshEdgeIndex()
{
    // An open lookup is kept as it is. After a change to points or polygons it must be released
    // before this call can rebuild it.
    if (mEdgeLookupBuilt)
        return;
    // Emptying the tables first matters because the counts below are added to whatever Resize
    // leaves in them.
    ReleaseEdgeLookup();
    const int points = GetControlPointsCount();
    bool ok = mControlPointPairCount.Resize(points) && mControlPointFirstPair.Resize(points + 1);
    if (ok) {
        for (int v = 0; v < mPolygonVertices.GetCount(); ++v) {
            const int point = PointAt(v);
            if (point >= 0)
                ++mControlPointPairCount[point];
        }
        // Running totals give each point its own slice of mControlPointPairs, and the extra last
        // entry holds the total size. Counts 1, 2, 2, 1 become starts 0, 1, 3, 5 and a total of 6.
        for (int c = 0; c < points; ++c)
            mControlPointFirstPair[c + 1] = mControlPointFirstPair[c] + mControlPointPairCount[c];
        ok = mControlPointPairs.Resize(mControlPointFirstPair[points]);
    }
    if (ok) {
        ZevArray<int> filled;
        ok = filled.Resize(points);
        // Second pass: filled tracks how much of each point's slice is used. Corners are listed in
        // polygon order, which the search for the first matching corner depends on.
        for (int p = 0; ok && p < mPolygons.GetCount(); ++p) {
            for (int k = 0; k < mPolygons[p].size; ++k) {
                const int point = PointAt(mPolygons[p].firstPolygonVertex + k);
                if (point >= 0)
                    mControlPointPairs[mControlPointFirstPair[point] + filled[point]++] = {p, k};
            }
        }
    }
    if (ok) {
        for (int e = 0; e < mEdgeArray.GetCount(); ++e) {
            const int a = PointAt(mEdgeArray[e]);
            const int b = NextPointOf(mEdgeArray[e]);
            // Pairs are kept in the direction the edge is stored, so an existence test has to ask
            // for both orders.
            if (a >= 0 && b >= 0)
                mEdgeTargets.Insert(PairKey(a, b), true);
        }
        // Only space is reserved. The array must stay empty here, as its emptiness tells
        // GetMeshEdgeIndexForPolygon that no numbers exist yet.
        ok = mPolygonVertexEdges.Reserve(mPolygonVertices.GetCount());
    }
    // A failed allocation drops the partial tables and leaves the flag false, so the other methods
    // fall back to their linear searches.
    if (!ok) {
        ReleaseEdgeLookup();
        return;
    }
    mEdgeLookupBuilt = true;
}

void ZevMesh::EndAddMeshEdgeIndex() { ReleaseEdgeLookup(); }

void ZevMesh::ReleaseEdgeLookup()
{
    mControlPointPairs.Clear();
    mControlPointFirstPair.Clear();
    mControlPointPairCount.Clear();
    mEdgeTargets.Clear();
    mPolygonVertexEdges.Clear();
    mEdgeLookupBuilt = false;
}

// Opens the lookup and then numbers the polygon vertices. If the lookup could not be built,
// numbering is skipped and queries still work by search.
void ZevMesh::BeginGetMeshEdgeIndexForPolygon()
{
    BeginAddMeshEdgeIndex();
    if (mEdgeLookupBuilt)
        WalkMeshEdges(true);
}

void ZevMesh::EndGetMeshEdgeIndexForPolygon() { ReleaseEdgeLookup(); }

// ---- setting edges

int ZevMesh::SetMeshEdgeIndex(int edge, int startControlPoint, int endControlPoint, bool checkExisting,
                              int existingEdgeCount)
{
    const int a = startControlPoint;
    const int b = endControlPoint;
    const int points = GetControlPointsCount();
    // Returns -1 for arguments out of range, and also at the end when no polygon has the two
    // points next to each other.
    if (a < 0 || a >= points || b < 0 || b >= points || edge < 0 || edge >= mEdgeArray.GetCount())
        return -1;
    if (checkExisting) {
        bool reversed = false;
        // Returns -2 to tell an edge that already exists from a failure. existingEdgeCount limits
        // only the linear search and has no effect while the lookup is open.
        if (mEdgeLookupBuilt ? HasTarget(a, b) || HasTarget(b, a)
                             : GetMeshEdgeIndex(a, b, reversed, existingEdgeCount) >= 0)
            return -2;
    }
    if (mEdgeLookupBuilt) {
        const int first = mControlPointFirstPair[a];
        for (int i = first; i < first + mControlPointPairCount[a]; ++i) {
            const PolygonPosition& pair = mControlPointPairs[i];
            const int u = PreviousVertex(pair.polygon, pair.position);
            // The slot gets the corner where the edge starts in its polygon, so the stored
            // direction follows the polygon and not the order of the arguments. Here b comes
            // first, hence the key (b, a).
            if (PointAt(u) == b) {
                mEdgeArray[edge] = u;
                mEdgeTargets.Insert(PairKey(b, a), true);
                return edge;
            }
            if (PointAt(NextVertex(pair.polygon, pair.position)) == b) {
                mEdgeArray[edge] = mPolygons[pair.polygon].firstPolygonVertex + pair.position;
                mEdgeTargets.Insert(PairKey(a, b), true);
                return edge;
            }
        }
        return -1;
    }
    // Without the lookup each corner of the mesh is tried until one matches in either direction.
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int k = 0; k < mPolygons[p].size; ++k) {
            const int v = mPolygons[p].firstPolygonVertex + k;
            const int c = PointAt(v);
            const int d = PointAt(NextVertex(p, k));
            if ((c == a && d == b) || (c == b && d == a)) {
                mEdgeArray[edge] = v;
                return edge;
            }
        }
    }
    return -1;
}

int ZevMesh::AddMeshEdgeIndex(int startControlPoint, int endControlPoint, bool checkExisting)
{
    bool reversed = false;
    // The check comes before the new slot is added. Its placeholder 0 already reads as the edge at
    // polygon vertex 0 and would be found as a duplicate of that edge.
    if (checkExisting && GetMeshEdgeIndex(startControlPoint, endControlPoint, reversed) >= 0)
        return -1;
    const int count = mEdgeArray.GetCount();
    if (mEdgeArray.Add(0) < 0)
        return -1;
    const int result = SetMeshEdgeIndex(count, startControlPoint, endControlPoint, false);
    // Takes the placeholder away again, so a failed call leaves the edge count unchanged.
    if (result < 0)
        mEdgeArray.RemoveLast();
    return result;
}

// Gives -1 for an edge that is already listed, because the existence check is always on here.
int ZevMesh::AddMeshEdgeIndexForPolygon(int polygon, int position)
{
    if (!InRange(polygon, position))
        return -1;
    return AddMeshEdgeIndex(PointAt(mPolygons[polygon].firstPolygonVertex + position),
                            PointAt(NextVertex(polygon, position)), true);
}

// Stores the given corner directly, without searching for one. The existence check covers the
// whole array, so the call returns false if the edge is already held by any slot, including this
// one.
bool ZevMesh::SetMeshEdgeIndexForPolygon(int edge, int polygon, int position)
{
    if (edge < 0 || edge >= mEdgeArray.GetCount() || !InRange(polygon, position))
        return false;
    const int v = mPolygons[polygon].firstPolygonVertex + position;
    const int a = PointAt(v);
    const int b = PointAt(NextVertex(polygon, position));
    if (a < 0 || b < 0)
        return false;
    bool reversed = false;
    if (mEdgeLookupBuilt ? HasTarget(a, b) || HasTarget(b, a) : GetMeshEdgeIndex(a, b, reversed) >= 0)
        return false;
    mEdgeArray[edge] = v;
    // Keeps the pair set in step, so later calls under the same lookup see this edge.
    if (mEdgeLookupBuilt)
        mEdgeTargets.Insert(PairKey(a, b), true);
    return true;
}

// ---- maps

void ZevMesh::ComputeComponentMaps(ComponentMap& edgeToPolygons, ComponentMap& polygonToEdges)
{
    // Both maps are flat lists with offsets: the items of entry i lie from mOffsets[i] up to
    // mOffsets[i + 1]. A lookup already opened by the caller is reused, but it is released at the
    // end like one built here.
    BeginAddMeshEdgeIndex();
    const int polygonCount = mPolygons.GetCount();
    const int edgeCount = mEdgeArray.GetCount();
    edgeToPolygons.mData.Clear();
    edgeToPolygons.mOffsets.Clear();
    polygonToEdges.mData.Clear();
    polygonToEdges.mOffsets.Clear();
    ZevArray<int> fill;
    // Without the lookup or the memory the method stops early, so callers should not count on
    // filled maps.
    if (!mEdgeLookupBuilt || !polygonToEdges.mData.Resize(mPolygonVertices.GetCount()) ||
        !polygonToEdges.mOffsets.Resize(polygonCount + 1) || !edgeToPolygons.mOffsets.Resize(edgeCount + 1) ||
        !fill.Resize(polygonCount)) {
        ReleaseEdgeLookup();
        return;
    }
    // Each polygon has as many edge slots as corners. They fill in order of edge number, not of
    // corner position.
    for (int p = 0; p < polygonCount; ++p)
        polygonToEdges.mOffsets[p + 1] = polygonToEdges.mOffsets[p] + mPolygons[p].size;
    edgeToPolygons.mData.Reserve(3 * edgeCount);
    BeginGetMeshEdgeVertices();
    // Ordered pairs already listed, keyed in 64 bits so large meshes
    // cannot collide.
    ZevRedBlackTree<int64_t, bool> visited;
    for (int e = 0; e < edgeCount; ++e) {
        // Starts the edge with an empty slice, so one skipped below still has valid offsets.
        edgeToPolygons.mOffsets[e + 1] = edgeToPolygons.mOffsets[e];
        const int a = PointAt(mEdgeArray[e]);
        const int b = NextPointOf(mEdgeArray[e]);
        if (a < 0 || b < 0 || !visited.Insert(PairKey(a, b), true).inserted)
            continue;
        const int first = mControlPointFirstPair[a];
        for (int i = first; i < first + mControlPointPairCount[a]; ++i) {
            const PolygonPosition& pair = mControlPointPairs[i];
            const int d = PointAt(NextVertex(pair.polygon, pair.position));
            const int f = PointAt(PreviousVertex(pair.polygon, pair.position));
            // The polygon has this edge only if b is directly before or after a. In triangles
            // (0,1,2) and (2,1,3), edge 1-2 finds b after a in polygon 0 and before a in polygon
            // 1, so both are listed.
            if (b != d && b != f)
                continue;
            edgeToPolygons.mData.Add(pair.polygon);
            // A polygon keeps to its own slice even with repeated points.
            const int q = pair.polygon;
            if (fill[q] < mPolygons[q].size)
                polygonToEdges.mData[polygonToEdges.mOffsets[q] + fill[q]++] = e;
        }
        edgeToPolygons.mOffsets[e + 1] = edgeToPolygons.mData.GetCount();
    }
    // Closes both caches, including a next-point table the caller had opened.
    EndGetMeshEdgeVertices();
    ReleaseEdgeLookup();
}
