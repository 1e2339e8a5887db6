/*
 * Keeps a flat list of keyframer nodes, one list per thread, and finds records in it by number or
 * by name. ThreeDsNodeListBuild fills it from a whole tree and ThreeDsNodeListAppend adds single
 * nodes; the first lookup then sorts two views for binary search. Anything that changes the
 * records or their numbers has to drop those views. Records own copies of their strings and hold
 * no chunk pointers, and they live until ThreeDsNodeListFree, which a new build also calls. The
 * dump functions print the list flat or as a tree.
 */
#include "scene/formats/3ds/tds_keyframer.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_array.h"

#include <algorithm>
#include <cstring>

namespace {

// The list with two sorted views made on first lookup, so that resolving
// every node's parent costs no walk of the list per node.
struct ThreeDsNodeListState {
    // The chain from head owns the records; the views below only borrow them.
    ThreeDsNodeInfo* head = nullptr;
    // Lets a record be appended without walking the chain.
    ThreeDsNodeInfo* tail = nullptr;
    // Empty means that neither view has been made yet.
    ZevArray<ThreeDsNodeInfo*> byName;
    ZevArray<ThreeDsNodeInfo*> byNumber;
};

// The state is thread-local, so a list has to be built, searched and freed on the same thread, and
// a thread can list only one tree at a time.
ThreeDsNodeListState& NodeList()
{
    static thread_local ThreeDsNodeListState state;
    return state;
}

// Both views go together, because MakeSortedViews looks at byName alone to decide whether to sort.
void ForgetSortedViews()
{
    ThreeDsNodeListState& state = NodeList();
    state.byName.Clear();
    state.byNumber.Clear();
}

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// Orders by name, then instance (none as empty); equal keys keep list order.
int CompareNameKey(const ThreeDsNodeInfo* record, const char* name, size_t nameLength, const char* instance)
{
    const char* recordName = TextOrEmpty(record->name);
    int order = strncmp(recordName, name, nameLength);
    // strncmp compares only the first nameLength characters, so a longer record name still looks
    // equal here. Record "Box01" against "Box" gives 0, then the '0' at index 3 makes it sort
    // after. The read stays in bounds, as an equal prefix means the record has that many
    // characters.
    if (order == 0 && recordName[nameLength] != '\0')
        order = 1;
    if (order != 0)
        return order;
    return strcmp(TextOrEmpty(record->instance), instance);
}

void MakeSortedViews()
{
    ThreeDsNodeListState& state = NodeList();
    if (!state.byName.IsEmpty() || !state.head)
        return;
    for (ThreeDsNodeInfo* record = state.head; record; record = record->next)
        state.byName.Add(record);
    // Copied before either sort, so both views start in list order. With stable sorts, records of
    // equal key stay in that order and lookups return the earliest one.
    state.byNumber = state.byName;
    std::stable_sort(state.byName.begin(), state.byName.end(), [](const ThreeDsNodeInfo* a, const ThreeDsNodeInfo* b) {
        const char* name = TextOrEmpty(b->name);
        return CompareNameKey(a, name, strlen(name), TextOrEmpty(b->instance)) < 0;
    });
    std::stable_sort(state.byNumber.begin(), state.byNumber.end(),
                     [](const ThreeDsNodeInfo* a, const ThreeDsNodeInfo* b) { return a->number < b->number; });
}

void FillRecordFromNode(ThreeDsNodeInfo* record, ThreeDsChunk* node, bool releaseData)
{
    ThreeDsChunk* header = nullptr;
    ThreeDsFindChunk(node, NODE_HDR, &header);
    auto* headerData = header ? static_cast<ThreeDsNodeHdrData*>(ThreeDsGetChunkData(header)) : nullptr;
    if (!headerData || ThreeDsErrorsPending())
        return;
    // Name and instance are duplicated, since the chunk data they come from may be released at the
    // end.
    record->name = ThreeDsStrDup(headerData->name);
    record->tag = node->id;
    record->parent = headerData->parentIndex;
    ThreeDsChunk* idChunk = nullptr;
    ThreeDsFindChunk(node, NODE_ID, &idChunk);
    auto* idData = idChunk ? static_cast<ThreeDsInt16Data*>(ThreeDsGetChunkData(idChunk)) : nullptr;
    // A node without a readable id counts as unnumbered, which makes ThreeDsNodeListBuild renumber
    // the list.
    record->number = idData ? idData->value : -1;
    ThreeDsChunk* instanceChunk = nullptr;
    // Instance names are read for object nodes only; other kinds are found by their plain name.
    if (node->id == OBJECT_NODE_TAG) {
        ThreeDsFindChunk(node, INSTANCE_NAME, &instanceChunk);
        if (instanceChunk)
            if (auto* text = static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(instanceChunk)))
                record->instance = ThreeDsStrDup(text->text);
    }
    // A build only reads the tree and gives the data back. An append passes false, which leaves
    // the chunk data loaded, including an id the caller has just written.
    if (releaseData) {
        ThreeDsReleaseChunkData(idChunk);
        ThreeDsReleaseChunkData(instanceChunk);
        ThreeDsReleaseChunkData(header);
    }
}

