// Reading MTL material libraries for the OBJ reader.
#include "scene/core/zev_file.h"
#include "scene/core/zev_path.h"
#include "scene/formats/obj/obj_cut_statement.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/formats/obj/obj_line_reader.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_scene.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// A library name must stay inside the OBJ file's folder: relative, without
// ".." parts, no NUL (the line holds none).
bool IsObjLibraryNameInside(const char* name)
{
    if (!name || !*name || !ZevPathUtils::IsRelative(name) || name[0] == '\\' || std::strchr(name, ':'))
        return false;
    const char* part = name;
    while (*part) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part = *end ? end + 1 : end;
    }
    return true;
}

struct MtlBlock {
    double ambient[3] = {0.0, 0.0, 0.0};
    double diffuse[3] = {0.0, 0.0, 0.0};
    double specular[3] = {0.0, 0.0, 0.0};
    bool ambientRead = false;
    bool diffuseRead = false;
    bool specularRead = false;
    double shininess = 0.0;
    bool shininessRead = false;
    double transparency = 1.0;
    bool transparencyRead = false;
    int illumination = 2;
    ZevString textureFile;
    bool hasTexture = false;
};

bool IsMtlBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// Whether the rest of a statement is one word, a whole number, and nothing
// after it but a comment.
bool IsMtlOneNumber(const char* rest)
{
    while (IsMtlBlank(*rest))
        ++rest;
    const char* end = rest;
    while (*end && !IsMtlBlank(*end) && *end != '#')
        ++end;
    if (end == rest)
        return false;
    const char* after = end;
    while (IsMtlBlank(*after))
        ++after;
    if (*after && *after != '#')
        return false;
    const std::string word(rest, static_cast<size_t>(end - rest));
    char* parsed = nullptr;
    std::strtod(word.c_str(), &parsed);
    return parsed == word.c_str() + word.size();
}

// Three numbers, or one that stands for all three (a grey), as the format
// allows for its colours.
bool ReadMtlColor(const char* rest, double* color)
{
    const int read = ObjScanDoubles(rest, color, 3);
    if (read == 3)
        return true;
    if (read != 1 || !IsMtlOneNumber(rest))
        return false;
    color[1] = color[0];
    color[2] = color[0];
    return true;
}

enum class MtlStatement { kTaken, kNotSupported, kNotRead };

// One statement of a material block; what it would have set and why it
// did not when its numbers could not be read.
MtlStatement ApplyMtlStatement(const char* keyword, const char* rest, MtlBlock& block, const char*& lost)
{
    const auto color = [&](bool& read, double* value, const char* what) {
        read = ReadMtlColor(rest, value);
        lost = read ? nullptr : what;
    };
    const auto number = [&](bool read, const char* what) { lost = read ? nullptr : what; };
    lost = nullptr;
    if (std::strcmp(keyword, "Ka") == 0) {
        color(block.ambientRead, block.ambient, "not one or three numbers; the ambient colour keeps its default");
    } else if (std::strcmp(keyword, "Kd") == 0) {
        color(block.diffuseRead, block.diffuse, "not one or three numbers; the diffuse colour keeps its default");
    } else if (std::strcmp(keyword, "Ks") == 0) {
        color(block.specularRead, block.specular, "not one or three numbers; the specular colour keeps its default");
    } else if (std::strcmp(keyword, "illum") == 0) {
        number(ObjScanInt(rest, block.illumination), "no number; the illumination model is not changed");
    } else if (std::strcmp(keyword, "Ns") == 0) {
        block.shininessRead = ObjScanDoubles(rest, &block.shininess, 1) == 1;
        number(block.shininessRead, "no number; the shininess keeps its default");
    } else if (std::strcmp(keyword, "Tr") == 0) {
        block.transparencyRead = ObjScanDoubles(rest, &block.transparency, 1) == 1;
        number(block.transparencyRead, "no number; the transparency keeps its default");
    } else if (std::strcmp(keyword, "d") == 0) {
        double d = 0.0;
        block.transparencyRead = ObjScanDoubles(rest, &d, 1) == 1;
        if (block.transparencyRead)
            block.transparency = 1.0 - d;
        number(block.transparencyRead, "no number; the transparency keeps its default");
    } else if (std::strcmp(keyword, "Tf") == 0) {
        double filter[3];
        const bool read = ReadMtlColor(rest, filter);
        if (read) {
            block.transparency = 1.0 - (filter[0] + filter[1] + filter[2]) / 3.0;
            block.transparencyRead = true;
        }
        number(read, "not one or three numbers; the transparency is not changed");
    } else if (std::strcmp(keyword, "map_Kd") == 0) {
        block.textureFile = rest;
        block.hasTexture = true;
    } else {
        return keyword[0] == '#' ? MtlStatement::kTaken : MtlStatement::kNotSupported;
    }
    return lost ? MtlStatement::kNotRead : MtlStatement::kTaken;
}

} // namespace

