/*
 * Creates, resizes and deletes the GL textures behind Texture2D, and turns interface references
 * back into the GL classes. On the context's own thread the constructor makes the texture at once;
 * on another it copies the pixels, and the first Name() call uploads them. Creation and Reallocate
 * share SpecifyStorage, so both derive sizes, mip chain and filtering alike.
 */
#include "platform/gfx/gl_objects.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <stdexcept>
#include <string>

#include "platform/gfx/validation.h"

namespace platform::gfx {
namespace {

// internalFormat is how GL stores the texels, while format and type describe the caller's pixel
// memory; glTexImage2D raises an error if the three do not fit together.
struct GlFormat {
  GLenum internalFormat, format, type;
};

// Each result describes four bytes per texel, which SpecifyStorage relies on when it divides a row
// pitch by 4. A new format of another size would break that division.
GlFormat GlFormatOf(Format format) {
  switch (format) {
    case Format::D24_UNORM_S8_UINT: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    // Both colour orders are stored as RGBA; the order only matters for uploads.
    case Format::B8G8R8A8_UNORM: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case Format::R8G8B8A8_UNORM:
    case Format::Unknown: break;
  }
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// Rows go up in the order given, so texture coordinate v = 0 reads the first
// row, as the game expects of its top-left origin.
void SpecifyStorage(const Texture2DDesc& desc, const SubresourceData* initialData = nullptr) {
  GlFormat format = GlFormatOf(desc.format);
  int width = StorageExtent(desc.width), height = StorageExtent(desc.height);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (int level = 0; level < desc.mipLevels; ++level) {
    const void* pixels = initialData ? initialData[level].data : nullptr;
    // GL counts the row length in texels, not bytes: a pitch of 1024 bytes becomes 256. Zero means
    // the rows are tightly packed.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, initialData ? initialData[level].rowPitch / 4 : 0);
    glTexImage2D(GL_TEXTURE_2D, level, format.internalFormat, width, height, 0, format.format, format.type, pixels);
    // Each level halves and rounds down but never drops below 1, so 5x2 is followed by 2x1 and
    // then 1x1.
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
  }
  // Unpack state belongs to the context, so a row length left set would skew later uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // Without this limit GL expects a full mip chain, and a texture with fewer levels would be
  // incomplete under a mipmap filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, desc.mipLevels - 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, desc.mipLevels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

[[noreturn]] void RejectForeign(const char* call) {
  throw std::runtime_error(std::string(call) + ": the object is not from this OpenGL device");
}

}  // namespace

GlTexture::GlTexture(std::shared_ptr<GlContext> context, const Texture2DDesc& desc,
                     const SubresourceData* initialData)
    : context_(std::move(context)), desc_(desc) {
  if (context_->OnOwnerThread()) {
    Realise(initialData);
    return;
  }
  // Made on another thread: the pixels wait for the owning thread's first use.
  if (!initialData) return;
  int height = StorageExtent(desc.height);
  for (int level = 0; level < desc.mipLevels; ++level) {
    const auto* bytes = static_cast<const std::uint8_t*>(initialData[level].data);
    // Copies rowPitch times height bytes, 65536 for a pitch of 1024 and 64 rows, so the caller's
    // memory must cover the full pitch of the last row too.
    pendingLevels_.emplace_back(bytes, bytes + std::size_t(initialData[level].rowPitch) * height);
    pendingPitches_.push_back(initialData[level].rowPitch);
    height = std::max(1, height / 2);
  }
}

void GlTexture::Realise(const SubresourceData* initialData) const {
  context_->MakeCurrent();
  // GL errors stay queued until read; draining them first makes the check below report this
  // creation only.
  DiscardGlErrors();
  glGenTextures(1, &name_);
  glBindTexture(GL_TEXTURE_2D, name_);
  SpecifyStorage(desc_, initialData);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    // Deleted here because no destructor runs when the constructor throws. After a failed late
    // creation, realised_ stays false and the next Name() tries again.
    glDeleteTextures(1, &name_);
    name_ = 0;
    throw std::runtime_error(std::string("cannot create the texture: ") + GlErrorName(error));
  }
  realised_ = true;
}

GLuint GlTexture::Name() const {
  if (!realised_) {
    std::vector<SubresourceData> levels;
    for (std::size_t i = 0; i < pendingLevels_.size(); ++i) levels.push_back({pendingLevels_[i].data(), pendingPitches_[i]});
    Realise(levels.empty() ? nullptr : levels.data());
    // Reached only when Realise succeeded, so a throw keeps the pixels for another attempt.
    pendingLevels_.clear();
    pendingPitches_.clear();
  }
  return name_;
}

GlTexture::~GlTexture() {
  // The name is captured by value because the deletion may run after this object is gone.
  if (name_ != 0) context_->RunOnOwner([name = name_] { glDeleteTextures(1, &name); });
}

// Name() first realises a texture still waiting for its thread. The new storage has undefined
// contents, and desc_ changes last, so Desc() keeps the old values if this throws.
void GlTexture::Reallocate(const Texture2DDesc& desc) {
  context_->MakeCurrent();
  GLuint name = Name();
  DiscardGlErrors();
  glBindTexture(GL_TEXTURE_2D, name);
  SpecifyStorage(desc);
  glBindTexture(GL_TEXTURE_2D, 0);
  ThrowOnGlError("cannot resize the texture");
  desc_ = desc;
}

int GlTexture::StorageWidth() const { return StorageExtent(desc_.width); }
int GlTexture::StorageHeight() const { return StorageExtent(desc_.height); }

GlTexture& GlTextureOf(Texture2D& texture, const GlContext& context, const char* call) {
  auto* concrete = dynamic_cast<GlTexture*>(&texture);
  // The cast gives null for another backend's texture; the address comparison also turns away a
  // GlTexture made for a different context.
  if (!concrete || concrete->Context().get() != &context) RejectForeign(call);
  return *concrete;
}

GlRenderTargetView& GlViewOf(RenderTargetView& view, const GlContext& context, const char* call) {
  auto* concrete = dynamic_cast<GlRenderTargetView*>(&view);
  if (!concrete || concrete->Texture()->Context().get() != &context) RejectForeign(call);
  return *concrete;
}

GlDepthStencilView& GlViewOf(DepthStencilView& view, const GlContext& context, const char* call) {
  auto* concrete = dynamic_cast<GlDepthStencilView*>(&view);
  if (!concrete || concrete->Texture()->Context().get() != &context) RejectForeign(call);
  return *concrete;
}

}  // namespace platform::gfx
