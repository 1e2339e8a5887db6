"""What a program of another maker reads of a written file, as facts the
peer-program tests compare with the toolkit's dump of the source.

    /usr/bin/python3 peer_facts.py <program> <file>

<program> is "assimp" (OBJ, COLLADA, DXF, BVH; through "assimp dump", no
post-processing), "pycollada" (COLLADA: loaded with every error raised, and
validated against the COLLADA 1.4.1 schema pycollada carries) or "ezdxf"
(DXF: loaded and audited). Prints one fact a line:

    error <text>       what the program refused or complained of
    meshes N           placed meshes (a mesh placed twice counts twice) with faces
    faces N            triangles of those faces (a face of n corners: n - 2)
    vertices N         distinct positions of their corners, per placed mesh
    materials N        distinct materials their faces take
    picture found|missing <reference>
                       each picture file those materials name
    bones N            skeleton joints (assimp on COLLADA: the joints of skins)
    channels N         nodes whose animation changes their values

A program that is not installed is an error, never a skip.
"""

import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree


def distinct_positions(points):
    """Distinct positions, to a thousandth of the points' extent: the two
    sides print numbers to different digits."""
    points = list(points)
    if not points:
        return 0
    extent = max(max(abs(c) for c in p) for p in points) or 1.0
    grid = extent * 1e-3
    return len({tuple(round(c / grid) for c in p) for p in points})


def triangles(corners):
    return max(corners - 2, 0)


def varies(values):
    values = list(values)
    return any(any(abs(a - b) > 1e-5 for a, b in zip(v, values[0])) for v in values[1:])


def existing_picture(document, path):
    """The picture file a reference names, as a reader takes it: a file
    reference without its scheme, a relative one from the document's folder."""
    if path.startswith("file://"):
        path = path[len("file://"):]
        if len(path) > 2 and path[0] == "/" and path[2] == ":":
            path = path[1:]
    from urllib.parse import unquote
    path = unquote(path)
    if not os.path.isabs(path):
        path = os.path.join(os.path.dirname(os.path.abspath(document)), path)
    return path, os.path.isfile(path)


def assimp_facts(path):
    facts = empty_facts()
    with tempfile.TemporaryDirectory() as folder:
        dump = os.path.join(folder, "dump.xml")
        try:
            run = subprocess.run(["assimp", "dump", path, dump, "-s"], capture_output=True, text=True,
                                 timeout=600)
        except FileNotFoundError as error:
            return not_installed(facts, "assimp", "assimp-utils", error)
        said = (run.stdout + run.stderr).strip().splitlines()
        if run.returncode != 0 or not os.path.isfile(dump):
            facts["errors"].append("assimp refuses the file: " + " | ".join(said[-3:]))
            return facts
        tree = ElementTree.parse(dump)
    scene = tree.getroot().find("Scene")
    meshes = scene.findall("./MeshList/Mesh")
    materials = scene.findall("./MaterialList/Material")

    def material_names(material):
        for prop in material.iter("MatProperty"):
            if prop.get("key") == "?mat.name":
                return (prop.text or "").strip().strip('"')
        return ""

    # A scene without meshes gets a mesh of its skeleton from assimp itself.
    made = {i for i, mesh in enumerate(meshes)
            if int(mesh.get("material_index", "0")) < len(materials) and
            material_names(materials[int(mesh.get("material_index", "0"))]) == "SkeletonMaterial"}
    used_materials = set()
    pictures = {}
    for node in scene.iter("Node"):
        refs = node.find("MeshRefs")
        if refs is None or not (refs.text or "").split():
            continue
        faces = 0
        points = []
        for index in (int(i) for i in refs.text.split() if int(i) not in made):
            mesh = meshes[index]
            positions = [tuple(float(c) for c in line.split()) for line in
                         (mesh.find("Positions").text or "").strip().splitlines() if line.strip()]
            for face in mesh.iter("Face"):
                corners = [int(i) for i in (face.text or "").split()]
                faces += triangles(len(corners))
                points.extend(positions[i] for i in corners)
            material = int(mesh.get("material_index", "0"))
            if material < len(materials) and material_names(materials[material]) != "DefaultMaterial":
                used_materials.add(material)
        if faces == 0:
            continue
        facts["meshes"] += 1
        facts["faces"] += faces
        facts["vertices"] += distinct_positions(points)
    for material in used_materials:
        for prop in materials[material].iter("MatProperty"):
            if prop.get("key") == "$tex.file":
                named = (prop.text or "").strip().strip('"')
                pictures[named] = existing_picture(path, named)[1]
    facts["materials"] = len(used_materials)
    facts["pictures"] = sorted([named, found] for named, found in pictures.items())
    bones = set()
    for mesh in (mesh for i, mesh in enumerate(meshes) if i not in made):
        for bone in mesh.iter("Bone"):
            bones.add(bone.get("name"))
    facts["bones"] = len(bones)
    if path.lower().endswith(".bvh"):
        # A motion file holds a skeleton: every node of it is a joint.
        facts["bones"] = sum(1 for _ in scene.iter("Node"))
    channels = set()
    for channel in scene.iter("NodeAnim"):
        for keys in ("PositionKey", "RotationKey", "ScalingKey"):
            values = [tuple(float(c) for c in (key.text or "").split()) for key in channel.iter(keys)]
            if varies(values):
                channels.add(channel.get("node"))
    facts["channels"] = len(channels)
    return facts


