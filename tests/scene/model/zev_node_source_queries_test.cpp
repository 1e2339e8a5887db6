// Filtered reads of a node's sources (materials, children, class criteria,
// names) after long random runs of connections, disconnections, insertions
// at a position, moves and renames, checked after every step against a
// plain list of what was done. The lookups keep what they worked out
// between calls, so each step reads before and after it changes anything.

#include "node_test_world.h"

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property_table.h"
#include "scene/geometry/zev_surface_material.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// "Red" stands here twice, so it is drawn more often and several materials share a name. A search
// by name then has to return the first of them.
const char* const kNames[] = {"Red", "Green", "Blue", "Red", "Wood", "Glass"};

// One random run. The two percentages cut a roll of 0 to 99 into bands: with 10 and 25, rolls 0 to
// 9 rename, 10 to 34 reorder, and 35 to 99 connect or disconnect.
struct Case {
    const char* label;
    unsigned seed;
    int steps;
    // Out of 100: renames, moves and insertions at a position; the rest
    // connects and disconnects.
    int renamePercent;
    int reorderPercent;
};

const Case kCases[] = {
    {"appends and removals", 1u, 400, 0, 0},
    {"with renames", 2u, 400, 15, 0},
    {"with moves and insertions", 3u, 400, 0, 30},
    {"everything", 4u, 600, 10, 25},
    {"everything, another run", 5u, 600, 10, 25},
};

class NodeSourceQueriesTest : public NodeTest {
protected:
    // Gives the object's own connection point, creating it if the object has none yet. The moves
    // and positioned insertions are made on it directly, since they work on raw source indices.
    ZevConnectionPoint& PointOf(ZevObject* object)
    {
        const ZevPropertyHandle& root = object->GetRootProperty().GetHandle();
        return root.GetTable()->GetOrCreateOwnConnection(root.GetId())->point;
    }

    // The reference: every source of the node in order.
    std::vector<ZevObject*> sources;

    // Filters the reference list, keeping its order and its repeats. An object connected twice
    // must also be counted twice by the node.
    template <typename Accept>
    std::vector<ZevObject*> Expected(Accept accept) const
    {
        std::vector<ZevObject*> shown;
        for (ZevObject* source : sources) {
            if (accept(source))
                shown.push_back(source);
        }
        return shown;
    }