ThreeDsNodeInfo* AppendRecord(ThreeDsChunk* node, bool releaseData)
{
    ThreeDsNodeListState& state = NodeList();
    auto* record = static_cast<ThreeDsNodeInfo*>(ZevCalloc(1, sizeof(ThreeDsNodeInfo)));
    // The record is linked before it is filled, so it is freed with the list even when filling
    // stops early.
    if (state.tail)
        state.tail->next = record;
    else
        state.head = record;
    state.tail = record;
    ForgetSortedViews();
    FillRecordFromNode(record, node, releaseData);
    return record;
}

// Prints the children of parent depth first, with one dash per level, so a grandchild of a root
// appears as "--name". Each level scans all records again.
void DumpDescendants(FILE* file, const ThreeDsNodeInfo* parent, int depth, ZevArray<uint8_t>& printed,
                     const ZevArray<ThreeDsNodeInfo*>& records)
{
    for (int i = 0; i < records.GetCount(); ++i) {
        const ThreeDsNodeInfo* record = records[i];
        if (printed[i] || record->parent != parent->number)
            continue;
        // Marked before descending, so a loop in the parent numbers can't recurse for ever or
        // print a node twice.
        printed[i] = 1;
        for (int d = 0; d < depth; ++d)
            fputc('-', file);
        fprintf(file, "%s\n", TextOrEmpty(record->name));
        DumpDescendants(file, record, depth + 1, printed, records);
    }
}

}  // namespace

ThreeDsNodeInfo* ThreeDsNodeListFindNumber(int16_t number)
{
    MakeSortedViews();
    const ZevArray<ThreeDsNodeInfo*>& view = NodeList().byNumber;
    auto found = std::lower_bound(view.begin(), view.end(), number,
                                  [](const ThreeDsNodeInfo* record, int16_t key) { return record->number < key; });
    // lower_bound gives the first number not below the key, so it must still be compared: with 0,
    // 1 and 3 listed, a search for 2 lands on 3 and returns null.
    return found != view.end() && (*found)->number == number ? *found : nullptr;
}

// AMBIENT_NODE_TAG is not among these, so the ambient node takes no place in the list and no
// number in the hierarchy.
bool ThreeDsIsNodeTag(uint32_t id)
{
    switch (id) {
    case TARGET_NODE_TAG: case OBJECT_NODE_TAG: case CAMERA_NODE_TAG: case LIGHT_NODE_TAG:
    case L_TARGET_NODE_TAG: case SPOTLIGHT_NODE_TAG:
        return true;
    default:
        return false;
    }
}

