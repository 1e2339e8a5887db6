#pragma once
// Sound COLLADA documents, each holding something the format allows and the
// COLLADA reader does not read: a polygon with a hole, a tangent among a
// mesh's vertex inputs, render passes, a spline, pixels held in the
// document, references into other documents, nesting deeper than the
// reader goes, no scene at all. Each reads with a warning per thing left
// out and nothing else; around it stands node "n" with a triangle.

#include <string>
#include <vector>

namespace test_support {

// The parts of a document: node "n" instances geometry "g", a triangle of
// the first three of seven points (a square and a triangle inside it).
struct ColladaParts {
  std::string vertices;  // inputs of <vertices> after POSITION
  std::string sources;   // sources of the mesh after the points
  std::string primitives = R"(<triangles count="1"><input semantic="VERTEX" source="#g-v" offset="0"/><p>0 1 2</p></triangles>)";
  std::string geometries;  // geometries after "g"
  std::string libraries;   // libraries after the geometries
  std::string binding;     // inside node n's <instance_geometry>
  std::string nodes;       // in the visual scene after node "n"
  std::string sceneUrl = "#vs";
  bool scene = true;
};

inline std::string ColladaDocument(const ColladaParts& parts) {
  std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><created>2026-01-01T00:00:00Z</created><modified>2026-01-01T00:00:00Z</modified>
    <unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="g" name="g"><mesh>
      <source id="g-p"><float_array id="g-pa" count="21">0 0 0 4 0 0 4 4 0 0 4 0 1 1 0 3 1 0 2 3 0</float_array>
        <technique_common><accessor source="#g-pa" count="7" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common></source>)";
  text += parts.sources + R"(
      <vertices id="g-v"><input semantic="POSITION" source="#g-p"/>)" +
          parts.vertices + "</vertices>\n      " + parts.primitives + "\n    </mesh></geometry>" + parts.geometries +
          "\n  </library_geometries>" + parts.libraries + R"(
  <library_visual_scenes><visual_scene id="vs" name="vs">
    <node id="n" name="n"><instance_geometry url="#g">)" +
          parts.binding + "</instance_geometry></node>" + parts.nodes + "\n  </visual_scene></library_visual_scenes>\n";
  if (parts.scene) text += "  <scene><instance_visual_scene url=\"" + parts.sceneUrl + "\"/></scene>\n";
  return text + "</COLLADA>\n";
}

// A skin controller of one joint over the source's geometry, its weights
// naming no vertex.
inline std::string ColladaSkin(const std::string& id, const std::string& source) {
  return "<controller id=\"" + id + "\"><skin source=\"" + source + "\">" + R"(
    <source id=")" + id + R"(-j"><Name_array id=")" + id + R"(-ja" count="1">root</Name_array>
      <technique_common><accessor source="#)" + id + R"(-ja" count="1"><param name="JOINT" type="name"/></accessor></technique_common></source>
    <source id=")" + id + R"(-m"><float_array id=")" + id + R"(-ma" count="16">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</float_array>
      <technique_common><accessor source="#)" + id + R"(-ma" count="1" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor></technique_common></source>
    <source id=")" + id + R"(-w"><float_array id=")" + id + R"(-wa" count="1">1</float_array>
      <technique_common><accessor source="#)" + id + R"(-wa" count="1"><param name="WEIGHT" type="float"/></accessor></technique_common></source>
    <joints><input semantic="JOINT" source="#)" + id + R"(-j"/><input semantic="INV_BIND_MATRIX" source="#)" + id + R"(-m"/></joints>
    <vertex_weights count="0"><input semantic="JOINT" source="#)" + id + R"(-j" offset="0"/><input semantic="WEIGHT" source="#)" + id + R"(-w" offset="1"/>
      <vcount></vcount><v></v></vertex_weights></skin></controller>)";
}

// A morph controller of the source's geometry towards geometry "g".
inline std::string ColladaMorph(const std::string& id, const std::string& source) {
  return "<controller id=\"" + id + "\"><morph source=\"" + source + "\" method=\"NORMALIZED\">" + R"(
    <source id=")" + id + R"(-t"><IDREF_array id=")" + id + R"(-ta" count="1">g</IDREF_array>
      <technique_common><accessor source="#)" + id + R"(-ta" count="1"><param name="MORPH_TARGET" type="IDREF"/></accessor></technique_common></source>
    <source id=")" + id + R"(-w"><float_array id=")" + id + R"(-wa" count="1">0.5</float_array>
      <technique_common><accessor source="#)" + id + R"(-wa" count="1"><param name="MORPH_WEIGHT" type="float"/></accessor></technique_common></source>
    <targets><input semantic="MORPH_TARGET" source="#)" + id + R"(-t"/><input semantic="MORPH_WEIGHT" source="#)" + id + R"(-w"/></targets>
    </morph></controller>)";
}

struct SoundColladaDocument {
  const char* what;
  std::string text;
  // The reader's warnings, in order, each without "Warning: ".
  std::vector<std::string> warnings;
  // Whether node "n" and its triangle are read (a document without a scene
  // has neither).
  bool triangle = true;
};