def pycollada_facts(path):
    facts = empty_facts()
    try:
        import collada
        from collada.schema import ColladaValidator
        from lxml import etree
    except ImportError as error:
        return not_installed(facts, "pycollada", "python3-collada", error)
    validator = ColladaValidator()
    if not validator.validate(etree.parse(path)):
        for error in validator.COLLADA_SCHEMA_1_4_1_INSTANCE.error_log:
            facts["errors"].append("schema: line %d: %s" % (error.line, error.message))
    try:
        document = collada.Collada(path, ignore=[])
    except Exception as error:  # every error the loader raises is a finding
        facts["errors"].append("pycollada refuses the file: %s: %s" % (type(error).__name__, error))
        return facts
    used_materials = {}
    if document.scene is not None:
        placed = list(document.scene.objects("geometry"))
        for controller in document.scene.objects("controller"):
            if hasattr(controller, "geometry"):
                placed.append(controller.geometry)
            else:
                # A morph places the geometry it deforms.
                morph = controller.original
                placed.append(morph.source_geometry.bind(controller.matrix, controller.materialnodebysymbol))
        for bound in placed:
            faces = 0
            points = []
            for primitive in bound.primitives():
                original = primitive.original
                if isinstance(original, collada.lineset.LineSet):
                    continue
                positions = original.vertex
                if isinstance(original, collada.triangleset.TriangleSet):
                    sizes = [3] * len(original)
                else:
                    sizes = [int(v) for v in original.vcounts]
                faces += sum(triangles(size) for size in sizes)
                for index in original.vertex_index.flatten().tolist() if original.vertex_index is not None else []:
                    points.append(tuple(float(c) for c in positions[index]))
                if primitive.material is not None:
                    used_materials[primitive.material.id] = primitive.material
            if faces == 0:
                continue
            facts["meshes"] += 1
            facts["faces"] += faces
            facts["vertices"] += distinct_positions(points)
    facts["materials"] = len(used_materials)
    pictures = {}
    for material in used_materials.values():
        effect = material.effect
        for channel in ("emission", "ambient", "diffuse", "specular", "reflective", "transparent"):
            value = getattr(effect, channel, None)
            # pycollada's own loader joins a reference to the folder as a
            # path ("file:///a.png" to "folder/file:/a.png"): the file is
            # looked for where the reference it reports names it.
            if isinstance(value, collada.material.Map):
                image = value.sampler.surface.image
                pictures[image.path] = existing_picture(path, image.path)[1]
    facts["pictures"] = sorted([named, found] for named, found in pictures.items())
    joints = 0
    for node in document.xmlnode.iter("{http://www.collada.org/2005/11/COLLADASchema}node"):
        if node.get("type") == "JOINT":
            joints += 1
    facts["bones"] = joints
    channels = set()

    def walk(animation):
        for channel in animation.xmlnode.findall("{http://www.collada.org/2005/11/COLLADASchema}channel"):
            sampler = channel.get("source", "")[1:]
            output = None
            for candidate in animation.xmlnode.iter("{http://www.collada.org/2005/11/COLLADASchema}sampler"):
                if candidate.get("id") == sampler:
                    for put in candidate.findall("{http://www.collada.org/2005/11/COLLADASchema}input"):
                        if put.get("semantic") == "OUTPUT":
                            output = put.get("source", "")[1:]
            values = None
            if output in animation.sourceById:
                source = animation.sourceById[output]
                accessor = source.xmlnode.find(".//{http://www.collada.org/2005/11/COLLADASchema}accessor")
                stride = int(accessor.get("stride", "1")) if accessor is not None else 1
                values = [tuple(float(c) for c in row) for row in source.data.reshape(-1, stride)]
            if values is not None and varies(values):
                channels.add(channel.get("target").split("/")[0])
        for child in animation.children:
            walk(child)

    for animation in document.animations:
        walk(animation)
    facts["channels"] = len(channels)
    return facts


def ezdxf_facts(path):
    facts = empty_facts()
    try:
        import ezdxf
    except ImportError as error:
        return not_installed(facts, "ezdxf", "python3-ezdxf", error)
    try:
        document = ezdxf.readfile(path)
    except Exception as error:
        facts["errors"].append("ezdxf refuses the file: %s: %s" % (type(error).__name__, error))
        return facts
    auditor = document.audit()
    for error in auditor.errors:
        facts["errors"].append("audit: %s" % error.message)
    for fix in auditor.fixes:
        facts["errors"].append("audit fixed: %s" % fix.message)
    for entity in document.modelspace():
        if entity.dxftype() != "POLYLINE" or not entity.is_poly_face_mesh:
            continue
        faces = 0
        points = []
        for face in entity.faces():
            corners = [tuple(vertex.dxf.location) for vertex in face[:-1]]
            faces += triangles(len(corners))
            points.extend(corners)
        if faces == 0:
            continue
        facts["meshes"] += 1
        facts["faces"] += faces
        facts["vertices"] += distinct_positions(points)
    return facts


def not_installed(facts, program, package, error):
    facts["errors"].append("%s is not installed (package %s: scripts/install-deps.sh): %s" % (program, package, error))
    return facts


def empty_facts():
    return {"errors": [], "meshes": 0, "faces": 0, "vertices": 0, "materials": 0, "pictures": [], "bones": 0,
            "channels": 0}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: peer_facts.py assimp|pycollada|ezdxf <file>")
    program, path = sys.argv[1], sys.argv[2]
    readers = {"assimp": assimp_facts, "pycollada": pycollada_facts, "ezdxf": ezdxf_facts}
    facts = readers[program](path)
    for error in facts["errors"]:
        print("error " + " ".join(error.split()))
    for name in ("meshes", "faces", "vertices", "materials", "bones", "channels"):
        print("%s %d" % (name, facts[name]))
    for named, found in facts["pictures"]:
        print("picture %s %s" % ("found" if found else "missing", named))


if __name__ == "__main__":
    main()