// An open library and, once a material is first looked up, where each of
// its blocks lies: one reading of the file instead of one per lookup.
class ObjMaterialLibrary {
public:
    struct Block {
        int64_t start; // just after the "newmtl" statement
        int64_t end;   // where the next "newmtl" statement begins; -1: the file's end
        int lines;     // the library's lines up to start
        // The lines of the later "newmtl" statements of its name (the first
        // few) and how many there are: blocks never read.
        static constexpr int kLaterLinesKept = 3;
        int laterLines[kLaterLinesKept] = {0, 0, 0};
        int later = 0;
    };

    ObjLineReader reader;
    // As the "mtllib" statement names it.
    ZevString name;

    // The first block of that name, or null.
    const Block* Find(const char* name)
    {
        if (!mIndexed)
            Index();
        const auto found = mBlocks.find(name);
        return found == mBlocks.end() ? nullptr : &found->second;
    }

private:
    void Index()
    {
        mIndexed = true;
        if (!reader.Rewind())
            return;
        ZevArray<char> name;
        Block* open = nullptr;
        while (reader.ReadStatement()) {
            if (std::strcmp(reader.GetKeyword(), "newmtl") != 0)
                continue;
            if (open)
                open->end = reader.GetStatementOffset();
            open = nullptr;
            const char* rest = reader.GetRest();
            name.SetCount(static_cast<int>(std::strlen(rest)) + 1);
            ObjFirstWord(rest, name.GetArray(), name.GetCount());
            // A later block of a name already seen is never found; its line
            // is kept for the read of the first to say.
            const auto added = mBlocks.try_emplace(name.GetArray(), Block{reader.GetOffset(), -1, reader.GetLinesRead()});
            Block& block = added.first->second;
            if (added.second) {
                open = &block;
            } else {
                if (block.later < Block::kLaterLinesKept)
                    block.laterLines[block.later] = reader.GetLinesRead();
                ++block.later;
            }
        }
    }

    bool mIndexed = false;
    std::unordered_map<std::string, Block> mBlocks;
};

bool ObjFileReader::LoadMaterialLibraries(const char* names)
{
    if (!names)
        return false;
    ZevArray<char> text;
    const int length = static_cast<int>(std::strlen(names));
    text.SetCount(length + 1);
    std::memcpy(text.GetArray(), names, static_cast<size_t>(length) + 1);
    const ZevString folder = ZevPathUtils::GetFolderName(mFileName.Buffer());
    auto open = [&](const char* name) {
        // Only the OBJ file's own folder is searched: not the working
        // folder, and nothing absolute or climbing out of it.
        if (!IsObjLibraryNameInside(name))
            return false;
        const ZevString path = ZevPathUtils::Join(folder.Buffer(), name, true);
        auto* file = new ZevFile();
        if (!file->Open(path.Buffer(), ZevFile::eRead, false)) {
            delete file;
            return false;
        }
        auto* library = new ObjMaterialLibrary();
        library->reader.Attach(file, true);
        library->name = name;
        mLibraries.Add(library);
        return true;
    };
    bool all = true;
    bool any = false;
    bool opened = false;
    char* p = text.GetArray();
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        char* name = p;
        while (*p && *p != ' ')
            ++p;
        if (*p)
            *p++ = '\0';
        any = true;
        if (open(name))
            opened = true;
        else
            all = false;
    }
    if (!opened) {
        // Files saved under a name with blanks name their one library with
        // its blanks: the whole text, its ends trimmed, is tried as one name.
        std::string whole = names;
        const size_t first = whole.find_first_not_of(" \t");
        const size_t last = whole.find_last_not_of(" \t\r\n");
        whole = first == std::string::npos ? "" : whole.substr(first, last - first + 1);
        if (whole.find(' ') != std::string::npos && open(whole.c_str()))
            return true;
    }
    return any && all;
}

void ObjFileReader::CloseMaterialLibraries()
{
    for (ObjMaterialLibrary* library : mLibraries) {
        mLibraryBytesRead += library->reader.GetBytesRead();
        delete library;
    }
    mLibraries.Clear();
}

namespace {

// "Material "A" is defined again on lines 5, 7 of "a.mtl"; the first
// definition, on line 3 of "a.mtl", is read".
ZevString MtlDefinedAgainText(const char* name, const ObjMaterialLibrary::Block& first, const ZevString& firstLibrary,
                              const int* lines, int listed, int count, const ZevString& library)
{
    ZevString text = ZevString("Material \"") + name + "\" is defined again on line" + (count == 1 ? " " : "s ");
    for (int k = 0; k < listed; ++k)
        text += ZevString(k ? ", " : "") + lines[k];
    if (count > listed)
        text += ", ...";
    return text + " of \"" + library + "\"; the first definition, on line " + first.lines + " of \"" + firstLibrary +
           "\", is read\n";
}

} // namespace

