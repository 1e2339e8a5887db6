/*
 * Writes small ZEV files for reader tests straight to a field stream, so a test picks each value
 * itself, wrong ones included. Craft opens the file, hands the stream to a callback and closes it;
 * CraftObjects adds a document, the definitions and an open Objects block, and CraftGeometry
 * narrows that to one record. The static helpers write into whatever block is open when they are
 * called, so the order of calls is the order of fields in the file. They end what they begin
 * before they return, which lets callbacks nest.
 */
#pragma once

// Files written field by field for the reader tests: a 7.5 file whose
// main section a body writes, with helpers for the Documents, Definitions,
// records, connections and blocks.

#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// The Craft functions put their files in the fixture's scratch directory; the static helpers keep
// no state and work on the stream they are given.
class Zev7CraftedFileTest : public Zev7RoundTripTest {
protected:
    // A 7.5 file in the given form whose main section the body writes.
    std::string Craft(const char* name, const std::function<void(ZevStreamFieldFile&)>& body, bool binary = false,
                      const char* password = nullptr, int version = 7500)
    {
        const std::string path = (scratch / name).string();
        // The flag is true for the default 7500 and false for, say, 7400. It must suit the version
        // written below, as it decides the layout that a reader has to open the file with.
        ZevStreamFieldFile file(version >= 7500);
        file.SetArrayMode(true);
        ZevFileHeaderInfo info;
        info.mFileVersion = version;
        // ASSERT_TRUE needs a function that returns void, and this one returns the path, so a
        // failure is recorded with EXPECT_TRUE.
        EXPECT_TRUE(file.Create(path.c_str(), nullptr, binary, false, &info)) << file.GetStatus().GetErrorText();
        body(file);
        // The password is set after the body's fields and before Close; null leaves the file
        // without one.
        if (password)
            file.SetPassword(password);
        // The file has to be closed before its path is handed out, since the caller opens it again
        // to read.
        EXPECT_TRUE(file.Close());
        return path;
    }

    // A file of one scene whose Definitions name the kinds and whose Objects
    // block the body fills.
    std::string CraftObjects(const char* name, std::initializer_list<const char*> kinds,
                             const std::function<void(ZevStreamFieldFile&)>& objects, bool binary = false)
    {
        return Craft(
            name,
            [&](ZevStreamFieldFile& file) {
                Documents(file);
                Definitions(file, kinds);
                // The callback finds the Objects block open and writes records at once.
                // Connections belong in a block beside Objects, so a test that needs them calls
                // Craft itself, as CraftShapes does.
                Block(file, "Objects", [&] { objects(file); });
            },
            binary);
    }

    // A file of one geometry record of the subtype (id 10, "shape") whose
    // block the body fills.
    std::string CraftGeometry(const char* name, const char* subtype,
                              const std::function<void(ZevStreamFieldFile&)>& body, bool binary = false)
    {
        return CraftObjects(
            name, {"Geometry"},
            [&](ZevStreamFieldFile& file) {
                file.FieldWriteBegin("Geometry");
                file.FieldWriteInt64(10);
                file.FieldWriteString("Geometry::shape");
                file.FieldWriteString(subtype);
                file.FieldWriteBlockBegin();
                body(file);
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            },
            binary);
    }

