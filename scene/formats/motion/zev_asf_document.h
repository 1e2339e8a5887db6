#pragma once

// Acclaim skeletons in memory: a tree of segments (the bones) with the
// file's units. Read from an ASF file or built from a scene's skeleton
// nodes; turned into limb nodes; kept in the IO settings so a motion file
// can key or sample the same skeleton later.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"
#include "scene/io/zev_io_direction_info.h"

#include <cstddef>

class ZevAnimCurve;
class ZevAnimCurveNode;
class ZevNode;
class ZevScene;

// Rotation orders 0..5 are XYZ, XZY, YZX, YXZ, ZXY, ZYX; angles of the
// matrix operations come in the order's application order, and the axis
// table says which x/y/z slot each of them fills.
namespace zev_asf {

enum EDof { eTx = 0, eTy = 1, eTz = 2, eRz = 3, eRy = 4, eRx = 5 };

inline bool IsTranslationDof(int dof) { return dof >= eTx && dof <= eTz; }
inline bool IsRotationDof(int dof) { return dof >= eRz && dof <= eRx; }
// x 0, y 1, z 2 for a dof of either kind.
int DofAxis(int dof);
// "tx", "ty", "tz", "rz", "ry", "rx".
const char* DofToken(int dof);
// From the last two rotation dofs of the list; XYZ without rotations.
int DofRotationOrder(const int* dofs, int count);
// The three rotation dofs an order is written with, in list order.
void RotationDofsOfOrder(int order, int dofs[3]);
const int* AxisTable(int order);
// Application-order angles into x/y/z slots, and back.
ZevVector4 PlaceAngles(const ZevVector4& applicationAngles, int order);
ZevVector4 TakeAngles(const ZevVector4& slots, int order);
// The matrix's Euler angles in the order, placed by its axis table.
ZevVector4 PlacedEulerAngles(const ZevAffineMatrix& matrix, int order);
// The rotation of x/y/z-slot angles applied in the order.
ZevAffineMatrix RotationOfPlacedAngles(const ZevVector4& slots, int order);

} // namespace zev_asf

class ZevAsfSegment {
public:
    static constexpr int kMaxDofs = 6;

    // Made with ZevMalloc; DestroyAndFree runs the destructor and frees it.
    static ZevAsfSegment* Create(const char* name = "");
    void DestroyAndFree();

    ZevAsfSegment();
    // Destroys the curves still owned, then the children.
    ~ZevAsfSegment();
    ZevAsfSegment(const ZevAsfSegment&) = delete;
    ZevAsfSegment& operator=(const ZevAsfSegment&) = delete;

    void SetName(const char* text);
    // This segment when the name matches exactly, else the first match
    // depth first among the children.
    ZevAsfSegment* FindSegment(const char* text);
    int GetChildCount() const { return children.GetCount(); }
    ZevAsfSegment* GetChild(int index) const;
    void AddChild(ZevAsfSegment* child);
    void RemoveChild(ZevAsfSegment* child);
    // The segment itself or one of its ancestors.
    bool IsSelfOrAncestorOf(const ZevAsfSegment* other) const;
    // Ancestors above the segment, and levels below it (0 for a leaf).
    int GetDepth() const;
    int GetHeight() const;
    // This segment and those below it that have degrees of freedom: the
    // value lines of one fully specified AMC frame.
    int CountWithDofs() const;
    void SetScene(ZevScene* value) { scene = value; }

    // The rotation order of the dof list.
    int GetRotationOrder() const { return zev_asf::DofRotationOrder(dofs, dofCount); }
    bool HasTranslationDof() const;
    bool HasRotationDof() const;
    // Axis matrix and its inverse from the axis angles in the axis order.
    void UpdateAxisMatrices();

    void ComputeBaseTransforms(bool baseTInOffset, bool baseRInPreRotation);
    // Segments without dofs give their children to their parent.
    void RemoveDummySegments(bool baseTInOffset, bool baseRInPreRotation);
    // The end sites a reader made (endSite), leaves of length 0 without
    // animation, are dropped: the bone above reaches them.
    void PruneEndSegments();

    // Owned curves: translation x, y, z then rotation x, y, z.
    enum ECurve { eCurveTx, eCurveTy, eCurveTz, eCurveRx, eCurveRy, eCurveRz, eCurveCount };
    void DestroyCurves(int first, int count);

