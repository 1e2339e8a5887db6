/*
 * Finds another program's window on an X display, reads its pixels and sends it requests and
 * input. A test first opens a connection, then looks the window up by title and passes both to the
 * other functions. The readers check the window's state before they fetch an image, and report
 * failure through an empty result or false. The senders wait for no answer from the window: they
 * end in XFlush, because Xlib may otherwise keep the requests in its own buffer. A test therefore
 * has to allow time before it looks for the effect.
 */
#include "tests/app/x_session.h"

#ifdef HAVE_X11

#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#ifdef HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

// A given name wins over $DISPLAY; with neither, no connection is tried and the pointer is null.
// The unique_ptr closes the display, and does not call XCloseDisplay on null.
DisplayConnection ConnectToDisplay(const std::string& name) {
  const char* inherited = std::getenv("DISPLAY");
  // XOpenDisplay(nullptr) reads $DISPLAY itself, so the inherited value only decides whether to
  // try at all.
  Display* display = !name.empty()                                   ? XOpenDisplay(name.c_str())
                     : inherited != nullptr && *inherited != '\0' ? XOpenDisplay(nullptr)
                                                                    : nullptr;
  // Xlib's default handler ends the process on a protocol error, such as a request for a window
  // that has just closed. With this one the request merely fails, and the caller sees it in the
  // return value. The handler applies to the whole process, not to this connection alone.
  if (display != nullptr) XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  return DisplayConnection(display, XCloseDisplay);
}

// Tests the parent itself before its children, so starting at the root window covers the whole
// screen. The title must match exactly, including case.
Window FindWindowByTitle(Display* display, Window parent, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, parent, &name) != 0 && name != nullptr) {
    const bool match = std::string(title) == name;
    XFree(name);
    if (match) return parent;
  }
  Window root = 0, ignored = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A window that goes away during the walk fails here and counts as "not found", so the caller
  // goes on to its next sibling.
  if (XQueryTree(display, parent, &root, &ignored, &children, &count) == 0) return 0;
  Window found = 0;
  // The loop ends at the first match, but the child list is still freed below, as Xlib leaves that
  // to the caller.
  for (unsigned int i = 0; i < count && found == 0; ++i) found = FindWindowByTitle(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

// Each call is a round trip to the server for a one-pixel image; PixelsIn fetches a whole
// rectangle in one request.
std::optional<unsigned long> PixelAt(Display* display, Window window, int x, int y) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return {};
  // XGetImage fails with a protocol error for an area outside the window, so the position is
  // checked first. In a window 800 wide, x = 799 passes and x = 800 does not.
  if (x < 0 || y < 0 || x >= attributes.width || y >= attributes.height) return {};
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  // Keeps the low 24 bits, so 0xFF336699 becomes 0x336699 and whatever the top byte holds cannot
  // upset a comparison.
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

std::vector<unsigned long> PixelsIn(Display* display, Window window, int x, int y, int width, int height) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return {};
  // The rectangle must fit whole; it is not clipped. In a window 800 wide, x = 790 with width 10
  // is read, and with width 11 the result is empty.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > attributes.width || y + height > attributes.height) {
    return {};
  }
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<unsigned long> pixels;
  pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    // The pixel at (column, row) ends up at index row * width + column.
    for (int column = 0; column < width; ++column) pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
  }
  XDestroyImage(image);
  return pixels;
}

// Both sizes must be above zero, since they are cast to unsigned and X accepts no empty window.
void ResizeWindow(Display* display, Window window, int width, int height) {
  XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);
}

// Allows each channel to be off by 3 for rounding in rendering. Against white, 0xFCFFFF passes
// (252 is 3 away from 255) and 0xFBFFFF fails (251 is 4 away).
bool NearColour(unsigned long pixel, int red, int green, int blue) {
  const auto near = [](unsigned long channel, int wanted) { return std::abs(static_cast<int>(channel) - wanted) <= 3; };
  return near((pixel >> 16) & 0xFF, red) && near((pixel >> 8) & 0xFF, green) && near(pixel & 0xFF, blue);
}

