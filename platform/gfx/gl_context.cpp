/*
 * Creates the OpenGL context of a device on a hidden SDL window, decides which window it is
 * current on and tears it down. Code that needs GL enters through MakeCurrent, which checks the
 * thread, binds the context if needed and then runs what other threads left in the queue.
 * RunOnOwner fills that queue under a mutex, which keeps the GL calls on the creating thread. The
 * present window is remembered only by its SDL id and looked up again at each use, with the hidden
 * window as the fallback.
 */
#include "platform/gfx/gl_context.h"

#include "platform/gfx/gl_pixel_format.h"
#include "platform/x11_display_watch.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

namespace platform::gfx {
namespace {

[[noreturn]] void Fail(const std::string& reason) {
  throw std::runtime_error("cannot create the OpenGL device: " + reason);
}

// SDL keeps these attributes globally for the next context it makes, so both go back to their
// defaults whether or not creation worked. Returns null on failure, which lets the constructor try
// again without robustness.
SDL_GLContext CreateContext(SDL_Window* window, bool robust) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, robust ? SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION,
                      robust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
  return context;
}

// Binding the context to a window of a lost display reads the window's size
// from a request that failed, and the graphics library takes whatever it
// finds for a size.
bool CanSwitchWindows() { return !X11DisplayLost(); }

// The version is major times ten plus minor, and the highest match wins: OpenGL 4.3 arrives as 43
// and gives Level_11_0, while 3.3 arrives as 33 and falls through to Level_10_0.
FeatureLevel LevelOfVersion(int version) {
  if (version >= 45) return FeatureLevel::Level_11_1;
  if (version >= 43) return FeatureLevel::Level_11_0;
  if (version >= 40) return FeatureLevel::Level_10_1;
  return FeatureLevel::Level_10_0;
}

}  // namespace

const char* GlErrorName(GLenum error) {
  switch (error) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_CONTEXT_LOST: return "GL_CONTEXT_LOST";
    default: return "unknown GL error";
  }
}

// glGetError hands out a recorded error and clears it, so one left by an earlier call would be
// reported under `what`.
void ThrowOnGlError(const char* what) {
  GLenum error = glGetError();
  if (error != GL_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + GlErrorName(error));
}