    ZevString name;
    // The name the files are written with, where the writer had to change
    // the segment's own (empty when it did not); the segment keeps its own
    // to be bound to its node.
    ZevString writtenName;
    const char* NameInFile() const { return writtenName.IsEmpty() ? name.Buffer() : writtenName.Buffer(); }
    // A segment a writer put between a node and children its bone does not
    // reach ("...Dummy"), standing for no node of the scene.
    bool dummy = false;
    // A segment built of a reader's end site node (zev_end_site.h).
    bool endSite = false;
    int dofCount = 0;
    int dofs[kMaxDofs] = {};
    double limits[kMaxDofs][2] = {};
    bool hasLimit[kMaxDofs][2] = {};
    int axisOrder = 0;
    ZevVector4 axisAngles;
    ZevVector4 boneVector;
    ZevVector4 direction;
    double length = 0.0;
    ZevAsfSegment* parent = nullptr;
    ZevArray<ZevAsfSegment*> children;
    ZevAffineMatrix axisMatrix;
    ZevAffineMatrix inverseAxisMatrix;
    ZevAffineMatrix parentAxisMatrix;
    ZevAffineMatrix parentInverseAxisMatrix;
    ZevVector4 offset;
    ZevVector4 baseTranslation;
    ZevVector4 baseRotation;
    ZevAnimCurveNode* translationNode = nullptr;
    ZevAnimCurveNode* rotationNode = nullptr;
    ZevAnimCurveNode* scalingNode = nullptr;
    // The node's own translation and rotation, for a property without a
    // curve node: an unanimated bone still writes its pose.
    ZevVector4 boundTranslation;
    ZevVector4 boundRotation;
    // The node bound for writing motion: its evaluated local transform is
    // what the motion writes, whatever its pivots and rotation order.
    ZevNode* boundNode = nullptr;
    ZevVector4 rotationOffset;
    ZevVector4 preRotation;
    ZevVector4 postRotation;
    ZevAnimCurve* curves[eCurveCount] = {};
    bool limitsOff = false;
    ZevScene* scene = nullptr;

private:
    void SetBaseFromParent(bool baseTInOffset, bool baseRInPreRotation);
};

class ZevAsfDocument : public ZevIOHeldDocument {
public:
    static constexpr int kNameSize = 1024;
    static constexpr double kRadiansAngleUnit = 57.29577951308232;

    // Made with ZevMalloc; DestroyAndFree runs the destructor and frees it.
    static ZevAsfDocument* Create();
    void DestroyAndFree() override;

    ZevAsfDocument();
    ~ZevAsfDocument() override;
    ZevAsfDocument(const ZevAsfDocument&) = delete;
    ZevAsfDocument& operator=(const ZevAsfDocument&) = delete;

    const char* GetName() const { return mName; }
    void SetName(const char* text);
    ZevAsfSegment* GetRoot() const { return mRoot; }
    // Takes the segment; a previous root is destroyed.
    void SetRoot(ZevAsfSegment* root);

    // Limb nodes of the whole tree; the root node is left unattached.
    ZevNode* CreateNodes(ZevScene& scene, const char* takeName, bool limits, bool baseTInOffset,
                         bool baseRInPreRotation);
    // Matches the segments to the skeleton nodes below the parent node by
    // name (creating what is missing) and hands them the motion curves.
    void MergeIntoScene(ZevScene& scene, ZevNode& parent, const char* takeName, bool limits, bool baseTInOffset,
                        bool baseRInPreRotation);
    // The frames a motion of the skeleton is sampled at (start, step,
    // count): a joint whose translation keeps its rest at every one of them
    // gets no translation dofs. Unset, BuildFromScene samples the scene's
    // current take at the scene's rate.
    void SetMotionFrames(const ZevTime& start, const ZevTime& step, int count);
    bool BuildFromScene(ZevNode& rootNode, bool translation, const ZevVector4& scale, bool writeDefault);
    void BindToScene(ZevNode& rootNode);

    // A file length in scene units, and back.
    double ToSceneLength() const { return 2.54 / lengthUnit; }

    double massUnit = 1.0;
    double lengthUnit = 1.0;
    double angleUnit = 1.0;

private:
    char mName[kNameSize] = {};
    ZevAsfSegment* mRoot = nullptr;
    bool mFramesSet = false;
    ZevTime mFramesStart;
    ZevTime mFramesStep;
    int mFrameCount = 0;
};
