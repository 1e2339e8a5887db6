// Containers and their templates: extends lists from template files read
// without entities or network, and the template living on its own.

#include "tests/scene/model/node_test_world.h"

#include "scene/core/zev_string_list.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_scene_reference.h"
#include "scene/model/zev_scene_settings.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

using ContainerTest = NodeTest;

namespace {

// The process id in the name keeps test processes running side by side apart. Within one process
// the same name gives the same path and overwrites the file. The stream is a temporary, so the
// file is closed and complete before the path is returned.
fs::path WriteTemplate(const std::string& name, const std::string& text)
{
    const fs::path path = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".xml");
    std::ofstream(path) << text;
    return path;
}

// Copies the characters out, so that lists compare by content and not by pointer.
std::vector<std::string> Texts(const ZevArray<ZevString*>& array)
{
    std::vector<std::string> texts;
    for (const ZevString* text : array)
        texts.push_back(text->Buffer());
    return texts;
}

} // namespace

TEST_F(ContainerTest, ExtendsPathsAreListedInOrder)
{
    // Only extends elements inside a template count. The XML comment and the text are passed over,
    // the extends directly below templates is ignored, and the one without an attribute yields an
    // empty path.
    const fs::path file = WriteTemplate("templates", R"(<?xml version="1.0"?>
<templates>
  <template><extends template="a.xml"/><!-- note --><extends template="b.xml"/></template>
  <extends template="ignored.xml"/>
  <template>text<extends/></template>
</templates>)");
    ZevContainerTemplate* container = ZevContainerTemplate::Create(manager, "t");
    ZevArray<ZevString*> paths;
    // Loading appends, so an entry already in the array has to stay at its front.
    paths.Add(new (ZevMalloc(sizeof(ZevString))) ZevString("kept"));
    container->LoadTemplateFile(file.c_str(), paths);
    EXPECT_EQ(Texts(paths), (std::vector<std::string>{"kept", "a.xml", "b.xml", ""}));
    // A second file replaces the first document.
    container->LoadTemplateFile(file.c_str(), paths);
    // The 4 entries above plus the same 3 read again make 7. Paths of the replaced document are
    // not added once more.
    EXPECT_EQ(paths.GetCount(), 7);
    ZevArrayDeleteAll(paths);
    fs::remove(file);
}

TEST_F(ContainerTest, DocumentTypeDeclarationsAndBadFilesYieldNothing)
{
    // The external entity below names this existing file, so an empty result cannot be put down to
    // a missing target.
    const fs::path secret = WriteTemplate("secret", "top secret");
    // In order: an inner entity, an entity that points to a local file, a document cut off before
    // its closing tags, and a foreign root element. The third has a complete extends before the
    // break, so a partly read file must not yield what was read so far.
    const std::string texts[] = {
        R"(<?xml version="1.0"?><!DOCTYPE templates [<!ENTITY x "expanded">]>
<templates><template><extends template="&x;"/></template></templates>)",
        std::string(R"(<?xml version="1.0"?><!DOCTYPE templates [<!ENTITY x SYSTEM "file://)") + secret.string() +
            R"(">]><templates><template><extends template="&x;"/></template></templates>)",
        "<templates><template><extends template='x'/>",
        "<other><template><extends template='x'/></template></other>",
    };
    for (const std::string& text : texts) {
        const fs::path file = WriteTemplate("bad", text);
        ZevContainerTemplate* container = ZevContainerTemplate::Create(manager, "t");
        ZevArray<ZevString*> paths;
        container->LoadTemplateFile(file.c_str(), paths);
        EXPECT_EQ(paths.GetCount(), 0) << text;
        ZevArrayDeleteAll(paths);
        fs::remove(file);
    }
    // A file that cannot be opened leaves the array empty just like one that cannot be parsed.
    ZevContainerTemplate* container = ZevContainerTemplate::Create(manager, "t");
    ZevArray<ZevString*> paths;
    container->LoadTemplateFile("/nonexistent/zev/template.xml", paths);
    EXPECT_EQ(paths.GetCount(), 0);
    fs::remove(secret);
}

TEST_F(ContainerTest, OwnExtendsPathsAndTheTemplateOutlivesTheContainer)
{
    ZevContainer* container = ZevContainer::Create(manager, "box");
    ZevContainerTemplate* made = container->GetTemplate();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "box");
    made->AddExtendsPath("one");
    made->AddExtendsPath("two");
    EXPECT_EQ(made->GetExtendsCount(), 2);
    EXPECT_STREQ(made->GetExtendsPath(1), "two");
    // An index outside 0 to 1 gives null on either side.
    EXPECT_EQ(made->GetExtendsPath(2), nullptr);
    EXPECT_EQ(made->GetExtendsPath(-1), nullptr);
    container->Destroy();
    // The template was the last object made. Finding it still at the end of the manager's list
    // shows that it did not go with its container.
    EXPECT_EQ(manager->GetObject(manager->GetObjectCount() - 1), made);

    ZevContainer* other = ZevContainer::Create(manager, "other");
    const ZevDataType& text = ZevGetBuiltInDataType(ZevBuiltInDataType::KString);
    ZevProperty added = other->AddDynamicProperty(ZevString("note"), text, ZevString("Note"));
    // Asking for a name that exists hands back the existing property, and no second one is made.
    EXPECT_EQ(other->AddDynamicProperty(ZevString("note"), text, ZevString("again")), added);
}

TEST_F(ContainerTest, EnvironmentLightsOnlyThroughItsDynamicProperty)
{
    ZevEnvironment* environment = ZevEnvironment::Create(manager, "sky");
    EXPECT_FALSE(environment->GetProvidesLighting());
    // The getter depends on a property of this name, which a new environment lacks. Until it is
    // added the answer is false.
    ZevProperty::Create(environment, ZevGetBuiltInDataType(ZevBuiltInDataType::Bool), "ProvidesLighting").Set(true);
    EXPECT_TRUE(environment->GetProvidesLighting());
    ZevSceneReference* reference = ZevSceneReference::Create(manager, "ref");
    EXPECT_EQ(reference->ReferenceDepth.Get(), 0);
    EXPECT_FALSE(reference->IsLoaded.Get());
}