    // Compares each kind of read with the reference list. It changes no connection, so it can run
    // between any two steps. A fatal check in here leaves only this function, which is why the
    // caller looks for failures afterwards.
    void Check(ZevNode* node, const std::string& where)
    {
        SCOPED_TRACE(where);
        const auto materials = Expected([](ZevObject* o) { return o->IsRuntime(ZevSurfaceMaterial::ClassId); });
        ASSERT_EQ(node->GetMaterialCount(), static_cast<int>(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            ASSERT_EQ(node->GetMaterial(static_cast<int>(i)), materials[i]) << i;
        // The index just past the last material must give null and not run on to a source of
        // another kind.
        EXPECT_EQ(node->GetMaterial(static_cast<int>(materials.size())), nullptr);
        for (const char* name : kNames) {
            int first = -1;
            // The loop ends at the first match. For a name that no connected material bears, first
            // stays -1, which is also what the node has to return.
            for (size_t i = 0; i < materials.size() && first < 0; ++i) {
                if (std::strcmp(materials[i]->GetName(), name) == 0)
                    first = static_cast<int>(i);
            }
            EXPECT_EQ(node->GetMaterialIndex(name), first) << name;
        }

        const auto children = Expected([](ZevObject* o) { return o->IsRuntime(ZevNode::ClassId); });
        ASSERT_EQ(node->GetChildCount(), static_cast<int>(children.size()));
        for (size_t i = 0; i < children.size(); ++i)
            ASSERT_EQ(node->GetChild(static_cast<int>(i)), children[i]) << i;
        EXPECT_EQ(node->GetChild(static_cast<int>(children.size())), nullptr);

        const ZevProperty& root = node->GetRootProperty();
        const auto lamberts = Expected([](ZevObject* o) { return o->IsRuntime(ZevSurfaceLambert::ClassId); });
        const ZevCriteria lambert = ZevCriteria::ObjectType(ZevSurfaceLambert::ClassId);
        ASSERT_EQ(root.GetSrcObjectCount(lambert), static_cast<int>(lamberts.size()));
        for (size_t i = 0; i < lamberts.size(); ++i)
            ASSERT_EQ(root.GetSrcObject(lambert, static_cast<int>(i)), lamberts[i]) << i;

        // The strict criterion asks for exactly this class, so the reference compares the class
        // ids. The other one also accepts derived classes, as IsRuntime does.
        const auto others = Expected([](ZevObject* o) {
            return !o->IsRuntime(ZevNode::ClassId) && o->GetRuntimeClassId() != ZevSurfacePhong::ClassId;
        });
        const ZevCriteria other = !ZevCriteria::ObjectType(ZevNode::ClassId) &&
                                  !ZevCriteria::ObjectTypeStrict(ZevSurfacePhong::ClassId);
        ASSERT_EQ(root.GetSrcObjectCount(other), static_cast<int>(others.size()));
        for (size_t i = 0; i < others.size(); ++i)
            ASSERT_EQ(root.GetSrcObject(other, static_cast<int>(i)), others[i]) << i;

        // Read without a filter last, to catch a source that none of the filters above would show.
        ASSERT_EQ(root.GetSrcObjectCount(), static_cast<int>(sources.size()));
        for (size_t i = 0; i < sources.size(); ++i)
            ASSERT_EQ(root.GetSrcObject(static_cast<int>(i)), sources[i]) << i;
    }
};

TEST_F(NodeSourceQueriesTest, FilteredReadsFollowEveryChange)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ZevNode* node = Node("owner");
        std::vector<ZevObject*> pool;
        // Four rounds of five kinds give 20 objects. The shifted name indices spread equal names
        // over the three material classes: "Blue", for instance, goes to one object of each.
        for (int i = 0; i < 4; ++i) {
            pool.push_back(Make<ZevSurfaceMaterial>(kNames[i % 6]));
            pool.push_back(Make<ZevSurfaceLambert>(kNames[(i + 1) % 6]));
            pool.push_back(Make<ZevSurfacePhong>(kNames[(i + 2) % 6]));
            pool.push_back(Node("child"));
            pool.push_back(Make<ZevNodeAttribute>("attribute"));
        }
        // The list belongs to the fixture and outlives a single case, while the owner node is new
        // for each one.
        sources.clear();
        std::mt19937 random(c.seed);
        // A plain remainder is used because the engine's numbers are fixed by the standard while
        // those of the library's distributions are not. A seed thus gives the same run with every
        // library.
        const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        Check(node, "empty");
        for (int step = 0; step < c.steps; ++step) {
            const int roll = below(100);
            // Drawn on every step, used or not. The object may not be connected at the moment;
            // renaming it must then change nothing in the lookups.
            ZevObject* object = pool[static_cast<size_t>(below(static_cast<int>(pool.size())))];
            std::string what;
            if (roll < c.renamePercent) {
                object->SetName(kNames[below(6)]);
                what = "rename";
            } else if (roll < c.renamePercent + c.reorderPercent && !sources.empty()) {
                ZevConnectionPoint& point = PointOf(node);
                const int from = below(static_cast<int>(sources.size()));
                const int to = below(static_cast<int>(sources.size()));
                if (below(2) == 0) {
                    what = "move";
                    // The reference follows only if the node reports a move. The target is the
                    // final index: moving 0 to 2 in A, B, C, D removes A first and puts it back at
                    // 2, giving B, C, A, D.
                    if (point.MoveSrcAt(from, to)) {
                        ZevObject* moved = sources[static_cast<size_t>(from)];
                        sources.erase(sources.begin() + from);
                        sources.insert(sources.begin() + to, moved);
                    }
                } else {
                    what = "insert";
                    ASSERT_TRUE(point.ConnectSrcAt(to, &PointOf(object), 6));
                    // In front of the first entry of the source now at that index.
                    const auto before = std::find(sources.begin(), sources.end(), sources[static_cast<size_t>(to)]);
                    sources.insert(before, object);
                }
            } else if (below(3) == 0 && !sources.empty()) {
                what = "disconnect";
                // Picks an object by a random entry, but it is the first entry of that object that
                // goes: in A, B, A, drawing index 2 removes index 0. The reference does the same
                // through std::find.
                ZevObject* gone = sources[static_cast<size_t>(below(static_cast<int>(sources.size())))];
                ASSERT_TRUE(node->GetRootProperty().DisconnectSrcObject(gone));
                sources.erase(std::find(sources.begin(), sources.end(), gone));
            } else {
                what = "connect";
                ASSERT_TRUE(node->GetRootProperty().ConnectSrcObject(object));
                // Appended even when the object is already in the list, because the node accepts
                // the repeated connection and keeps both entries.
                sources.push_back(object);
            }
            Check(node, "step " + std::to_string(step) + " " + what);
            // Once node and reference disagree, the later steps would fail as well and bury the
            // first difference.
            if (HasFatalFailure())
                return;
        }
        node->RemoveAllMaterials();
        // Takes out each material entry, repeats included, and keeps the order of the rest, which
        // the final check then expects of the node.
        sources.erase(std::remove_if(sources.begin(), sources.end(),
                                     [](ZevObject* o) { return o->IsRuntime(ZevSurfaceMaterial::ClassId); }),
                      sources.end());
        Check(node, "materials removed");
    }
}

} // namespace