inline std::vector<SoundColladaDocument> SoundColladaDocumentsWithUnreadContent() {
  std::vector<SoundColladaDocument> documents;
  const auto add = [&documents](const char* what, const ColladaParts& parts, std::vector<std::string> warnings,
                                bool triangle = true) {
    documents.push_back({what, ColladaDocument(parts), std::move(warnings), triangle});
  };
  ColladaParts parts;
  add("nothing left out", parts, {});

  parts = ColladaParts();
  parts.primitives =
      R"(<polygons count="2"><input semantic="VERTEX" source="#g-v" offset="0"/><p>0 1 2</p><ph><p>0 1 2 3</p><h>4 5 6</h></ph></polygons>)";
  add("a polygon with a hole", parts, {"geometry \"g\": polygons: 1 polygon with holes left out: <ph> is not read"});

  parts = ColladaParts();
  parts.sources = R"(<source id="g-t"><float_array id="g-ta" count="21">1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0</float_array>
        <technique_common><accessor source="#g-ta" count="7" stride="3"/></technique_common></source>)";
  parts.vertices = R"(<input semantic="TEXTANGENT" source="#g-t"/>)";
  add("a tangent among the vertex inputs", parts, {"TEXTANGENT not supported in vertices element"});

  parts = ColladaParts();
  parts.nodes = R"(<evaluate_scene><render camera_node="#n"/></evaluate_scene>)";
  add("render passes of the visual scene", parts, {"Structure evaluate_scene unknown"});

  parts = ColladaParts();
  parts.geometries = R"(<geometry id="curve"><spline closed="false">
      <source id="curve-p"><float_array id="curve-pa" count="6">0 0 0 1 1 0</float_array>
        <technique_common><accessor source="#curve-pa" count="2" stride="3"/></technique_common></source>
      <control_vertices><input semantic="POSITION" source="#curve-p"/></control_vertices></spline></geometry>)";
  parts.nodes = R"(<node id="c"><instance_geometry url="#curve"/></node>)";
  add("a spline", parts,
      {"Unrecognized <geometry> element: spline",
       "The <instance_geometry> element of node \"c\" names \"#curve\", which gives no geometry."});

  // A texture of pixels held in the document, on the triangle's material.
  const std::string material = R"(<instance_material symbol="s" target="#m"/>)";
  const std::string effect = R"(
  <library_effects><effect id="fx"><profile_COMMON><technique sid="t"><lambert>
    <diffuse><texture texture="pixels" texcoord="uv"/></diffuse></lambert></technique></profile_COMMON></effect></library_effects>)";
  parts = ColladaParts();
  parts.libraries = R"(
  <library_images><image id="pixels"><data>FF00FF00</data></image></library_images>)" +
                    effect + R"(
  <library_materials><material id="m"><instance_effect url="#fx"/></material></library_materials>)";
  parts.binding = "<bind_material><technique_common>" + material + "</technique_common></bind_material>";
  add("an image of pixels held in the document", parts, {"Image pixels has no input file."});

  parts = ColladaParts();
  parts.nodes = R"(<node id="w"><instance_geometry url="parts.dae#wheel"/></node>)";
  add("a geometry of another document", parts, {"External file reference is not supported: \"parts.dae#wheel\""});

  parts = ColladaParts();
  parts.binding = R"(<bind_material><technique_common><instance_material symbol="s" target="looks.dae#m"/></technique_common></bind_material>)";
  add("a material of another document", parts, {"External file reference is not supported: \"looks.dae#m\""});

  parts = ColladaParts();
  parts.libraries = R"(
  <library_materials><material id="m"><instance_effect url="looks.dae#fx"/></material></library_materials>)";
  parts.binding = "<bind_material><technique_common>" + material + "</technique_common></bind_material>";
  add("an effect of another document", parts, {"External file reference is not supported: \"looks.dae#fx\""});

  parts = ColladaParts();
  parts.libraries = "\n  <library_controllers>" + ColladaSkin("skin", "bodies.dae#body") + "</library_controllers>";
  parts.nodes = R"(<node id="k"><instance_controller url="#skin"/></node>)";
  add("a skin of another document's geometry", parts,
      {"External file reference is not supported: \"bodies.dae#body\"",
       "The <instance_controller> element of node \"k\" names \"#skin\", which gives no geometry."});

  parts = ColladaParts();
  parts.libraries = R"(
  <library_animation_clips><animation_clip id="walk" start="0" end="1"><instance_animation url="moves.dae#stride"/></animation_clip></library_animation_clips>)";
  add("a clip of another document's animation", parts,
      {"External file reference is not supported: \"moves.dae#stride\""});

  parts = ColladaParts();
  parts.sceneUrl = "scenes.dae#vs";
  add("a visual scene of another document", parts, {"External file reference is not supported: \"scenes.dae#vs\""},
      false);

  parts = ColladaParts();
  parts.scene = false;
  add("a document of libraries alone", parts, {"There is no <scene> element in this COLLADA file."}, false);

  // Nodes 70 deep: the reader goes 64 deep.
  parts = ColladaParts();
  for (int i = 0; i < 70; ++i) parts.nodes += "<node id=\"d" + std::to_string(i) + "\">";
  for (int i = 0; i < 70; ++i) parts.nodes += "</node>";
  add("nodes nested deeper than the reader goes", parts,
      {"The <node> element with ID \"d64\" is nested too deep or past the node limit; it is skipped."});

  // Skins of morphs of skins ... 70 deep over the triangle: the reader
  // follows 64.
  parts = ColladaParts();
  parts.libraries = "\n  <library_controllers>";
  for (int i = 0; i < 70; ++i) {
    const std::string id = "c" + std::to_string(i);
    const std::string source = i == 69 ? "#g" : "#c" + std::to_string(i + 1);
    parts.libraries += i % 2 == 0 ? ColladaSkin(id, source) : ColladaMorph(id, source);
  }
  parts.libraries += "</library_controllers>";
  parts.nodes = R"(<node id="k"><instance_controller url="#c0"/></node>)";
  add("controllers chained deeper than the reader goes", parts,
      {"The <controller> element with ID \"c64\" refers to itself or is nested too deep; it is skipped.",
       "The <instance_controller> element of node \"k\" names \"#c0\", which gives no geometry."});
  return documents;
}

}  // namespace test_support
