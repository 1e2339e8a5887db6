#include "platform/gfx/gl_device_context.h"

#include <cmath>

namespace platform::gfx {
namespace {

// Clears on the desktop API ignore scissor and write masks; GL's do not, so
// they are lifted for the clear and put back afterwards.
class ClearStateScope {
 public:
  ClearStateScope() {
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask_);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
  }
  ~ClearStateScope() {
    if (scissor_) glEnable(GL_SCISSOR_TEST);
    glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
    glDepthMask(depthMask_);
    glStencilMask(static_cast<GLuint>(stencilMask_));
  }
  ClearStateScope(const ClearStateScope&) = delete;
  ClearStateScope& operator=(const ClearStateScope&) = delete;

 private:
  GLboolean scissor_ = GL_FALSE;
  GLboolean colourMask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean depthMask_ = GL_TRUE;
  GLint stencilMask_ = 0xFF;
};

void Attach(GLenum target, GLenum attachment, const GlTexture* texture) {
  glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, texture ? texture->Name() : 0, 0);
}

}  // namespace

GlDeviceContext::GlDeviceContext(std::shared_ptr<GlContext> context) : context_(std::move(context)) {}

GlDeviceContext::~GlDeviceContext() {
  if (context_->TryMakeCurrent()) {
    glBindFramebuffer(GL_FRAMEBUFFER, context_->DrawFramebuffer());
    Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    Attach(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
  }
}

void GlDeviceContext::OMSetRenderTargets(RenderTargetView* rtv, DepthStencilView* dsv) {
  std::shared_ptr<GlTexture> colour = rtv ? GlViewOf(*rtv, *context_, "OMSetRenderTargets").Texture() : nullptr;
  std::shared_ptr<GlTexture> depth = dsv ? GlViewOf(*dsv, *context_, "OMSetRenderTargets").Texture() : nullptr;
  context_->MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, context_->DrawFramebuffer());
  Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, colour.get());
  Attach(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, depth.get());
  glDrawBuffer(colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  boundColour_ = std::move(colour);
  boundDepth_ = std::move(depth);
  ApplyViewport();
}

void GlDeviceContext::ClearRenderTargetView(RenderTargetView& rtv, const float rgba[4]) {
  const GlTexture& texture = *GlViewOf(rtv, *context_, "ClearRenderTargetView").Texture();
  context_->MakeCurrent();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->ScratchFramebuffer());
  Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, &texture);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  {
    ClearStateScope scope;
    glClearBufferfv(GL_COLOR, 0, rgba);
  }
  Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, context_->DrawFramebuffer());
}

void GlDeviceContext::ClearDepthStencilView(DepthStencilView& dsv, float depth, uint8_t stencil) {
  const GlTexture& texture = *GlViewOf(dsv, *context_, "ClearDepthStencilView").Texture();
  context_->MakeCurrent();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->ScratchFramebuffer());
  Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, &texture);
  glDrawBuffer(GL_NONE);
  {
    ClearStateScope scope;
    glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
  }
  Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, context_->DrawFramebuffer());
}

void GlDeviceContext::RSSetViewports(const Viewport& viewport) {
  viewport_ = viewport;
  context_->MakeCurrent();
  ApplyViewport();
}

void GlDeviceContext::ApplyViewport() {
  // The game's viewports are measured from the top; GL's from the bottom of
  // the bound target.
  int targetHeight = boundColour_ ? boundColour_->StorageHeight() : boundDepth_ ? boundDepth_->StorageHeight() : 0;
  GLint x = static_cast<GLint>(std::lround(viewport_.x));
  GLint width = static_cast<GLint>(std::lround(viewport_.width));
  GLint height = static_cast<GLint>(std::lround(viewport_.height));
  GLint y = targetHeight - static_cast<GLint>(std::lround(viewport_.y)) - height;
  glViewport(x, y, width > 0 ? width : 0, height > 0 ? height : 0);
  glDepthRange(viewport_.minDepth, viewport_.maxDepth);
}

void GlDeviceContext::Flush() {
  context_->MakeCurrent();
  glFlush();
}

}  // namespace platform::gfx