bool SaveWindowPicture(Display* display, Window window, const std::filesystem::path& file) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return false;
  XImage* image =
      XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  // Three bytes per pixel without row padding, which is why the row stride given to the PNG writer
  // is width * 3.
  std::vector<unsigned char> rgb(static_cast<size_t>(attributes.width) * static_cast<size_t>(attributes.height) * 3);
  size_t at = 0;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      rgb[at++] = static_cast<unsigned char>((pixel >> 16) & 0xFF);
      rgb[at++] = static_cast<unsigned char>((pixel >> 8) & 0xFF);
      rgb[at++] = static_cast<unsigned char>(pixel & 0xFF);
    }
  }
  XDestroyImage(image);
  // The error is dropped because a folder that could not be made shows up as a failed write just
  // below.
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  return stbi_write_png(file.c_str(), attributes.width, attributes.height, 3, rgb.data(), attributes.width * 3) != 0;
}

// For a window of 800 x 600 the centre is (400, 300) and the arm ends sampled are x = 395 and 404,
// y = 295 and 304. An unreadable pixel counts as not white, so a hidden window gives false.
bool CentreMarkDrawn(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  const int x = attributes.width / 2, y = attributes.height / 2;
  const auto white = [&](int dx, int dy) {
    const auto pixel = PixelAt(display, window, x + dx, y + dy);
    return pixel && NearColour(*pixel, 255, 255, 255);
  };
  const bool arms = white(0, 0) && white(-5, 0) && white(4, 0) && white(0, -5) && white(0, 4);
  // In an all-white view the arm test alone would pass. One corner that is not white is enough to
  // tell the cross from its background.
  const bool scene = !(white(-4, -4) && white(3, -4) && white(-4, 3) && white(3, 3));
  return arms && scene;
}

void SendWindowClose(Display* display, Window window) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 makes the server treat the data as long items, the form in which a WM_PROTOCOLS
  // message carries its atom and time.
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With NoEventMask the event goes to the client that created the window, which then decides
  // itself whether to close.
  XSendEvent(display, window, False, NoEventMask, &close);
  XFlush(display);
}

#ifdef HAVE_XTEST

void MovePointer(Display* display, Window window, int x, int y) {
  Window child = 0;
  int rootX = 0, rootY = 0;
  // XTest takes screen positions, so the point is converted first: (10, 20) in a window at (100,
  // 50) becomes (110, 70). The child window is a required output that is not used.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  // The last argument of these XTest calls is a delay in milliseconds. CurrentTime is 0, so the
  // event is not held back.
  XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
  XFlush(display);
}

void MovePointerBy(Display* display, int dx, int dy) {
  XTestFakeRelativeMotionEvent(display, dx, dy, CurrentTime);
  XFlush(display);
}

// A press carries no position and lands wherever the pointer is. The button stays down until a
// second call with down = false.
void PressButton(Display* display, unsigned int button, bool down) {
  XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
  XFlush(display);
}

// The four events are queued and leave in a single flush, with no pause between them as in
// ClickLeft.
void ClickTwiceAtOnce(Display* display, unsigned int button) {
  for (int click = 0; click < 2; ++click) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
  }
  XFlush(display);
}

void ClickLeft(Display* display, Window window, int x, int y) {
  // The pointer has to arrive before the press, as the button event takes its position from it.
  // The call blocks for about 200 ms in total.
  MovePointer(display, window, x, y);
  // Held across a few frames, as a hand does: the game reads button state
  // once per frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  PressButton(display, 1, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  PressButton(display, 1, false);
}

void PressKey(Display* display, unsigned long keysym, bool down) {
  // XTest wants the physical key, not the symbol. Upper and lower case of a letter share one key,
  // so a capital needs Shift pressed by a separate call.
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
  XFlush(display);
}

#endif
#endif
