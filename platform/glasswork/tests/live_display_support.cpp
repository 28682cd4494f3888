// The live display tests' Xvfb server and person at the display.
#include "platform/glasswork/tests/live_display_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace gwtest {

// ---- Xvfb.

bool Xvfb::start(std::string* why) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    *why = std::string("no pipe: ") + strerror(errno);
    return false;
  }
  // The server's own descriptor for its display number (the pipe's ends
  // close on exec), and its messages to /dev/null; made before the fork,
  // so that the child only execs.
  int serverEnd = fcntl(ready[1], F_DUPFD, 3);
  int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::string number = std::to_string(serverEnd);
  pid_t child = fork();
  if (child == 0) {
    if (quiet >= 0) dup2(quiet, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", number.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(serverEnd);
  if (quiet >= 0) close(quiet);
  if (child < 0) {
    *why = std::string("no fork: ") + strerror(errno);
    close(ready[0]), close(ready[1]);
    return false;
  }
  close(ready[1]);
  pid_ = child;
  std::string text;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (text.find('\n') == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) break;
    pollfd p{ready[0], POLLIN, 0};
    if (poll(&p, 1, left) <= 0) break;
    char buffer[32];
    ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(ready[0]);
  if (text.find('\n') == std::string::npos) {
    int status = 0;
    bool ended = waitpid(pid_, &status, WNOHANG) == pid_;
    if (ended) pid_ = -1;
    *why = ended && WIFEXITED(status) && WEXITSTATUS(status) == 127
               ? "Xvfb is not installed (scripts/install-deps tests)"
               : "Xvfb gave no display number within 10 seconds";
    stop();
    return false;
  }
  name_ = ":" + text.substr(0, text.find('\n'));
  return true;
}

void Xvfb::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 500; i++) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// ---- The person at the display.

DisplayUser::~DisplayUser() { disconnect(); }

bool DisplayUser::connect(const std::string& display, std::string* why) {
  disconnect();
  c_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c_)) {
    *why = "the test's own connection to " + display + " failed";
    disconnect();
    return false;
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  xcb_test_get_version_reply_t* version = xcb_test_get_version_reply(c_, xcb_test_get_version(c_, 2, 2), nullptr);
  bool xtest = version != nullptr;
  free(version);
  if (!xtest) {
    *why = display + " has no XTEST extension";
    disconnect();
    return false;
  }
  return true;
}

void DisplayUser::disconnect() {
  if (c_) xcb_disconnect(c_);
  c_ = nullptr;
}

void DisplayUser::moveTo(int x, int y) {
  xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 0);
  sync();
}

void DisplayUser::press(int button, int delay) {
  xcb_test_fake_input(c_, XCB_BUTTON_PRESS, static_cast<uint8_t>(button), static_cast<uint32_t>(delay), XCB_NONE, 0,
                      0, 0);
  sync();
}

void DisplayUser::release(int button) {
  xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, static_cast<uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  sync();
}

void DisplayUser::click(int x, int y) {
  moveTo(x, y);
  press(1);
  release(1);
}

uint32_t DisplayUser::keycodeOf(uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c_);
  uint8_t first = setup->min_keycode;
  uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
  xcb_get_keyboard_mapping_reply_t* map =
      xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, first, count), nullptr);
  uint32_t found = 0;
  if (map) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    int per = map->keysyms_per_keycode;
    for (int k = 0; k < count && !found; k++)
      if (syms[k * per] == keysym) found = first + static_cast<uint32_t>(k);
  }
  free(map);
  return found;
}

void DisplayUser::type(const std::string& text, const std::string& then) {
  auto stroke = [&](uint32_t keysym, bool shift) {
    uint32_t shiftCode = keycodeOf(0xffe1);  // Shift_L
    uint32_t code = keycodeOf(keysym);
    if (shift)
      xcb_test_fake_input(c_, XCB_KEY_PRESS, static_cast<uint8_t>(shiftCode), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_PRESS, static_cast<uint8_t>(code), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, static_cast<uint8_t>(code), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (shift)
      xcb_test_fake_input(c_, XCB_KEY_RELEASE, static_cast<uint8_t>(shiftCode), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  };
  for (char ch : text) {
    bool upper = ch >= 'A' && ch <= 'Z';
    stroke(static_cast<uint32_t>(upper ? ch - 'A' + 'a' : ch), upper);
  }
  if (then == "Return") stroke(0xff0d, false);
  if (then == "Tab") stroke(0xff09, false);
  sync();
}

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  free(reply);
  return a;
}

}  // namespace

void DisplayUser::askToClose(uint32_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom(c_, "WM_PROTOCOLS");
  message.data.data32[0] = atom(c_, "WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  sync();
}

void DisplayUser::moveWindow(uint32_t window, int x, int y) {
  uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
  xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  sync();
}

void DisplayUser::resizeWindow(uint32_t window, int width, int height) {
  uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  sync();
}

bool DisplayUser::isViewable(uint32_t window) {
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
  bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  free(a);
  return viewable;
}

std::string DisplayUser::titleOf(uint32_t window) {
  xcb_get_property_reply_t* p = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
  std::string title = p ? std::string(static_cast<const char*>(xcb_get_property_value(p)),
                                      static_cast<size_t>(xcb_get_property_value_length(p)))
                        : "";
  free(p);
  return title;
}

bool DisplayUser::isOverrideRedirect(uint32_t window) {
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
  bool alone = a && a->override_redirect;
  free(a);
  return alone;
}

std::vector<uint32_t> DisplayUser::stacking() {
  std::vector<uint32_t> children;
  if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr)) {
    const xcb_window_t* w = xcb_query_tree_children(tree);
    children.assign(w, w + xcb_query_tree_children_length(tree));
    free(tree);
  }
  return children;
}

void DisplayUser::focus(uint32_t window) {
  xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  sync();
}

uint32_t DisplayUser::focusedWindow() {
  xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
  uint32_t window = f ? f->focus : 0;
  free(f);
  return window;
}

void DisplayUser::sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

}  // namespace gwtest