    // firstBody adds to the first document's block.
    static void Documents(ZevStreamFieldFile& file, int count = 1, const std::function<void()>& firstBody = nullptr)
    {
        file.FieldWriteBegin("Documents");
        file.FieldWriteBlockBegin();
        // Count is written as given, and a count above 1 adds one further document, so 1 and 2 are
        // the values that agree with the records below.
        file.FieldWriteNamedInt("Count", count);
        file.FieldWriteBegin("Document");
        file.FieldWriteInt64(1);
        file.FieldWriteString("Scene::scene");
        file.FieldWriteString("Scene");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt64("RootNode", 0);
        // Extra fields of the first document follow its RootNode, inside the same block.
        if (firstBody)
            firstBody();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        if (count > 1) {
            file.FieldWriteBegin("Document");
            file.FieldWriteInt64(2);
            file.FieldWriteString("Scene::inner");
            file.FieldWriteString("Scene");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedInt64("RootNode", 3);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    // A "References" block with one internal reference to the object.
    static void InternalReference(ZevStreamFieldFile& file, const char* reference, int64_t id, const char* name)
    {
        Block(file, "References", [&] {
            file.FieldWriteBegin("Reference");
            file.FieldWriteString(reference);
            file.FieldWriteString("Internal");
            file.FieldWriteBlockBegin();
            file.FieldWriteBegin("Object");
            file.FieldWriteInt64(id);
            file.FieldWriteString(name);
            file.FieldWriteEnd();
            // The path is the name of the first document that Documents writes, "Scene::scene",
            // without its prefix.
            file.FieldWriteBegin("DocumentPath");
            file.FieldWriteString("scene");
            file.FieldWriteEnd();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
    }

    static void Definitions(ZevStreamFieldFile& file, std::initializer_list<const char*> kinds)
    {
        file.FieldWriteBegin("Definitions");
        file.FieldWriteBlockBegin();
        for (const char* kind : kinds) {
            file.FieldWriteBegin("ObjectType");
            file.FieldWriteString(kind);
            file.FieldWriteBlockBegin();
            // Count is 1 however many records follow: the skin test writes four Deformer records
            // under it and expects to find all four.
            file.FieldWriteNamedInt("Count", 1);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    // One record: kind, id, name, subtype and optional extra values.
    static void Record(ZevStreamFieldFile& file, const char* kind, int64_t id, const char* name, const char* subtype,
                       const std::function<void()>& extra = nullptr)
    {
        file.FieldWriteBegin(kind);
        file.FieldWriteInt64(id);
        file.FieldWriteString(name);
        file.FieldWriteString(subtype);
        // Extra values come after the subtype and before the block, so they are values of the
        // record itself and not fields inside it.
        if (extra)
            extra();
        file.FieldWriteBlockBegin();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    // A record whose block the body fills.
    static void RecordWith(ZevStreamFieldFile& file, const char* kind, int64_t id, const char* name,
                           const char* subtype, const std::function<void()>& body)
    {
        file.FieldWriteBegin(kind);
        file.FieldWriteInt64(id);
        file.FieldWriteString(name);
        file.FieldWriteString(subtype);
        file.FieldWriteBlockBegin();
        body();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    // The kind decides where the property goes. With ids {a, b}, "PO" writes a, property, b and
    // "OP" writes a, b, property; for another kind, such as "OO", the property is left out. The
    // source id comes first, and ids must hold at least one, because the first is read before the
    // loop.
    static void Connection(ZevStreamFieldFile& file, const char* kind, std::initializer_list<int64_t> ids,
                           const char* property = nullptr)
    {
        file.FieldWriteBegin("C");
        file.FieldWriteString(kind);
        auto id = ids.begin();
        file.FieldWriteInt64(*id++);
        if (property && std::string(kind) == "PO")
            file.FieldWriteString(property);
        for (; id != ids.end(); ++id)
            file.FieldWriteInt64(*id);
        if (property && std::string(kind) == "OP")
            file.FieldWriteString(property);
        file.FieldWriteEnd();
    }

    // The count is that of single numbers, not points: offsets for two points need six values.
    static void Doubles(ZevStreamFieldFile& file, const char* name, const std::vector<double>& values)
    {
        file.FieldWriteBegin(name);
        file.FieldWriteArrayDouble(static_cast<int>(values.size()), values.data());
        file.FieldWriteEnd();
    }

    static void Ints(ZevStreamFieldFile& file, const char* name, const std::vector<int32_t>& values)
    {
        file.FieldWriteBegin(name);
        file.FieldWriteArrayInt(static_cast<int>(values.size()), values.data());
        file.FieldWriteEnd();
    }

    // Writes a field that has a block and no values of its own. The body must be a real callback,
    // since calling an empty std::function throws.
    static void Block(ZevStreamFieldFile& file, const char* name, const std::function<void()>& body)
    {
        file.FieldWriteBegin(name);
        file.FieldWriteBlockBegin();
        body();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    // Looks through the objects connected to the scene's root property and returns the first of
    // that name, or null. Names are given without their prefix: the record "Deformer::old" is
    // found as "old". With duplicate names the later ones stay hidden, so crafted records need
    // distinct names.
    ZevObject* FindIn(ZevScene* read, const char* name) const
    {
        const ZevProperty& root = read->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            if (std::string(root.GetSrcObject(i)->GetName()) == name)
                return root.GetSrcObject(i);
        }
        return nullptr;
    }
};
