#include "platform/sdl_window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/stop_signals.h"
#include "platform/virtual_keys.h"
#include "platform/x11_display_watch.h"

// Last: the X11 headers behind it define macros that clash with the test framework.
#include <SDL_syswm.h>

namespace platform {
namespace {

const WindowDesc kDesc{"Platform window test", "PlatformTestClass", 320, 240};

// Holds SDL's video subsystem for a test, or says why it cannot.
class SdlVideo {
 public:
  SdlVideo() : ok_(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
  ~SdlVideo() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Takes the messages waiting now until one of the kind; none when it is
// not among them. SDL may deliver others first.
std::optional<Message> TakeWaiting(Window& window, MessageKind kind) {
  Message m{};
  while (window.PeekMessage(m)) {
    if (m.kind == kind) return m;
  }
  return std::nullopt;
}

// Takes messages until one of the kind arrives, however long the display
// server takes to send it (ctest's time-out ends a wait for one that never
// comes).
Message WaitFor(Window& window, MessageKind kind) {
  for (;;) {
    if (const std::optional<Message> taken = TakeWaiting(window, kind)) return *taken;
    SDL_Delay(2);
  }
}

// The X11 class hint as the display server holds it; nullopt when not on X11.
std::optional<std::string> X11ClassOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return std::nullopt;
  struct ClassHint {
    char* name;
    char* className;
  };
  using GetClassHint = int (*)(Display*, ::Window, ClassHint*);
  using Free = int (*)(void*);
  auto getClassHint = reinterpret_cast<GetClassHint>(dlsym(x11, "XGetClassHint"));
  auto xFree = reinterpret_cast<Free>(dlsym(x11, "XFree"));
  std::optional<std::string> result;
  ClassHint hint{nullptr, nullptr};
  if (getClassHint && xFree && getClassHint(info.info.x11.display, info.info.x11.window, &hint)) {
    if (hint.className) result = hint.className;
    if (hint.name) xFree(hint.name);
    if (hint.className) xFree(hint.className);
  }
  dlclose(x11);
  return result;
}

// The window's place (from the screen's origin) and size as the X server
// has them; nullopt when not on X11.
std::optional<SDL_Rect> X11Geometry(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return std::nullopt;
  using GetAttributes = int (*)(Display*, ::Window, XWindowAttributes*);
  using Translate = int (*)(Display*, ::Window, ::Window, int, int, int*, int*, ::Window*);
  auto getAttributes = reinterpret_cast<GetAttributes>(dlsym(x11, "XGetWindowAttributes"));
  auto translate = reinterpret_cast<Translate>(dlsym(x11, "XTranslateCoordinates"));
  std::optional<SDL_Rect> result;
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  ::Window child = 0;
  if (getAttributes && translate && getAttributes(info.info.x11.display, info.info.x11.window, &attributes) &&
      translate(info.info.x11.display, info.info.x11.window, attributes.root, 0, 0, &x, &y, &child)) {
    result = SDL_Rect{x, y, attributes.width, attributes.height};
  }
  dlclose(x11);
  return result;
}

// Destroys the window through a connection of the test's own, as another
// program does where no window manager stands between; false when not on X11.
bool DestroyFromAnotherProgram(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return false;
  using Open = Display* (*)(const char*);
  using Destroy = int (*)(Display*, ::Window);
  using Sync = int (*)(Display*, int);
  using Close = int (*)(Display*);
  auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
  auto destroy = reinterpret_cast<Destroy>(dlsym(x11, "XDestroyWindow"));
  auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
  auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
  Display* other = open && destroy && sync && close ? open(nullptr) : nullptr;
  if (other) {
    destroy(other, info.info.x11.window);
    sync(other, 0);
    close(other);
  }
  dlclose(x11);
  return other != nullptr;
}

TEST(SdlWindowTest, FailureToStartVideoIsReportedWithTheReason) {
  const char* previous = std::getenv("SDL_VIDEODRIVER");
  const std::string saved = previous ? previous : "";
  setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
  try {
    CreateSdlWindow(kDesc);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("cannot open the window: ", 0), 0u) << what;
    EXPECT_GT(what.size(), std::string("cannot open the window: ").size()) << "reason missing";
  }
  if (previous) {
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
}

// With no driver asked for and no display to reach, SDL would go on with a
// headless driver; a game there has no window anyone can see or close.
TEST(SdlWindowTest, NoReachableDisplayIsAFailureNotAHeadlessWindow) {
  const char* const names[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    unsetenv(name);
  }
  setenv("DISPLAY", ":9999", 1);  // no server answers there
  try {
    CreateSdlWindow(kDesc);
    ADD_FAILURE() << "a window was made without a display";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("cannot open the window: ", 0), 0u) << what;
  }
  for (const auto& [name, value] : saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

TEST(SdlWindowTest, OpensHiddenGlWindowWithTitleClassAndSize) {
  SdlVideo video;
  if (!video.ok()) GTEST_SKIP() << "no video display: " << SDL_GetError();
  std::unique_ptr<Window> window = CreateSdlWindow(kDesc);
  auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
  ASSERT_NE(sdl, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Platform window test");
  const Uint32 flags = SDL_GetWindowFlags(sdl);
  EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
  EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
  int w = 0, h = 0;
  window->GetClientSize(w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  if (const auto cls = X11ClassOf(sdl)) {
    EXPECT_EQ(*cls, "PlatformTestClass");
  }

  // A new window first asks for its size limits.
  Message first{};
  ASSERT_TRUE(window->PeekMessage(first));
  EXPECT_EQ(first.kind, MessageKind::GetMinMaxInfo);
  window->SetMinimumTrackingSize(320, 200);
  SDL_GetWindowMinimumSize(sdl, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
}

// Asked for a window larger than the screen (the game's 1920 x 1080 on a
// smaller one), and later made larger again: it lies wholly on the usable
// part of the display, since where no window manager maximises it nothing
// else would bring its edges back.
TEST(SdlWindowTest, AWindowAskedLargerThanTheDisplayLiesWhollyOnIt) {
  SdlVideo video;
  if (!video.ok()) GTEST_SKIP() << "no video display: " << SDL_GetError();
  if (std::string(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "needs X11";
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
  std::unique_ptr<Window> window =
      CreateSdlWindow(WindowDesc{"Platform window test", "PlatformTestClass", usable.w + 640, usable.h + 360});
  auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
  window->Show(ShowCommand::Normal);
  WaitFor(*window, MessageKind::Size);
  const auto expectOnTheDisplay = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto placed = X11Geometry(sdl);
    ASSERT_TRUE(placed.has_value());
    EXPECT_GE(placed->x, usable.x);
    EXPECT_GE(placed->y, usable.y);
    EXPECT_LE(placed->x + placed->w, usable.x + usable.w);
    EXPECT_LE(placed->y + placed->h, usable.y + usable.h);
    // Still most of the screen, not shrunk to nothing.
    EXPECT_GT(placed->w, usable.w / 2);
    EXPECT_GT(placed->h, usable.h / 2);
    int width = 0, height = 0;
    window->GetClientSize(width, height);
    EXPECT_EQ(width, placed->w);
    EXPECT_EQ(height, placed->h);
  };
  expectOnTheDisplay("opened");
  window->SetOuterSize(usable.w + 500, usable.h + 500);
  expectOnTheDisplay("made larger");
}

TEST(SdlWindowTest, StyleSwitchesBetweenFramedAndBorderlessTopmost) {
  SdlVideo video;
  if (!video.ok()) GTEST_SKIP() << "no video display: " << SDL_GetError();
  // Headless drivers keep no frame or stacking to observe.
  if (std::string(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "needs X11";
  std::unique_ptr<Window> window = CreateSdlWindow(kDesc);
  auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
  window->Show(ShowCommand::Normal);
  window->SetStyle(WindowStyle::BorderlessTopmost);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_ALWAYS_ON_TOP);
  window->SetStyle(WindowStyle::Overlapped);
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_ALWAYS_ON_TOP);
}

TEST(SdlWindowTest, ShownWindowReportsItsSizeAndPushedKeysArrive) {
  SdlVideo video;
  if (!video.ok()) GTEST_SKIP() << "no video display: " << SDL_GetError();
  std::unique_ptr<Window> window = CreateSdlWindow(kDesc);
  window->Show(ShowCommand::Normal);
  const Message size = WaitFor(*window, MessageKind::Size);
  EXPECT_EQ(size.wParam, kSizeRestored);
  EXPECT_EQ(LowWord(size.lParam), 320u);
  EXPECT_EQ(HighWord(size.lParam), 240u);

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window->NativeHandle()));
  key.key.state = SDL_PRESSED;
  key.key.keysym.scancode = SDL_SCANCODE_F5;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  // Taken once the display server has given the window the keyboard.
  const Message down = WaitFor(*window, MessageKind::KeyDown);
  EXPECT_EQ(down.wParam, static_cast<uint64_t>(vk::F5));
}

TEST(SdlWindowTest, CloseRequestEndsAsDestroyThenQuit) {
  SdlVideo video;
  if (!video.ok()) GTEST_SKIP() << "no video display: " << SDL_GetError();
  std::unique_ptr<Window> window = CreateSdlWindow(kDesc);
  auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
  window->Show(ShowCommand::Normal);

  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(sdl);
  ASSERT_EQ(SDL_PushEvent(&close), 1);

  // Pushed or posted, each message is waiting already.
  const auto closeMessage = TakeWaiting(*window, MessageKind::Close);
  ASSERT_TRUE(closeMessage.has_value());
  window->DefaultProc(*closeMessage);
  ASSERT_TRUE(TakeWaiting(*window, MessageKind::Destroy).has_value());
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);

  window->PostQuitMessage(0);
  const auto quit = TakeWaiting(*window, MessageKind::Quit);
  ASSERT_TRUE(quit.has_value());
  EXPECT_EQ(quit->wParam, 0u);
}

// The graphics context keeps a hidden window of its own; a desktop that
// closes the program by its windows may address that one.
TEST(SdlWindowTest, ACloseAskedOfAHiddenWindowOfTheProgramIsAClose) {
  SdlVideo video;
  if (!video.ok()) GTEST_SKIP() << "no video display: " << SDL_GetError();
  SDL_Window* hidden = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1, SDL_WINDOW_HIDDEN);
  ASSERT_NE(hidden, nullptr) << SDL_GetError();
  std::unique_ptr<Window> window = CreateSdlWindow(kDesc);
  window->Show(ShowCommand::Normal);

  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(hidden);
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  // Pushed, it is in the queue already: the next messages hold it or never will.
  EXPECT_TRUE(TakeWaiting(*window, MessageKind::Close).has_value());
  window.reset();
  SDL_DestroyWindow(hidden);
}

// A signal asking the program to stop is a close, as if the player had
// closed the window, so the game saves its world first.
TEST(SdlWindowTest, AStopSignalComesAsACloseOfTheWindow) {
  SdlVideo video;
  if (!video.ok()) GTEST_SKIP() << "no video display: " << SDL_GetError();
  std::unique_ptr<Window> window = CreateSdlWindow(kDesc);
  CatchStopSignals();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(StopSignalName(signal));
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(raise(signal), 0);
    EXPECT_TRUE(TakeWaiting(*window, MessageKind::Close).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              std::string("asked to stop by ") + StopSignalName(signal) + ": the window closes\n");
  }
}

// Without a window manager another program may destroy the window. That is
// the window's end, said once in the program's words: no raw protocol
// error, and nothing more asked of a window that is gone.
TEST(SdlWindowTest, AWindowAnotherProgramDestroysComesAsDestroyAndIsAskedNothingMore) {
  SdlVideo video;
  if (!video.ok()) GTEST_SKIP() << "no video display: " << SDL_GetError();
  std::unique_ptr<Window> window = CreateSdlWindow(kDesc);
  auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
  window->Show(ShowCommand::Normal);
  ::testing::internal::CaptureStderr();
  if (!DestroyFromAnotherProgram(sdl)) {
    ::testing::internal::GetCapturedStderr();
    GTEST_SKIP() << "not on X11";
  }

  WaitFor(*window, MessageKind::Destroy);
  EXPECT_FALSE(X11WindowThere(sdl));
  // Gone, it is asked nothing: none of these reaches the display or posts a message.
  window->Show(ShowCommand::Maximized);
  window->SetStyle(WindowStyle::BorderlessTopmost);
  window->SetOuterSize(400, 300);
  window->SetRelativeMouseMode(true);
  window->DefaultProc(Message{MessageKind::Close});
  Message message{};
  EXPECT_FALSE(window->PeekMessage(message)) << static_cast<int>(message.kind);
  window->PostQuitMessage(0);
  EXPECT_TRUE(TakeWaiting(*window, MessageKind::Quit).has_value());
  window.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "the game's window was destroyed by another program: the game ends as when it is closed\n");
}

}  // namespace
}  // namespace platform