void ThreeDsNodeListBuild(ThreeDsChunk* root)
{
    ThreeDsNodeListFree();
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsFindChunk(root, KFDATA, &kfdata);
    if (!kfdata)
        return;
    // One missing id is enough to number every record by position: ids 4, -1, 7 become 0, 1, 2.
    // Parent numbers stay as read.
    bool renumber = false;
    for (ThreeDsChunk* node = kfdata->child; node && !ThreeDsErrorsPending(); node = node->next)
        if (ThreeDsIsNodeTag(node->id))
            renumber |= AppendRecord(node, true)->number == -1;
    if (!renumber)
        return;
    int16_t number = 0;
    for (ThreeDsNodeInfo* record = NodeList().head; record; record = record->next)
        record->number = number++;
    // Binary search over a view sorted by the old numbers would miss records.
    ForgetSortedViews();
}

// Takes the number from the node's NODE_ID as it stands and never renumbers, so a new id has to be
// written before this call.
void ThreeDsNodeListAppend(ThreeDsChunk* node)
{
    if (!node) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    AppendRecord(node, false);
}

ThreeDsNodeInfo* ThreeDsNodeListFind(const char* text)
{
    if (!text) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    MakeSortedViews();
    // Only the first dot separates: "Box.left" looks for name "Box" with instance "left", while
    // plain "Box" matches only a record whose instance is absent or empty.
    const char* dot = strchr(text, '.');
    const size_t nameLength = dot ? size_t(dot - text) : strlen(text);
    const char* instance = dot ? dot + 1 : "";
    const ZevArray<ThreeDsNodeInfo*>& view = NodeList().byName;
    // The 0 is a placeholder that lower_bound requires; the real key is captured by the lambda.
    auto found = std::lower_bound(view.begin(), view.end(), 0, [&](const ThreeDsNodeInfo* record, int) {
        return CompareNameKey(record, text, nameLength, instance) < 0;
    });
    for (; found != view.end() && CompareNameKey(*found, text, nameLength, instance) == 0; ++found) {
        // Records without a name are empty and match nothing; "name." needs
        // an instance name, even an empty one.
        if ((*found)->name && (!dot || (*found)->instance))
            return *found;
    }
    return nullptr;
}

ThreeDsNodeInfo* ThreeDsNodeListFirst() { return NodeList().head; }

void ThreeDsNodeListFree()
{
    ThreeDsNodeListState& state = NodeList();
    for (ThreeDsNodeInfo* record = state.head; record;) {
        // Read before the record is freed, as the link is part of it.
        ThreeDsNodeInfo* next = record->next;
        ZevFree(record->name);
        ZevFree(record->instance);
        ZevFree(record);
        record = next;
    }
    state.head = nullptr;
    state.tail = nullptr;
    // The views would otherwise keep pointers to freed records.
    ForgetSortedViews();
}

void ThreeDsNodeListRelease()
{
    if (NodeList().head)
        ThreeDsNodeListFree();
}

void ThreeDsDumpNodeList(FILE* file)
{
    if (!file)
        return;
    for (const ThreeDsNodeInfo* record = NodeList().head; record; record = record->next) {
        if (record->instance)
            fprintf(file, "ID:%d\tName:%s.%s\tParent:%d\n", record->number, TextOrEmpty(record->name),
                    record->instance, record->parent);
        else
            fprintf(file, "ID:%d\tName:%s\tParent:%d\n", record->number, TextOrEmpty(record->name), record->parent);
    }
}

// Starts from the records whose parent is -1 and descends from each. A node whose chain of parents
// does not lead to such a root is not printed.
void ThreeDsDumpNodeTree(FILE* file)
{
    if (!file)
        return;
    ZevArray<ThreeDsNodeInfo*> records;
    for (ThreeDsNodeInfo* record = NodeList().head; record; record = record->next)
        records.Add(record);
    ZevArray<uint8_t> printed;
    printed.SetCount(records.GetCount());
    for (int i = 0; i < records.GetCount(); ++i) {
        if (printed[i] || records[i]->parent != -1)
            continue;
        printed[i] = 1;
        fprintf(file, "%s\n", TextOrEmpty(records[i]->name));
        DumpDescendants(file, records[i], 1, printed, records);
    }
}
