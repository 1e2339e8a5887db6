/*
 * Gives the game an off-screen texture to render into, which Present copies to the window's back
 * buffer before swapping. The constructor makes the context current on the window, registers the
 * window for presenting and then allocates the texture; the destructor ends the registration.
 * ResizeBuffers respecifies that same texture, so pointers from GetBuffer stay usable. Resizing
 * and presenting report through Result, while construction and GetBuffer throw.
 */
#include "platform/gfx/gl_swap_chain.h"

#include <stdexcept>
#include <string>

#include "platform/gfx/validation.h"
#include "platform/x11_display_watch.h"

namespace platform::gfx {
namespace {

Texture2DDesc SwapBufferDesc(int width, int height, Format format) {
  Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.renderTarget = true;
  return desc;
}

Result ResultOfGlError(GLenum error) {
  if (error == GL_NO_ERROR) return Result::Ok;
  return error == GL_CONTEXT_LOST ? Result::DeviceLost : Result::Failed;
}

}  // namespace

GlSwapChain::GlSwapChain(std::shared_ptr<GlContext> context, SDL_Window* window, int width, int height,
                         Format format, int bufferCount)
    : context_(std::move(context)), windowId_(SDL_GetWindowID(window)), bufferCount_(bufferCount) {
  if (!context_->MakeCurrentOn(window)) {
    throw std::runtime_error(std::string("cannot create the swap chain: the window refuses the OpenGL context: ") +
                             SDL_GetError());
  }
  context_->SetPresentWindow(windowId_);
  try {
    buffer_ = std::make_shared<GlTexture>(context_, SwapBufferDesc(width, height, format));
  } catch (...) {
    // The destructor does not run when the constructor throws, so the registration is undone here.
    context_->ReleasePresentWindow(windowId_);
    throw;
  }
}

GlSwapChain::~GlSwapChain() { context_->ReleasePresentWindow(windowId_); }

// A zero bufferCount or an Unknown format keeps the current one: (0, 800, 600, Unknown) changes
// the size only. Negative values are refused before GL is touched.
Result GlSwapChain::ResizeBuffers(int bufferCount, int width, int height, Format format) {
  if (bufferCount < 0 || width < 0 || height < 0) return Result::Failed;
  if (format != Format::Unknown && !IsColourFormat(format)) return Result::Failed;
  context_->MakeCurrent();
  if (context_->IsLost()) return Result::DeviceLost;
  Format kept = format == Format::Unknown ? buffer_->Desc().format : format;
  try {
    buffer_->Reallocate(SwapBufferDesc(width, height, kept));
  } catch (const std::runtime_error&) {
    // A lost context can be what made the reallocation fail, so loss is checked before reporting a
    // plain failure.
    return context_->IsLost() ? Result::DeviceLost : Result::Failed;
  }
  if (bufferCount != 0) bufferCount_ = bufferCount;
  return Result::Ok;
}

Result GlSwapChain::Present(int syncInterval) {
  // Looked up by id each time, because SDL returns null for a window it has destroyed, where a
  // stored pointer would dangle.
  SDL_Window* window = SDL_GetWindowFromID(windowId_);
  // A window another program destroyed, or whose display was lost, shows
  // nothing more: the window itself reports its loss. Both are known from
  // what the display told (its errors about the window, the window's
  // destruction, the broken connection), without asking it each frame.
  if (window && X11WindowGone(window)) return Result::Ok;
  if (!window) return Result::Failed;
  if (!context_->MakeCurrentOn(window)) {
    // Refused for a window destroyed since the display last told: asked
    // now, once, it tells.
    return X11WindowThere(window) ? Result::Failed : Result::Ok;
  }
  if (context_->IsLost()) return Result::DeviceLost;
  // A syncInterval above 1 counts as 1, so 4 still waits for a single refresh.
  int interval = syncInterval > 0 ? 1 : 0;
  if (interval != swapInterval_) {
    // Some drivers refuse vsync control; presenting goes on regardless.
    SDL_GL_SetSwapInterval(interval);
    // Recorded even when the driver refused, so the request is not repeated every frame.
    swapInterval_ = interval;
  }
  DiscardGlErrors();
  int windowWidth = 0, windowHeight = 0;
  SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
  // With no drawable area there is nothing to copy to, but the swap below still happens.
  if (windowWidth > 0 && windowHeight > 0) {
    int width = buffer_->StorageWidth(), height = buffer_->StorageHeight();
    // The scissor test would clip the blit to the game's rectangle, so it is switched off and
    // later restored.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, context_->ScratchFramebuffer());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffer_->Name(), 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    // Equal sizes copy texel for texel; a 1280x720 buffer in a 1920x1080 window is stretched 1.5
    // times with linear filtering.
    bool sameSize = width == windowWidth && height == windowHeight;
    glBlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    // Detached so the scratch framebuffer does not go on referring to this texture after the copy.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    // GL_FRAMEBUFFER sets both the read and the draw binding, undoing the two separate binds
    // above.
    glBindFramebuffer(GL_FRAMEBUFFER, context_->DrawFramebuffer());
    if (scissor) glEnable(GL_SCISSOR_TEST);
  }
  SDL_GL_SwapWindow(window);
  Result result = ResultOfGlError(glGetError());
  if (context_->IsLost()) result = Result::DeviceLost;
  return result;
}

std::shared_ptr<Texture2D> GlSwapChain::GetBuffer(int index) {
  if (index != 0) {
    throw std::runtime_error("cannot get swap chain buffer " + std::to_string(index) + ": only buffer 0 is accessible");
  }
  // The caller shares ownership, so the texture can outlive the swap chain.
  return buffer_;
}

}  // namespace platform::gfx
