// The MTL side of the OBJ writer: material blocks and texture copies.
#include "scene/core/zev_file.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/formats/obj/obj_file_writer.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"

#include <sys/stat.h>

namespace {

// A colour property times its factor (1.0 when the factor is missing).
bool ObjScaledColor(ZevSurfaceMaterial& material, const char* color, const char* factor, double out[3])
{
    const ZevProperty colorProperty = material.FindProperty(color);
    if (!colorProperty.IsValid())
        return false;
    const ZevDouble3 value = colorProperty.Get<ZevDouble3>();
    const ZevProperty factorProperty = material.FindProperty(factor);
    const double scale = factorProperty.IsValid() ? factorProperty.Get<double>() : 1.0;
    for (int i = 0; i < 3; ++i)
        out[i] = value[i] * scale;
    return true;
}

bool IsObjRegularFile(const char* path)
{
    struct stat status;
    return path && ::stat(ZevPathUtils::ToPlatformPath(path).Buffer(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

void ObjFileWriter::WriteMaterial(const char* mtlName, ZevSurfaceMaterial* material, ZevTexture* texture)
{
    if (!mMtlFile.IsOpen() || !material)
        return;
    mMtlFile.Print("\nnewmtl %s\n", mtlName);
    // Only file textures have a file to copy and name.
    if (texture && texture->GetTextureUse() == 0 && texture->GetClassId().Is(ZevFileTexture::ClassId)) {
        const char* file = static_cast<ZevFileTexture*>(texture)->GetFileName();
        CopyTextureFile(file);
        mMtlFile.Print("map_Kd %s\n", TextureCopyName(file).c_str());
        mWrittenTextures.insert(texture);
    }
    double color[3];
    const bool lambert = material->GetClassId().Is(ZevSurfaceLambert::ClassId);
    const bool phong = material->GetClassId().Is(ZevSurfacePhong::ClassId);
    if (ObjScaledColor(*material, ZevSurfaceMaterial::sAmbient, ZevSurfaceMaterial::sAmbientFactor, color))
        mMtlFile.Print("Ka %lf %lf %lf\n", color[0], color[1], color[2]);
    if (ObjScaledColor(*material, ZevSurfaceMaterial::sDiffuse, ZevSurfaceMaterial::sDiffuseFactor, color))
        mMtlFile.Print("Kd %lf %lf %lf\n", color[0], color[1], color[2]);
    if (!lambert || phong) {
        if (ObjScaledColor(*material, ZevSurfaceMaterial::sSpecular, ZevSurfaceMaterial::sSpecularFactor, color))
            mMtlFile.Print("Ks %lf %lf %lf\n", color[0], color[1], color[2]);
    }
    mMtlFile.Print(lambert && !phong ? "illum 1\n" : "illum 2\n");
    const ZevProperty shininess = material->FindProperty(ZevSurfaceMaterial::sShininess);
    if (shininess.IsValid())
        mMtlFile.Print("Ns %lf\n", shininess.Get<double>() * (lambert ? 1.0 : 100.0));
    // "Tr" holds what the reader takes as the transparency factor, so a
    // material survives a write and a read.
    const ZevProperty transparent = material->FindProperty(ZevSurfaceMaterial::sTransparentColor);
    const ZevProperty factor = material->FindProperty(ZevSurfaceMaterial::sTransparencyFactor);
    if (transparent.IsValid() || factor.IsValid()) {
        double mean = 1.0;
        if (transparent.IsValid()) {
            const ZevDouble3 c = transparent.Get<ZevDouble3>();
            mean = (c[0] + c[1] + c[2]) / 3.0;
        }
        mMtlFile.Print("Tr %lf\n", mean * (factor.IsValid() ? factor.Get<double>() : 1.0));
    }
}

std::string ObjFileWriter::TextureCopyName(const char* sourcePath)
{
    const std::string source = sourcePath ? sourcePath : "";
    const auto known = mTextureCopies.find(source);
    if (known != mTextureCopies.end())
        return known->second;
    const std::string name = ZevPathUtils::GetFileName(source.c_str(), true).Buffer();
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? "" : name.substr(stem.size());
    std::string unique = name;
    for (int number = 1;; ++number) {
        bool taken = false;
        for (const auto& [other, copy] : mTextureCopies)
            taken = taken || copy == unique;
        if (!taken)
            break;
        unique = stem + "_" + std::to_string(number) + extension;
    }
    mTextureCopies[source] = unique;
    return unique;
}

bool ObjFileWriter::CopyTextureFile(const char* sourcePath)
{
    // A failed write leaves no picture: none is copied for it.
    if (mWriteFailed)
        return false;
    const char* source = sourcePath ? sourcePath : "";
    const ZevString unlocated = ZevString("Unable to locate texture file \"") + source + "\".\n";
    // One name in the OBJ file's folder, whatever folders the source names;
    // textures of one name from different folders each get their own.
    const ZevString name = TextureCopyName(source).c_str();
    if (name.IsEmpty() || name == "." || name == "..") {
        Notify(unlocated.Buffer());
        return false;
    }
    const ZevString destination =
        ZevPathUtils::Join(ZevPathUtils::GetFolderName(mObjFileName.Buffer()).Buffer(), name.Buffer(), true);
    if (IsObjRegularFile(destination.Buffer()))
        return true;
    // A library naming a picture that is not there loses it: a folder or
    // other non-file at the name, or a copy that fails, refuses the write.
    if (ZevFileUtils::Exist(destination.Buffer())) {
        RefuseBesideFile("texture file", destination.Buffer(), "something other than a file stands at its name");
        return false;
    }
    ZevFile sourceFile;
    if (!IsObjRegularFile(source) || !sourceFile.Open(source, ZevFile::eRead, true)) {
        Notify(unlocated.Buffer());
        return false;
    }
    ZevAtomicTextFile target;
    if (!target.Open(destination.Buffer())) {
        RefuseBesideFile("texture file", destination.Buffer(), "it cannot be created");
        return false;
    }
    char block[1024];
    for (;;) {
        const uint64_t got = sourceFile.Read(block, sizeof(block));
        if (got == 0)
            break;
        target.Write(block, got);
    }
    if (sourceFile.GetLastError() != 0) {
        RefuseBesideFile("texture file", destination.Buffer(), "its picture could not be read");
        return false;
    }
    if (!target.Commit()) {
        RefuseBesideFile("texture file", destination.Buffer(), "its copy could not be written");
        return false;
    }
    // Made by this write: a write that fails takes it away again.
    mCopiedTextures.push_back(destination.Buffer());
    return true;
}
