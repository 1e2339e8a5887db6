#pragma once

#include <epoxy/gl.h>

#include <SDL_video.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gfx/device.h"

namespace platform::gfx {

// The OpenGL context of one device, made on a hidden SDL window so the device
// can exist before the game's window. Every GL object of the device holds this
// by shared pointer, so the context outlives them. The context belongs to the
// thread that created it.
class GlContext {
 public:
  GlContext();  // throws std::runtime_error
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // Ensures the context is current on this thread and runs the work queued by
  // other threads; throws on another thread.
  void MakeCurrent();
  bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }
  // Runs `work` with the context current: at once on the owning thread,
  // otherwise the next time that thread enters the context. For releasing GL
  // objects that other threads let go of.
  void RunOnOwner(std::function<void()> work);
  // Makes the context current on `window` for presenting; false if SDL refuses.
  bool MakeCurrentOn(SDL_Window* window);
  // For destructors: false (and nothing done) on a foreign thread.
  bool TryMakeCurrent() noexcept;
  // A window that presents; the context falls back to its hidden window once
  // this one is released or destroyed.
  // Windows are named by SDL id, which stays safe to look up after the window is destroyed.
  void SetPresentWindow(Uint32 windowId);
  void ReleasePresentWindow(Uint32 windowId) noexcept;

  bool IsLost();
  FeatureLevel Level() const { return level_; }
  SDL_GLContext Native() const { return context_; }
  GLuint ScratchFramebuffer() const { return scratchFramebuffer_; }
  GLuint DrawFramebuffer() const { return drawFramebuffer_; }

 private:
  SDL_Window* LivePresentWindow() const;
  void RunQueued();

  SDL_Window* hidden_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::thread::id owner_;
  Uint32 presentWindowId_ = 0;
  enum class ResetQuery { None, Core, Arb };
  ResetQuery resetQuery_ = ResetQuery::None;
  FeatureLevel level_ = FeatureLevel::Level_10_0;
  GLuint scratchFramebuffer_ = 0;
  GLuint drawFramebuffer_ = 0;
  std::mutex queueMutex_;
  std::vector<std::function<void()>> queued_;
  bool runningQueued_ = false;
};

const char* GlErrorName(GLenum error);
// Throws std::runtime_error("<what>: <GL error>") if GL reported an error.
void ThrowOnGlError(const char* what);
// Discards errors left over from earlier calls, so the next check is about
// the call that follows.
void DiscardGlErrors();

}  // namespace platform::gfx