void DiscardGlErrors() {
  // Bounded: a lost context may keep reporting GL_CONTEXT_LOST.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// The destructor does not run when a constructor throws, so each failure below undoes the finished
// steps in reverse order first.
GlContext::GlContext() : owner_(std::this_thread::get_id()) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) Fail(std::string("SDL video: ") + SDL_GetError());
  RequestGlPixelFormat();
  hidden_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!hidden_) {
    // The message is copied before the cleanup, because further SDL calls may replace it.
    std::string reason = std::string("hidden window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Fail(reason);
  }
  // Robust contexts report a GPU reset as a lost device; not every driver has them.
  context_ = CreateContext(hidden_, true);
  if (!context_) context_ = CreateContext(hidden_, false);
  if (!context_) {
    std::string reason = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(hidden_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Fail(reason);
  }
  // The epoxy queries need a current context, so binding it comes first in this condition. 33
  // stands for OpenGL 3.3.
  if (SDL_GL_MakeCurrent(hidden_, context_) != 0 || !epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
    std::string reason = "OpenGL 3.3 core is not available";
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(hidden_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Fail(reason);
  }
  level_ = LevelOfVersion(epoxy_gl_version());
  ResetQuery query = ResetQuery::None;
  // OpenGL 4.5 and the KHR extension share the unsuffixed query function, the ARB extension has
  // its own; IsLost picks between them by this value.
  if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_KHR_robustness")) {
    query = ResetQuery::Core;
  } else if (epoxy_has_gl_extension("GL_ARB_robustness")) {
    query = ResetQuery::Arb;
  }
  if (query != ResetQuery::None) {
    // Only a context made to lose itself on reset ever reports one.
    GLint strategy = 0;
    glGetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &strategy);
    if (strategy == GL_LOSE_CONTEXT_ON_RESET) resetQuery_ = query;
  }
  DiscardGlErrors();
  // The draw framebuffer carries the bound render targets and stays bound between operations. The
  // scratch one takes a texture briefly, as for a clear, without disturbing those targets.
  glGenFramebuffers(1, &scratchFramebuffer_);
  glGenFramebuffers(1, &drawFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
}

GlContext::~GlContext() {
  // Nothing of a lost display can be released: SDL's teardown would wait
  // for answers that never come. The process ends without it.
  if (X11DisplayLost()) return;
  // Queued work still needs the context, so it runs before the framebuffers and the context go.
  if (TryMakeCurrent()) {
    RunQueued();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &scratchFramebuffer_);
    glDeleteFramebuffers(1, &drawFramebuffer_);
    SDL_GL_MakeCurrent(hidden_, nullptr);
  }
  SDL_GL_DeleteContext(context_);
  SDL_DestroyWindow(hidden_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SDL_Window* GlContext::LivePresentWindow() const {
  // The game may destroy its window before releasing the device.
  return presentWindowId_ ? SDL_GetWindowFromID(presentWindowId_) : nullptr;
}

// A context that is current without a window does not count as usable and is bound again, to the
// live present window first and to the hidden one if that fails.
bool GlContext::TryMakeCurrent() noexcept {
  if (std::this_thread::get_id() != owner_) return false;
  if (SDL_GL_GetCurrentContext() == context_ && SDL_GL_GetCurrentWindow() != nullptr) return true;
  if (!CanSwitchWindows()) return false;
  SDL_Window* window = LivePresentWindow();
  if (window && SDL_GL_MakeCurrent(window, context_) == 0) return true;
  return SDL_GL_MakeCurrent(hidden_, context_) == 0;
}

// The thread is tested here as well, because the plain false of TryMakeCurrent could not tell a
// wrong thread from a refusal by SDL.
void GlContext::MakeCurrent() {
  if (std::this_thread::get_id() != owner_) {
    throw std::runtime_error("the OpenGL device was used from a thread other than the one that created it");
  }
  if (!TryMakeCurrent()) throw std::runtime_error(std::string("cannot make the OpenGL context current: ") + SDL_GetError());
  RunQueued();
}

// Work is also queued on the owning thread when the context cannot be made current; it then waits
// for the next successful MakeCurrent.
void GlContext::RunOnOwner(std::function<void()> work) {
  if (OnOwnerThread() && TryMakeCurrent()) {
    work();
    return;
  }
  std::lock_guard lock(queueMutex_);
  queued_.push_back(std::move(work));
}

void GlContext::RunQueued() {
  // Queued work may enter the context again; it then finds nothing new to run.
  if (runningQueued_) return;
  runningQueued_ = true;
  // Each pass takes the whole queue under the lock and runs it unlocked, so a step or another
  // thread can queue more without a deadlock. The loop ends once a swap brings back nothing.
  for (;;) {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(queueMutex_);
      work.swap(queued_);
    }
    if (work.empty()) break;
    for (auto& step : work) step();
  }
  runningQueued_ = false;
}

bool GlContext::MakeCurrentOn(SDL_Window* window) {
  MakeCurrent();
  if (SDL_GL_GetCurrentWindow() == window) return true;
  return CanSwitchWindows() && SDL_GL_MakeCurrent(window, context_) == 0;
}

void GlContext::SetPresentWindow(Uint32 windowId) { presentWindowId_ = windowId; }

// An id that is no longer the registered one is ignored, so releasing an old window leaves a newer
// one in place. The id is cleared before the switch, so later binds choose the hidden window.
void GlContext::ReleasePresentWindow(Uint32 windowId) noexcept {
  if (windowId == 0 || windowId != presentWindowId_) return;
  SDL_Window* window = LivePresentWindow();
  presentWindowId_ = 0;
  if (window && std::this_thread::get_id() == owner_ && SDL_GL_GetCurrentWindow() == window && CanSwitchWindows()) {
    SDL_GL_MakeCurrent(hidden_, context_);
  }
}

// Does not bind the context itself, so the caller must have it current. Without a reset query the
// answer is false.
bool GlContext::IsLost() {
  switch (resetQuery_) {
    case ResetQuery::None: return false;
    case ResetQuery::Core: return glGetGraphicsResetStatus() != GL_NO_ERROR;
    case ResetQuery::Arb: return glGetGraphicsResetStatusARB() != GL_NO_ERROR;
  }
  return false;
}

}  // namespace platform::gfx
