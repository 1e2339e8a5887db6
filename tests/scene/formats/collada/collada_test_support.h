#pragma once

// Small COLLADA documents parsed in memory for the support and reader tests.

#include "tests/scene/model/scene_test_world.h"

#include "scene/core/zev_xml_document_helper.h"

#include <string>

// A COLLADA file of the test data.
inline std::string ColladaDataPath(const char* file)
{
    return std::string(TEST_SOURCE_DIR) + "/../../../data/models/dae/" + file;
}

// Owns a parsed document; Root() is its document element.
class ColladaTestDocument {
public:
    explicit ColladaTestDocument(const std::string& text)
        : mRoot(XmlDocumentHelper::ReadMemory(text.data(), text.size()))
    {
    }
    ~ColladaTestDocument() { XmlDocumentHelper::FreeDocumentOf(mRoot); }
    ColladaTestDocument(const ColladaTestDocument&) = delete;
    ColladaTestDocument& operator=(const ColladaTestDocument&) = delete;
    xmlNode* Root() const { return mRoot; }

private:
    xmlNode* mRoot;
};
