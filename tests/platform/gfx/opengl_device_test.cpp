/*
 * Runs the OpenGL device on a real SDL window and checks the results outside the device interface,
 * by reading textures back through GL and window pixels through the X server. The fixture starts
 * video, creates the device, window and swap chain in that order, and skips the test where no
 * video is available. Tests draw into the swap chain's buffer texture, and Present then carries it
 * to the window. The last tests use Xlib directly to count requests, cause errors and destroy
 * windows, and skip unless SDL runs on X11.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/gfx/device.h"
#include "platform/gfx/opengl_device.h"
#include "platform/window.h"
#include "platform/x11_display_watch.h"
#include "tests/support/offscreen_gl.h"

namespace platform::gfx {
namespace {

// A window that only hands out a native handle, for the error paths.
class HandleOnlyWindow final : public Window {
 public:
  // The handle is not owned: it may be null, and whoever created the window must destroy it.
  explicit HandleOnlyWindow(void* handle) : handle_(handle) {}
  bool PeekMessage(Message&) override { return false; }
  void PostQuitMessage(int) override {}
  void DefaultProc(const Message&) override {}
  void Show(ShowCommand) override {}
  void GetClientSize(int& width, int& height) const override { width = height = 0; }
  void SetStyle(WindowStyle) override {}
  void SetOuterSize(int, int) override {}
  void SetMinimumTrackingSize(int, int) override {}
  void SetRelativeMouseMode(bool) override {}
  void* NativeHandle() const override { return handle_; }

 private:
  void* handle_;
};

using Rgba = std::array<int, 4>;

// Reads one pixel of a texture through a framebuffer of the test's own.
Rgba ReadTexturePixel(Texture2D& texture, int x, int y) {
  // Needs the device's GL context to be current on the calling thread. The read framebuffer
  // binding is 0 afterwards, whatever it was before.
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, OpenGLTextureName(texture), 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  uint8_t pixel[4] = {};
  // GL counts rows from the bottom, while ReadWindowPixel counts from the top.
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// Counts the zero bits below a colour mask, so 0xff00 gives 8. An empty mask gives 0; without that
// check the loop would not end.
int MaskShift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Without a display SDL falls back to an off-screen driver whose windows show nothing.
bool WindowContentsReadable() {
  // The name is null while no video driver is running.
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

// What the window shows, read from the X server (top-left origin): GL cannot
// read a window's front buffer back on every driver.
Rgba ReadWindowPixel(const Window& window, int x, int y) {
  SDL_SysWMinfo info;
  // SDL fills in the rest of the structure only if the caller states the version it was built
  // with.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window.NativeHandle()), &info) ||
      info.subsystem != SDL_SYSWM_X11) {
    ADD_FAILURE() << "not an X11 window";
    return {};
  }
  // Xlib's default handler would end the test process on an error.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // Sends what is queued and waits until the server has handled it, so the image is not taken
  // before earlier requests have had their effect.
  XSync(info.info.x11.display, False);
  XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) {
    ADD_FAILURE() << "XGetImage failed";
    return {};
  }
  unsigned long pixel = XGetPixel(image, 0, 0);
  // Takes the channel layout from the image itself. With masks of 8 bits each, 0x6495ed splits
  // into 100, 149 and 237. Alpha is set to 255, as the image has no mask for it.
  Rgba rgba = {static_cast<int>((pixel & image->red_mask) >> MaskShift(image->red_mask)),
               static_cast<int>((pixel & image->green_mask) >> MaskShift(image->green_mask)),
               static_cast<int>((pixel & image->blue_mask) >> MaskShift(image->blue_mask)), 255};
  XDestroyImage(image);
  return rgba;
}

// One step of tolerance absorbs rounding to 8 bits. Alpha is left out.
void ExpectNear(const Rgba& actual, const Rgba& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1) << "channel " << i;
}

// Uses the same tolerance and channels as ExpectNear, so the waiting loop stops exactly when the
// final check would pass.
bool Near(const Rgba& a, const Rgba& b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 1) return false;
  return true;
}

// An X server may show a swapped frame only once later swaps have passed
// it on: the unchanged buffer is presented again, a few times at most,
// until the window shows it.
void ExpectWindowPixel(const Window& window, SwapChain& swapChain, int x, int y, const Rgba& expected) {
  // Allows up to five readings with four presents between them; after that the last pixel read is
  // judged as it is.
  constexpr int kPresentsToShow = 4;
  Rgba actual = ReadWindowPixel(window, x, y);
  for (int i = 0; i < kPresentsToShow && !Near(actual, expected); ++i) {
    // A fatal failure leaves only this helper, and the calling test runs on.
    ASSERT_EQ(swapChain.Present(1), Result::Ok);
    actual = ReadWindowPixel(window, x, y);
  }
  ExpectNear(actual, expected);
}

class OpenGLDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Returns the reason why video can't be used, or an empty string on success.
    std::string unavailable = video.Start();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    device = CreateOpenGLDevice();
    context = device->GetImmediateContext();
    window = CreateSdlWindow(WindowDesc{"gfx test", "gfx-test", kWidth, kHeight});
    window->Show(ShowCommand::Normal);
    swapChain = device->CreateSwapChain(*window, kWidth, kHeight, Format::B8G8R8A8_UNORM, 2);
  }

  // Also runs after a skipped SetUp, when the pointers are still null and resetting them does
  // nothing. The window goes last, after everything that presents to it.
  void TearDown() override {
    swapChain.reset();
    context.reset();
    device.reset();
    window.reset();
  }

  // The buffer handle is temporary; callers keep only the view.
  std::shared_ptr<RenderTargetView> BufferView() { return device->CreateRenderTargetView(*swapChain->GetBuffer(0)); }

  std::shared_ptr<Texture2D> DepthTexture(int width, int height) {
    Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = Format::D24_UNORM_S8_UINT;
    desc.depthStencil = true;
    return device->CreateTexture2D(desc);
  }

  static constexpr int kWidth = 64, kHeight = 48;
  // Declared first, so everything else goes before the video subsystem.
  test_support::SdlVideo video;
  std::shared_ptr<Device> device;
  std::shared_ptr<DeviceContext> context;
  std::unique_ptr<Window> window;
  std::shared_ptr<SwapChain> swapChain;
};

// Whole 255ths, so an 8-bit target stores exactly 100, 149 and 237.
const float kCornflower[4] = {100 / 255.f, 149 / 255.f, 237 / 255.f, 1};

TEST_F(OpenGLDeviceTest, ClearedBufferAppearsOnTheWindowAfterPresent) {
  if (!WindowContentsReadable()) GTEST_SKIP() << "window contents are read back from an X server";
  auto rtv = BufferView();
  auto depth = DepthTexture(kWidth, kHeight);
  auto dsv = device->CreateDepthStencilView(*depth);
  // Clears work on the view passed to them, not on what is bound, so nothing needs to be bound
  // here.
  context->OMSetRenderTargets(nullptr, nullptr);
  context->ClearRenderTargetView(*rtv, kCornflower);
  context->ClearDepthStencilView(*dsv, 1.0f, 0);
  context->OMSetRenderTargets(rtv.get(), dsv.get());
  context->RSSetViewports(Viewport{0, 0, kWidth, kHeight, 0, 1});

  // Reads the buffer before presenting, which separates a failed clear from a failed transfer to
  // the window.
  ExpectNear(ReadTexturePixel(*swapChain->GetBuffer(0), kWidth / 2, kHeight / 2), {100, 149, 237, 255});
  ASSERT_EQ(swapChain->Present(1), Result::Ok);
  ExpectWindowPixel(*window, *swapChain, kWidth / 2, kHeight / 2, {100, 149, 237, 255});
  ExpectWindowPixel(*window, *swapChain, 0, 0, {100, 149, 237, 255});
  // Together with the centre and the first corner this shows that the whole window is covered,
  // edges included.
  ExpectWindowPixel(*window, *swapChain, kWidth - 1, kHeight - 1, {100, 149, 237, 255});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The description reports the requested size, but the GL texture gets at least one pixel in each
// direction: 0x20 is described as such and stored as 1x20. A window reduced to nothing can thus
// still be cleared and presented.
TEST_F(OpenGLDeviceTest, ResizeReallocatesBufferAndZeroSizeKeepsOnePixelOfStorage) {
  if (!WindowContentsReadable()) GTEST_SKIP() << "window contents are read back from an X server";
  struct Case {
    int width, height, storageWidth, storageHeight;
  };
  for (Case c : {Case{32, 16, 32, 16}, Case{0, 0, 1, 1}, Case{0, 20, 1, 20}, Case{kWidth, kHeight, kWidth, kHeight}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ASSERT_EQ(swapChain->ResizeBuffers(2, c.width, c.height, Format::B8G8R8A8_UNORM), Result::Ok);
    auto buffer = swapChain->GetBuffer(0);
    EXPECT_EQ(buffer->Desc().width, c.width);
    EXPECT_EQ(buffer->Desc().height, c.height);
    // Asks GL for the real storage size, since the description would only repeat the request.
    glBindTexture(GL_TEXTURE_2D, OpenGLTextureName(*buffer));
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, c.storageWidth);
    EXPECT_EQ(height, c.storageHeight);

    auto rtv = device->CreateRenderTargetView(*buffer);
    auto depth = DepthTexture(c.width, c.height);
    auto dsv = device->CreateDepthStencilView(*depth);
    const float green[4] = {0, 1, 0, 1};
    context->ClearRenderTargetView(*rtv, green);
    context->OMSetRenderTargets(rtv.get(), dsv.get());
    ASSERT_EQ(swapChain->Present(1), Result::Ok);
    // The buffer is stretched over the whole window.
    ExpectWindowPixel(*window, *swapChain, kWidth - 1, kHeight - 1, {0, 255, 0, 255});
    // Unbinds this round's views before they go out of scope and before the next resize.
    context->OMSetRenderTargets(nullptr, nullptr);
  }
  // Zero is a legal size, a negative one is refused through the result and not by an exception.
  EXPECT_EQ(swapChain->ResizeBuffers(2, -4, 4, Format::B8G8R8A8_UNORM), Result::Failed);
}

// The interface measures y from the top, GL from the bottom, so y becomes target height - y -
// viewport height: 48 - 5 - 12 = 31.
TEST_F(OpenGLDeviceTest, ViewportIsMeasuredFromTheTopOfTheBoundTarget) {
  auto rtv = BufferView();
  context->OMSetRenderTargets(rtv.get(), nullptr);
  context->RSSetViewports(Viewport{10, 5, 20, 12, 0.25f, 0.75f});
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 10);
  EXPECT_EQ(viewport[1], kHeight - 5 - 12);
  EXPECT_EQ(viewport[2], 20);
  EXPECT_EQ(viewport[3], 12);
  GLfloat range[2] = {};
  glGetFloatv(GL_DEPTH_RANGE, range);
  EXPECT_FLOAT_EQ(range[0], 0.25f);
  EXPECT_FLOAT_EQ(range[1], 0.75f);

  // Binding a target of another height moves the same viewport.
  ASSERT_EQ(swapChain->ResizeBuffers(2, kWidth, 100, Format::Unknown), Result::Ok);
  // The viewport isn't set again. Binding has to work out y anew from the target's present height,
  // which gives 100 - 5 - 12 = 83, even through a view made before the resize.
  context->OMSetRenderTargets(rtv.get(), nullptr);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[1], 100 - 5 - 12);
}

// In GL the scissor rectangle and write masks also limit clears. The device therefore has to put
// them aside for a clear and restore them afterwards.
TEST_F(OpenGLDeviceTest, ClearsIgnoreScissorAndWriteMasksAndLeaveThemAsTheyWere) {
  auto rtv = BufferView();
  auto depth = DepthTexture(kWidth, kHeight);
  auto dsv = device->CreateDepthStencilView(*depth);
  glEnable(GL_SCISSOR_TEST);
  // Leaves just one corner pixel writable. The readings below use the opposite corner, which an
  // unprotected clear would miss.
  glScissor(0, 0, 1, 1);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);

  context->ClearRenderTargetView(*rtv, kCornflower);
  context->ClearDepthStencilView(*dsv, 0.5f, 7);

  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  // Starts at the opposite of the expected value, so a query that writes nothing can't pass.
  GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
  EXPECT_FALSE(colourMask[0]);
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_FALSE(depthMask);
  // Restores the usual state by hand, because these settings were made behind the device's back.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);

  ExpectNear(ReadTexturePixel(*swapChain->GetBuffer(0), kWidth - 1, kHeight - 1), {100, 149, 237, 255});

  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, OpenGLTextureName(*depth), 0);
  // There is no colour attachment to read from, and the read buffer has to say so for the
  // framebuffer to be usable.
  glReadBuffer(GL_NONE);
  GLuint packed = 0;
  glReadPixels(kWidth - 1, kHeight - 1, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &packed);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  // The upper 24 bits hold depth as a fraction of 0xFFFFFF, the lower 8 hold the stencil value.
  // Half of that range is no whole number, hence the small tolerance.
  EXPECT_NEAR(static_cast<double>(packed >> 8) / 0xFFFFFF, 0.5, 1e-6);
  EXPECT_EQ(packed & 0xFF, 7u);
}

TEST_F(OpenGLDeviceTest, InvalidRequestsThrowWithTheReason) {
  HandleOnlyWindow noHandle(nullptr);
  // Created without the OpenGL flag, so it is a genuine SDL window that the device still has to
  // turn down.
  SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 8, 8, SDL_WINDOW_HIDDEN);
  ASSERT_NE(plain, nullptr) << SDL_GetError();
  HandleOnlyWindow notOpenGL(plain);
  auto depth = DepthTexture(4, 4);
  Texture2DDesc negative;
  negative.width = -1;
  negative.format = Format::R8G8B8A8_UNORM;

  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"no SDL window", [&] { device->CreateSwapChain(noHandle, 8, 8, Format::B8G8R8A8_UNORM, 2); },
       "the window has no SDL window"},
      {"window without OpenGL", [&] { device->CreateSwapChain(notOpenGL, 8, 8, Format::B8G8R8A8_UNORM, 2); },
       "not created for OpenGL"},
      {"negative texture", [&] { device->CreateTexture2D(negative); }, "negative size"},
      {"view of depth texture", [&] { device->CreateRenderTargetView(*depth); }, "not created as a render target"},
      {"depth view of colour buffer", [&] { device->CreateDepthStencilView(*swapChain->GetBuffer(0)); },
       "not created as a depth stencil"},
      {"second buffer", [&] { swapChain->GetBuffer(1); }, "only buffer 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      // The message is checked along with the exception type, so a request refused for some other
      // reason doesn't count.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  SDL_DestroyWindow(plain);
}

// A GL context can be current on only one thread at a time, so the device must refuse a foreign
// thread and not move the context there.
TEST_F(OpenGLDeviceTest, UseFromAnotherThreadThrowsInsteadOfStealingTheContext) {
  auto rtv = BufferView();
  bool threw = false;
  std::thread other([&] {
    // Caught inside the thread, since an exception leaving it would end the process. The join
    // makes the flag readable afterwards.
    try {
      context->ClearRenderTargetView(*rtv, kCornflower);
    } catch (const std::runtime_error& error) {
      threw = std::string(error.what()).find("thread") != std::string::npos;
    }
  });
  other.join();
  EXPECT_TRUE(threw);
  // The owning thread must still be able to draw and present after the refused call.
  context->ClearRenderTargetView(*rtv, kCornflower);
  EXPECT_EQ(swapChain->Present(0), Result::Ok);
}

TEST_F(OpenGLDeviceTest, DeviceOutlivesTheWindowItPresentedTo) {
  auto rtv = BufferView();
  // Destroys the window while swap chain and view are still in use. Presenting reports Failed, but
  // the buffer texture can still be cleared and read.
  window.reset();
  EXPECT_EQ(swapChain->Present(1), Result::Failed);
  // Still usable on its hidden window.
  context->ClearRenderTargetView(*rtv, kCornflower);
  ExpectNear(ReadTexturePixel(*swapChain->GetBuffer(0), 1, 1), {100, 149, 237, 255});
}

// Presenting a frame sends the display what drawing a frame onto the
// window and swapping it sends and nothing more: no question a frame would
// wait on (a round trip per frame, a network's latency on a remote
// display), however many frames.
TEST_F(OpenGLDeviceTest, PresentingSendsTheDisplayNothingBeyondTheSwap) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) GTEST_SKIP() << "not on X11";
  Display* display = info.info.x11.display;
  auto rtv = BufferView();
  context->ClearRenderTargetView(*rtv, kCornflower);
  // The first frames set the swap interval and make the driver's buffers.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(swapChain->Present(1), Result::Ok);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    // Xlib numbers its requests in sequence, so the difference between two of these values is the
    // number issued in between, with those still queued included.
    unsigned long before = XNextRequest(display);
    ASSERT_EQ(swapChain->Present(1), Result::Ok);
    const unsigned long presenting = XNextRequest(display) - before;
    // The same by hand: the window's own framebuffer drawn into (the context
    // is current on the window after presenting), then swapped.
    before = XNextRequest(display);
    // The draw binding is noted and put back before the swap, so the next present finds the
    // device's own framebuffer as it left it.
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0.4f, 0.6f, 0.9f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
    SDL_GL_SwapWindow(sdl);
    const unsigned long byHand = XNextRequest(display) - before;
    // An upper bound only: a present that needs fewer requests than the drawing by hand is fine.
    EXPECT_LE(presenting, byHand) << "requests presenting a frame, against those of drawing one onto the window "
                                     "and swapping";
  }
}

// The game takes the display's errors about its own window as the
// window's loss, and those alone: an error on another connection of the
// process, or on the game's display about something else, reaches the
// handler that was there before, as if the game had not watched.
int errorsPassedOn = 0;
// Stands in for the handler that was there before and only counts; Xlib ignores the value
// returned.
int CountError(Display*, XErrorEvent*) {
  ++errorsPassedOn;
  return 0;
}

TEST_F(OpenGLDeviceTest, DisplayErrorsAboutAnythingButTheGamesWindowGoToTheHandlerBefore) {
  // Has to be installed before the window is created, so that the watch finds it as the handler to
  // pass errors on to.
  XSetErrorHandler(CountError);
  // Watched anew, the watch's handler now stands before the test's own.
  std::unique_ptr<Window> game = CreateSdlWindow(WindowDesc{"watched", "watched", kWidth, kHeight});
  game->Show(ShowCommand::Normal);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(game->NativeHandle()), &info) ||
      info.subsystem != SDL_SYSWM_X11) {
    GTEST_SKIP() << "not on X11";
  }
  Display* display = info.info.x11.display;
  // A second connection of the same process; Xlib has one error handler for all of them.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // No window of either connection has this id.
  constexpr ::Window kNoWindow = 0x1fffff;
  ::testing::internal::CaptureStderr();
  XMapWindow(other, kNoWindow);
  // Errors arrive asynchronously. Waiting for the server here makes sure the handler has run
  // before the count is checked.
  XSync(other, False);
  EXPECT_EQ(errorsPassedOn, 1) << "an error on another connection";
  XMapWindow(display, kNoWindow);
  XSync(display, False);
  EXPECT_EQ(errorsPassedOn, 2) << "an error on the game's display about another window";
  // Destroys the game's window from the other connection. The map request that follows on the
  // game's own display then fails for that very window, which counts as its loss and is not passed
  // on.
  XDestroyWindow(other, info.info.x11.window);
  XSync(other, False);
  XMapWindow(display, info.info.x11.window);
  XSync(display, False);
  EXPECT_EQ(errorsPassedOn, 2) << "an error about the game's own window";
  EXPECT_TRUE(X11WindowLost());
  // The watch must not print anything for the errors it keeps or for those it passes on.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  XCloseDisplay(other);
  game.reset();
}

// Without a window manager another program may destroy the window outright;
// presenting to it then shows nothing, says nothing and breaks nothing.
TEST_F(OpenGLDeviceTest, PresentingToAWindowAnotherProgramDestroyedShowsNothingAndBreaksNothing) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) GTEST_SKIP() << "not on X11";
  auto rtv = BufferView();
  context->ClearRenderTargetView(*rtv, kCornflower);
  // One normal present first, so the window is in use before it disappears.
  ASSERT_EQ(swapChain->Present(1), Result::Ok);

  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, info.info.x11.window);
  // Makes sure the server has destroyed the window before the next present.
  XSync(other, False);
  XCloseDisplay(other);

  ::testing::internal::CaptureStderr();
  // Presenting to a window destroyed from outside still returns Ok, unlike the Failed after the
  // program has released its own window.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(swapChain->Present(1), Result::Ok);
  const float green[4] = {0, 1, 0, 1};
  context->ClearRenderTargetView(*rtv, green);
  // Rendering goes on in the device's own texture, which doesn't depend on the window.
  ExpectNear(ReadTexturePixel(*swapChain->GetBuffer(0), 1, 1), {0, 255, 0, 255});
  // Released here and not left to TearDown, so that anything printed while cleaning up falls
  // within the captured output.
  swapChain.reset();
  window.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace platform::gfx
