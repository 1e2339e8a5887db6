#pragma once

// What is wrong with a COLLADA document the toolkit wrote, as another
// program would meet it: every reference it makes ("url", "source",
// "target", "IDREF_array" words, "skeleton", a skin's joint names, a
// texture's image, a polygon group's material symbol) names an element of
// the document, and the document is valid against the COLLADA 1.4.1 schema
// that pycollada carries (read once per process from the python3-collada
// package that scripts/install-deps.sh installs; without it every check
// fails, saying so). Empty when the document is sound. Every test that
// writes a .dae asks it: EXPECT_EQ(test_support::WrittenColladaProblems(file), "").

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace test_support {

namespace written_collada {

inline std::string Attribute(const xmlNode* element, const char* name) {
  xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
  const std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

inline bool HasAttribute(const xmlNode* element, const char* name) {
  return xmlHasProp(element, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

inline std::string Text(const xmlNode* element) {
  xmlChar* value = xmlNodeGetContent(element);
  const std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

inline std::string Name(const xmlNode* element) { return reinterpret_cast<const char*>(element->name); }

inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

template <typename Visit>
void VisitElements(xmlNode* element, Visit visit) {
  std::vector<xmlNode*> pending{element};
  while (!pending.empty()) {
    xmlNode* at = pending.back();
    pending.pop_back();
    if (!at || at->type != XML_ELEMENT_NODE) continue;
    visit(at);
    std::vector<xmlNode*> children;
    for (xmlNode* child = at->children; child; child = child->next) children.push_back(child);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

inline xmlNode* ChildNamed(xmlNode* parent, const char* name) {
  for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && Name(child) == name) return child;
  }
  return nullptr;
}

// The element under `from` whose "sid" is given, nearest first.
inline xmlNode* FindSid(xmlNode* from, const std::string& sid) {
  std::vector<xmlNode*> level{from};
  while (!level.empty()) {
    std::vector<xmlNode*> next;
    for (xmlNode* element : level) {
      for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (Attribute(child, "sid") == sid) return child;
        next.push_back(child);
      }
    }
    level.swap(next);
  }
  return nullptr;
}

// The schema's text, with the XML namespace's schema it imports from the
// web taken from pycollada's copy; empty, with why, when it is not there.
struct SchemaText {
  std::string text;
  std::string missing;
};

inline void CollectSchemaError(void* into, xmlErrorPtr error) {
  if (!error || !error->message) return;
  std::string& text = *static_cast<std::string*>(into);
  text += "  line " + std::to_string(error->line) + ": " + error->message;
  if (text.empty() || text.back() != '\n') text += '\n';
}

// The schema pycollada validates with: its resources folder, found through
// the module the Debian package installs.
inline SchemaText ReadSchemaText() {
  SchemaText read;
  FILE* pipe = ::popen("/usr/bin/python3 -c 'import collada, os; print(os.path.dirname(collada.__file__))' 2>&1", "r");
  std::string folder;
  if (pipe) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) folder += buffer;
    ::pclose(pipe);
  }
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  const std::filesystem::path resources = std::filesystem::path(folder) / "resources";
  read.text = ReadFileBytes(resources / "schema-1.4.1.xml");
  if (read.text.empty()) {
    read.missing = "the COLLADA 1.4.1 schema of pycollada is not there (install python3-collada: "
                   "scripts/install-deps.sh): /usr/bin/python3 said: " + folder;
    return read;
  }
  const std::string web = "schemaLocation=\"http://www.w3.org/2001/03/xml.xsd\"";
  const std::size_t at = read.text.find(web);
  if (at != std::string::npos)
    read.text.replace(at, web.size(), "schemaLocation=\"file://" + (resources / "xsd.xml").string() + "\"");
  return read;
}

// The schema is parsed for each document: the toolkit's manager cleans
// the XML library up when it goes, types of a parsed schema with it.
inline std::string SchemaProblems(xmlDoc* document) {
  static const SchemaText schemaText = ReadSchemaText();
  if (schemaText.text.empty()) return schemaText.missing + "\n";
  xmlSchemaParserCtxtPtr parser =
      xmlSchemaNewMemParserCtxt(schemaText.text.data(), static_cast<int>(schemaText.text.size()));
  std::string errors;
  if (parser) xmlSchemaSetParserStructuredErrors(parser, CollectSchemaError, &errors);
  xmlSchemaPtr schema = parser ? xmlSchemaParse(parser) : nullptr;
  if (parser) xmlSchemaFreeParserCtxt(parser);
  if (!schema) return "the COLLADA 1.4.1 schema of pycollada did not parse:\n" + errors;
  xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(context, CollectSchemaError, &errors);
  const int result = xmlSchemaValidateDoc(context, document);
  xmlSchemaFreeValidCtxt(context);
  xmlSchemaFree(schema);
  if (result == 0) return "";
  return "not valid against the COLLADA 1.4.1 schema:\n" + (errors.empty() ? "  (no message)\n" : errors);
}

// A path step without its member (".X" or "(0)(1)"); ids and sids may hold
// "." themselves, so the whole step is tried first.
template <typename Holds>
std::string WithoutMember(const std::string& step, Holds holds) {
  if (holds(step)) return step;
  const std::size_t bracket = step.find('(');
  if (bracket != std::string::npos && holds(step.substr(0, bracket))) return step.substr(0, bracket);
  const std::size_t dot = step.rfind('.');
  if (dot != std::string::npos && holds(step.substr(0, dot))) return step.substr(0, dot);
  return "";
}

// A channel's target: an id, then sids after "/", the last with a member.
inline std::string TargetProblem(const std::map<std::string, xmlNode*>& ids, const std::string& target) {
  std::vector<std::string> steps;
  std::size_t start = 0;
  for (std::size_t slash; (slash = target.find('/', start)) != std::string::npos; start = slash + 1)
    steps.push_back(target.substr(start, slash - start));
  steps.push_back(target.substr(start));
  const std::string id = WithoutMember(steps[0], [&](const std::string& step) { return ids.count(step) > 0; });
  if (id.empty()) return "names no element";
  xmlNode* at = ids.at(id);
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const std::string sid = WithoutMember(steps[i], [&](const std::string& step) { return FindSid(at, step); });
    if (sid.empty()) return "names no element of sid \"" + steps[i] + "\" under \"" + id + "\"";
    at = FindSid(at, sid);
  }
  return "";
}

// The geometry a controller or geometry id comes down to.
inline xmlNode* GeometryOf(const std::map<std::string, xmlNode*>& ids, std::string id) {
  for (int depth = 0; depth < 64; ++depth) {
    const auto found = ids.find(id);
    if (found == ids.end()) return nullptr;
    xmlNode* element = found->second;
    if (Name(element) == "geometry") return element;
    if (Name(element) != "controller") return nullptr;
    xmlNode* deformer = ChildNamed(element, "skin");
    if (!deformer) deformer = ChildNamed(element, "morph");
    const std::string source = deformer ? Attribute(deformer, "source") : "";
    if (source.empty() || source[0] != '#') return nullptr;
    id = source.substr(1);
  }
  return nullptr;
}

inline std::string ReferenceProblems(xmlNode* root) {
  std::map<std::string, xmlNode*> ids;
  std::ostringstream problems;
  VisitElements(root, [&](xmlNode* element) {
    if (!HasAttribute(element, "id")) return;
    const std::string id = Attribute(element, "id");
    if (!ids.emplace(id, element).second)
      problems << "  <" << Name(element) << "> at line " << xmlGetLineNo(element) << ": id \"" << id
               << "\" is held twice\n";
  });
  std::set<std::string> nodeSids;
  VisitElements(root, [&](xmlNode* element) {
    if (Name(element) == "node" && HasAttribute(element, "sid")) nodeSids.insert(Attribute(element, "sid"));
  });
  const auto say = [&](xmlNode* element, const std::string& what, const std::string& value, const std::string& how) {
    problems << "  <" << Name(element) << "> at line " << xmlGetLineNo(element) << ": " << what << " \"" << value
             << "\" " << how << "\n";
  };
  const auto inDocument = [&](xmlNode* element, const char* attribute) {
    if (!HasAttribute(element, attribute)) return;
    const std::string value = Attribute(element, attribute);
    if (value.empty() || value[0] != '#')
      say(element, attribute, value, "is no reference into the document");
    else if (!ids.count(value.substr(1)))
      say(element, attribute, value, "names no element");
  };
  VisitElements(root, [&](xmlNode* element) {
    const std::string name = Name(element);
    // A file an extra names (a shader's description) is no reference into it.
    if (name.rfind("instance_", 0) == 0) inDocument(element, "url");
    if (name == "input" || name == "accessor" || name == "skin" || name == "morph" || name == "channel")
      inDocument(element, "source");
    if (HasAttribute(element, "target")) {
      const std::string target = Attribute(element, "target");
      if (name == "channel") {
        const std::string how = TargetProblem(ids, target);
        if (!how.empty()) say(element, "target", target, how);
      } else {
        inDocument(element, "target");
      }
    }
    if (name == "IDREF_array") {
      for (const std::string& word : Words(Text(element))) {
        if (!ids.count(word)) say(element, "word", word, "names no element");
      }
    }
    if (name == "skeleton" || (name == "init_from" && element->parent && Name(element->parent) == "surface")) {
      std::string text = Text(element);
      if (!text.empty() && text[0] == '#') text = text.substr(1);
      if (!ids.count(text)) say(element, "text", Text(element), "names no element");
    }
    if (name == "texture" && HasAttribute(element, "texture")) {
      const std::string image = Attribute(element, "texture");
      xmlNode* effect = element;
      while (effect && Name(effect) != "effect") effect = effect->parent;
      const auto found = ids.find(image);
      const bool isImage = found != ids.end() && Name(found->second) == "image";
      if (!isImage && !(effect && FindSid(effect, image))) say(element, "texture", image, "names no image or sampler");
    }
    // A skin's joints name nodes by their sids.
    if (name == "Name_array" && element->parent && element->parent->parent &&
        Name(element->parent->parent) == "skin") {
      xmlNode* skin = element->parent->parent;
      xmlNode* joints = ChildNamed(skin, "joints");
      bool jointSource = false;
      for (xmlNode* input = joints ? joints->children : nullptr; input; input = input->next) {
        if (input->type == XML_ELEMENT_NODE && Attribute(input, "semantic") == "JOINT" &&
            Attribute(input, "source") == "#" + Attribute(element->parent, "id"))
          jointSource = true;
      }
      for (const std::string& word : jointSource ? Words(Text(element)) : std::vector<std::string>{}) {
        if (!nodeSids.count(word)) say(element, "joint", word, "names no node's sid");
      }
    }
    // Each polygon group's material is bound where its geometry is placed.
    if (name == "instance_geometry" || name == "instance_controller") {
      const std::string url = Attribute(element, "url");
      xmlNode* geometry = url.size() > 1 ? GeometryOf(ids, url.substr(1)) : nullptr;
      std::set<std::string> bound;
      VisitElements(element, [&](xmlNode* inner) {
        if (Name(inner) == "instance_material") bound.insert(Attribute(inner, "symbol"));
      });
      xmlNode* mesh = geometry ? ChildNamed(geometry, "mesh") : nullptr;
      for (xmlNode* group = mesh ? mesh->children : nullptr; group; group = group->next) {
        if (group->type != XML_ELEMENT_NODE || !HasAttribute(group, "material")) continue;
        const std::string symbol = Attribute(group, "material");
        if (!bound.count(symbol)) say(element, "material symbol", symbol, "of its geometry is not bound");
      }
    }
  });
  const std::string text = problems.str();
  return text.empty() ? "" : "references that name nothing:\n" + text;
}

}  // namespace written_collada

// Everything wrong with the written document, one line each; empty when
// it is sound.
inline std::string WrittenColladaProblems(const std::filesystem::path& file) {
  xmlDoc* document = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  if (!document) return file.string() + ": does not parse as XML\n";
  std::string problems = written_collada::ReferenceProblems(xmlDocGetRootElement(document));
  problems += written_collada::SchemaProblems(document);
  xmlFreeDoc(document);
  return problems.empty() ? "" : file.filename().string() + ": " + problems;
}

}  // namespace test_support