bool ObjFileReader::ReadMaterial(const char* name, ZevSurfaceMaterial** material, ZevTexture** texture)
{
    *material = nullptr;
    *texture = nullptr;
    if (!name || !mScene)
        return false;
    char word[ObjLineReader::kMaxKeyword + 1];
    for (int at = 0; at < mLibraries.GetCount(); ++at) {
        ObjMaterialLibrary* library = mLibraries[at];
        const ObjMaterialLibrary::Block* found = library->Find(name);
        if (!found)
            continue;
        // The blocks of its name left out, in this library and the later
        // ones: a line repeated or a library given twice would take one
        // material's statements unsaid.
        if (found->later > 0) {
            constexpr int kKept = ObjMaterialLibrary::Block::kLaterLinesKept;
            const int listed = found->later < kKept ? found->later : kKept;
            Notify(MtlDefinedAgainText(name, *found, library->name, found->laterLines, listed, found->later,
                                       library->name)
                       .Buffer());
        }
        for (int other = at + 1; other < mLibraries.GetCount(); ++other) {
            if (const ObjMaterialLibrary::Block* again = mLibraries[other]->Find(name)) {
                const int count = 1 + again->later;
                const int lines[] = {again->lines, again->laterLines[0], again->laterLines[1]};
                Notify(MtlDefinedAgainText(name, *found, library->name, lines, count < 3 ? count : 3, count,
                                           mLibraries[other]->name)
                           .Buffer());
            }
        }
        // The block's statements, up to the next "newmtl" one.
        ObjLineReader& reader = library->reader;
        if (!reader.SeekTo(found->start, found->end))
            continue;
        MtlBlock block;
        while (reader.ReadStatement()) {
            ObjFirstWord(reader.GetKeyword(), word, sizeof(word));
            if (std::strcmp(word, "newmtl") == 0)
                break;
            // The library's end cut this material's last statement: it is
            // not read, as a material the library lacks is not.
            if (!reader.IsStatementEnded() && IsMtlStatementCut(word, reader.GetRest()))
                return false;
            const char* lost = nullptr;
            const MtlStatement applied = ApplyMtlStatement(word, reader.GetRest(), block, lost);
            if (applied == MtlStatement::kNotSupported || applied == MtlStatement::kNotRead) {
                // Named with its text and place, so that a map it drops (and
                // a file that map names) can be found.
                ZevString detail = ZevString(applied == MtlStatement::kNotRead ? "Material statement not read : "
                                                                               : "Material statement not supported : ") +
                                   word;
                if (*reader.GetRest())
                    detail += ZevString(" ") + reader.GetRest();
                detail += ZevString(" in \"") + name + "\" (line " + (found->lines + reader.GetLineNumber()) + " of \"" +
                          library->name + "\")";
                if (applied == MtlStatement::kNotRead)
                    detail += ZevString(": ") + lost;
                Notify((detail + "\n").Buffer());
            }
        }

        ZevSurfaceLambert* lambert;
        ZevSurfacePhong* phong = nullptr;
        if (block.illumination < 2) {
            lambert = ZevSurfaceLambert::Create(mScene, name);
        } else {
            phong = ZevSurfacePhong::Create(mScene, name);
            lambert = phong;
        }
        if (!lambert)
            return false;
        if (block.ambientRead) {
            lambert->Ambient.Set(ZevDouble3(block.ambient[0], block.ambient[1], block.ambient[2]));
            lambert->AmbientFactor.Set(1.0);
        }
        if (block.diffuseRead) {
            lambert->Diffuse.Set(ZevDouble3(block.diffuse[0], block.diffuse[1], block.diffuse[2]));
            lambert->DiffuseFactor.Set(1.0);
        }
        if (phong && block.specularRead) {
            phong->Specular.Set(ZevDouble3(block.specular[0], block.specular[1], block.specular[2]));
            phong->SpecularFactor.Set(1.0);
        }
        if (phong && block.shininessRead)
            phong->Shininess.Set(block.shininess);
        if (block.transparencyRead) {
            lambert->TransparentColor.Set(ZevDouble3(1.0, 1.0, 1.0));
            lambert->TransparencyFactor.Set(block.transparency);
        }
        if (block.hasTexture) {
            ZevFileTexture* fileTexture = ZevFileTexture::Create(mScene, name);
            if (fileTexture) {
                const ZevString folder = ZevPathUtils::GetFolderName(mFileName.Buffer());
                fileTexture->SetFileName(block.textureFile.Buffer());
                fileTexture->SetFileName(ZevPathUtils::Join(folder.Buffer(), block.textureFile.Buffer(), true).Buffer());
                *texture = fileTexture;
            }
        }
        *material = lambert;
        return true;
    }
    return false;
}
