// What the live display's tests need of X besides the kit: an Xvfb server
// of their own, and a person at it (a connection of its own that moves the
// pointer, presses buttons and types through XTEST, and asks what a window
// manager asks). Only live_display_support.cpp reads xcb's headers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace gwtest {

// An Xvfb server on a display number it picks itself (-displayfd), on its
// local socket only (-nolisten tcp), 1280 × 1024 at 24 bits, never
// resetting when its last client leaves (-noreset), so that each test can
// connect anew; stopped by its process ID.
class Xvfb {
 public:
  Xvfb() = default;
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // Starts the server and waits (at most 10 seconds) for its display
  // number; false, the reason in why, when it does not come up.
  bool start(std::string* why);
  // Ends the server (SIGTERM, then SIGKILL after 5 seconds) and reaps it.
  void stop();
  const std::string& name() const { return name_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// A person at the display.
class DisplayUser {
 public:
  DisplayUser() = default;
  ~DisplayUser();
  DisplayUser(const DisplayUser&) = delete;
  DisplayUser& operator=(const DisplayUser&) = delete;

  bool connect(const std::string& display, std::string* why);
  void disconnect();

  // Pointer and buttons, in the root window's coordinates; a press the
  // server holds back delay milliseconds (XTEST's delay).
  void moveTo(int x, int y);
  void press(int button, int delay = 0);
  void release(int button);
  void click(int x, int y);
  // Types text of letters, digits and blanks (capitals with Shift held),
  // then the key named: "Return", "Tab" or "" for none.
  void type(const std::string& text, const std::string& then = "");

  // What a window manager sends: the close request of the window's close
  // button, and a move or resize of the window.
  void askToClose(uint32_t window);
  void moveWindow(uint32_t window, int x, int y);
  void resizeWindow(uint32_t window, int width, int height);
  bool isViewable(uint32_t window);
  // The window's WM_NAME, whether the window manager is to leave it alone
  // (override-redirect), and the root's children from the bottom up.
  std::string titleOf(uint32_t window);
  bool isOverrideRedirect(uint32_t window);
  std::vector<uint32_t> stacking();
  // Gives the keyboard focus to the window, as a window manager does.
  void focus(uint32_t window);
  uint32_t focusedWindow();
  // A round trip: the server has handled everything sent before.
  void sync();

 private:
  uint32_t keycodeOf(uint32_t keysym);

  xcb_connection_t* c_ = nullptr;
  uint32_t root_ = 0;
};

}  // namespace gwtest
