/*
 * Fixes how GUI markup becomes an element tree and how elements behave once they are in it.
 * XmlParser turns the text into nodes, and GUI::BuildElement turns those into shared GuiElement
 * objects with ids, classes and style rules; some tests stop at the nodes to see raw names and
 * attributes. The parser is lenient, and its outcome for odd markup is pinned here. The other
 * tests cover loading by file name, release of a dropped tree, moving elements between parents and
 * the dirty flag.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/document.h"
#include "gui/xml_parser.h"

namespace {

// The stream and the parser are gone when this returns, so the element tree has to own what it
// needs.
std::shared_ptr<GUI::GuiElement> Build(const std::string& text) {
  std::istringstream in(text);
  return GUI::BuildElement(XmlParser(in));
}

TEST(XmlDocument, TextAfterAChildIsDropped) {
  auto root = Build("<a>one<b></b>two</a>");
  EXPECT_EQ(root->text, "one");
  EXPECT_EQ(root->children.size(), 1u);
}

TEST(XmlDocument, SlashBeforeCloseKeepsTheTagOpenAndTakesSiblings) {
  // The slash is read as part of the name, so "br/" is an open tag. <i> becomes its child, and
  // </br> then closes it despite the different name.
  std::istringstream in("<p><br/><i></i></br></p>");
  XmlParser node(in);
  ASSERT_EQ(node.children.size(), 1u);
  EXPECT_EQ(node.children[0]->name, "br/");
  EXPECT_EQ(node.children[0]->children.size(), 1u);
}

TEST(XmlDocument, AttributesFirstIdWinsAndQuotesDelimit) {
  // Covers several attribute rules at once: blanks after the equals sign are skipped, blanks at
  // the start of a value are dropped while the one at its end stays, and &amp; is left undecoded.
  std::istringstream in(R"(<a id="x" id="y" class="  one   two  " title=  "  t ">&amp;</a>)");
  XmlParser node(in);
  EXPECT_EQ(node.attributes.at("id"), "x");
  EXPECT_EQ(node.attributes.at("title"), "t ");
  EXPECT_EQ(node.text, "&amp;");
  auto root = GUI::BuildElement(node);
  EXPECT_EQ(root->id, "x");
  // Runs of blanks separate the classes, and each gets a leading dot, the form in which styleRules
  // holds its keys.
  EXPECT_EQ(root->classes, (std::set<std::string>{".one", ".two"}));
  EXPECT_EQ(root->text, "&amp;");
}

TEST(XmlDocument, ClosingTagOfAnotherNameClosesTheInnermost) {
  // </x> closes b, so c becomes its sibling. Were the stray tag ignored, c would land inside b and
  // the root would have one child.
  auto root = Build("<a><b></x><c></c></a>");
  EXPECT_EQ(root->children.size(), 2u);
}

TEST(XmlDocument, StyleChildGivesRulesAndNoElement) {
  auto root = Build("<a><b id=\"1\"></b><style>.k { width: 10px; }</style><c id=\"2\"></c></a>");
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0]->id, "1");
  EXPECT_EQ(root->children[1]->id, "2");
  ASSERT_EQ(root->styleRules.count(".k"), 1u);
  EXPECT_EQ(root->styleRules[".k"].Get(GUI::Property::Width), "10px");
  EXPECT_EQ(root->children[1]->GetParent(), root);
}

TEST(XmlDocument, MissingDocumentGivesAnEmptyRoot) {
  auto root = GUI::LoadDocument(std::filesystem::temp_directory_path(), "no_such_document_here.xml");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->id.empty());
  EXPECT_TRUE(root->children.empty());
  EXPECT_TRUE(root->text.empty());
}

TEST(XmlDocument, NamesLeavingTheFolderAreRefused) {
  // One name climbs out at once, one is absolute, one enters a folder before climbing out, and one
  // is empty. These throw, unlike a missing file, which gives an empty root.
  for (const char* name : {"../game.json", "/etc/passwd", "a/../../b.xml", ""}) {
    EXPECT_THROW(GUI::LoadDocument(std::filesystem::temp_directory_path(), name), std::invalid_argument) << name;
  }
}

TEST(XmlDocument, NestingIsCappedAndTheRestOfTheDocumentStillReads) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "<d>";
  for (int i = 0; i < 200; ++i) text += "</d>";
  std::istringstream in("<root>" + text + "<tail></tail></root>");
  XmlParser root(in);
  int depth = 0;
  // Counts the steps down the chain of first children. The tail must still be a child of the root,
  // so the closing tags of levels that were cut off may not close their ancestors.
  for (const XmlParser* node = &root; !node->children.empty(); node = node->children[0].get()) ++depth;
  EXPECT_LT(depth, XmlParser::kMaxDepth);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[1]->name, "tail");
}

TEST(XmlDocument, DroppedDocumentIsReleased) {
  // Watches the innermost element. It can expire only if no cycle of owning pointers, such as a
  // child owning its parent, keeps the tree alive.
  std::weak_ptr<GUI::GuiElement> child;
  {
    auto root = Build("<a><b><c></c></b></a>");
    child = root->children[0]->children[0];
  }
  EXPECT_TRUE(child.expired());
}

TEST(GuiElement, AttachToTheSameParentMovesToTheEnd) {
  auto root = Build("<a><b id=\"1\"></b><b id=\"2\"></b></a>");
  auto first = root->children[0];
  // Attaching takes the element out of its current parent first, so the list stays at two and the
  // element goes to the end. With another parent, below, the old one loses it.
  GUI::Attach(root, first);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[1], first);
  auto other = Build("<o></o>");
  GUI::Attach(other, first);
  EXPECT_EQ(root->children.size(), 1u);
  EXPECT_EQ(other->children.size(), 1u);
}

TEST(GuiElement, DirtyFlagFollowsTheOperations) {
  GUI::GuiElement element;
  element.SetID("x");
  element.AddEventListener(2, [](GUI::Event&) {});
  EXPECT_FALSE(element.dirty);
  element.AddPseudoClass("hover");
  EXPECT_TRUE(element.dirty);
  // Cleared by hand so that the repeated add is judged alone: a pseudo class that is already there
  // changes nothing and leaves the flag down.
  element.dirty = false;
  element.AddPseudoClass("hover");
  EXPECT_FALSE(element.dirty);
  element.RemovePseudoClass("hover");
  EXPECT_TRUE(element.dirty);
}

}  // namespace
