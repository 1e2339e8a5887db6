// Reading MTL material libraries for the OBJ reader.
#include "scene/core/zev_file.h"
#include "scene/core/zev_path.h"
#include "scene/formats/obj/obj_cut_statement.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/formats/obj/obj_line_reader.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_scene.h"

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

bool ReadMtlColor(const char* rest, double* color)
{
    return ObjScanDoubles(rest, color, 3) == 3;
}

// One statement of a material block; false for a statement the material
// takes nothing from.
bool ApplyMtlStatement(const char* keyword, const char* rest, MtlBlock& block)
{
    if (std::strcmp(keyword, "Ka") == 0) {
        block.ambientRead = ReadMtlColor(rest, block.ambient);
    } else if (std::strcmp(keyword, "Kd") == 0) {
        block.diffuseRead = ReadMtlColor(rest, block.diffuse);
    } else if (std::strcmp(keyword, "Ks") == 0) {
        block.specularRead = ReadMtlColor(rest, block.specular);
    } else if (std::strcmp(keyword, "illum") == 0) {
        ObjScanInt(rest, block.illumination);
    } else if (std::strcmp(keyword, "Ns") == 0) {
        block.shininessRead = ObjScanDoubles(rest, &block.shininess, 1) == 1;
    } else if (std::strcmp(keyword, "Tr") == 0) {
        block.transparencyRead = ObjScanDoubles(rest, &block.transparency, 1) == 1;
    } else if (std::strcmp(keyword, "d") == 0) {
        double d = 0.0;
        block.transparencyRead = ObjScanDoubles(rest, &d, 1) == 1;
        if (block.transparencyRead)
            block.transparency = 1.0 - d;
    } else if (std::strcmp(keyword, "Tf") == 0) {
        double filter[3];
        if (ReadMtlColor(rest, filter)) {
            block.transparency = 1.0 - (filter[0] + filter[1] + filter[2]) / 3.0;
            block.transparencyRead = true;
        }
    } else if (std::strcmp(keyword, "map_Kd") == 0) {
        block.textureFile = rest;
        block.hasTexture = true;
    } else {
        return keyword[0] == '#';
    }
    return true;
}

} // namespace

// An open library and, once a material is first looked up, where each of
// its blocks lies: one reading of the file instead of one per lookup.
class ObjMaterialLibrary {
public:
    struct Block {
        int64_t start; // just after the "newmtl" statement
        int64_t end;   // where the next "newmtl" statement begins; -1: the file's end
    };

    ObjLineReader reader;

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
            // A later block of a name already seen is never found.
            const auto added = mBlocks.try_emplace(name.GetArray(), Block{reader.GetOffset(), -1});
            if (added.second)
                open = &added.first->second;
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

bool ObjFileReader::ReadMaterial(const char* name, ZevSurfaceMaterial** material, ZevTexture** texture)
{
    *material = nullptr;
    *texture = nullptr;
    if (!name || !mScene)
        return false;
    char word[ObjLineReader::kMaxKeyword + 1];
    for (ObjMaterialLibrary* library : mLibraries) {
        const ObjMaterialLibrary::Block* found = library->Find(name);
        if (!found)
            continue;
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
            if (!ApplyMtlStatement(word, reader.GetRest(), block)) {
                // Named with its text, so that a map it drops (and a file
                // that map names) can be found.
                ZevString detail = ZevString("Material statement not supported : ") + word;
                if (*reader.GetRest())
                    detail += ZevString(" ") + reader.GetRest();
                detail += ZevString(" in \"") + name + "\"\n";
                Notify(detail.Buffer());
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
