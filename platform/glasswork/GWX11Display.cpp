// The X11 backend of the live display (GWLiveDisplay.h), over xcb and
// xkbcommon: the one file that reads their headers.
//
// A kit window ordered in is an X window of its frame (X's screen has its
// origin at the top left, so frames turn over through the screen height)
// that shows the window's backing image: whenever a fetch finds no event
// to take, the windows whose views need it are displayed and the rectangles
// drawn since are copied to their X windows; exposures are answered from the
// backing images without drawing the views again.
//
// The connection's descriptor is a handle port of the port library in the
// default, modal-panel and event-tracking modes. Its handler reads every
// event the server sent and turns it into kit events on the application's
// queue, or into the window's own changes (the window manager's close
// request, moves and resizes, focus). xcb also reads events while it waits
// for a reply, or while a write waits: those sit in xcb's queue with the
// descriptor no longer readable, so each such call is followed by taking
// the queued events too; otherwise the loop would sleep on events already
// read. X events are handled in the order they came, also when handling one
// runs a nested loop (a close request's alert, whose clicks come from the
// display too): the pending ones wait in one queue, and a nested handling
// goes on from its front.
#include "platform/glasswork/GWLiveDisplay.h"

#include <signal.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSPanel.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSScreen.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"
#include "services/porthold/mach_ports.h"

// The handle port's delegate: the connection has something to read.
struct GWX11Input : KSObject {
  KS_CLASS_FACE(GWX11Input)
};

namespace gw {

namespace {

// One kit window on the display.
struct LiveWindow {
  KSWindow* window;  // not retained: the window tells its dealloc
  xcb_window_t id = 0;
  int width = 1, height = 1;  // the X window's size, the backing's in whole pixels
  bool mapped = false;
  bool shown = false;        // mapped and its first exposure answered
  bool fullDisplay = true;   // the backing is to be drawn whole (views and background)
  bool reparented = false;   // a window manager framed it: its position is the frame's
  uint32_t lastConfigure = 0;  // the request that set the geometry last
  bool configured = false;
};

enum Atom { wmProtocols, wmDeleteWindow, wmNormalHints, netWmName, utf8String, netWmState, netWmStateAbove, atomCount };
const char* const atomNames[atomCount] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW",  "WM_NORMAL_HINTS",
                                          "_NET_WM_NAME", "UTF8_STRING",        "_NET_WM_STATE",
                                          "_NET_WM_STATE_ABOVE"};

struct Connection {
  std::string name;
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_gcontext_t gc = 0;
  uint32_t maxRequestBytes = 0;
  // How a kit pixel (0xAARRGGBB) becomes the server's: the channels' shifts
  // and whether the server's byte order is not ours.
  int redShift = 16, greenShift = 8, blueShift = 0;
  bool swapBytes = false;
  xcb_atom_t atoms[atomCount] = {};
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keys = nullptr;
  int32_t keyboard = -1;
  KSRunLoop* loop = nullptr;
  KSPort* port = nullptr;
  GWX11Input* input = nullptr;
  KSSize screenBefore{};
  std::vector<LiveWindow*> windows;
  uint32_t lastFocus = 0;  // the last focus request, for FocusIn events older than it
  bool focusSent = false;
  // The server's time stamps as the kit's: seconds at the last one seen.
  bool haveTime = false;
  uint32_t serverTime = 0;
  double kitTime = 0;
};

Connection* open_ = nullptr;
std::string lostReason_;
bool lost_ = false;
std::deque<xcb_generic_event_t*> pending_;
// Set while the kit is told what the display did, so that the change is not
// sent back to the display.
bool fromDisplay_ = false;

KSString* const modes[] = {KSDefaultRunLoopMode, KSModalPanelRunLoopMode, KSEventTrackingRunLoopMode};

// A write to a server that went away raises SIGPIPE, whose default ends
// the process: it is held back on this thread while the connection writes
// and a SIGPIPE it caused is taken.
class PipeGuard {
 public:
  PipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t waiting;
    sigpending(&waiting);
    wasPending_ = sigismember(&waiting, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~PipeGuard() {
    sigset_t waiting;
    sigpending(&waiting);
    if (!wasPending_ && sigismember(&waiting, SIGPIPE) == 1) {
      struct timespec none {};
      sigtimedwait(&pipe_, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeGuard(const PipeGuard&) = delete;
  PipeGuard& operator=(const PipeGuard&) = delete;

 private:
  sigset_t pipe_, old_;
  bool wasPending_;
};

LiveWindow* find(KSWindow* window) {
  if (!open_) return nullptr;
  for (LiveWindow* w : open_->windows)
    if (w->window == window) return w;
  return nullptr;
}

LiveWindow* find(xcb_window_t id) {
  if (!open_) return nullptr;
  for (LiveWindow* w : open_->windows)
    if (w->id == id) return w;
  return nullptr;
}

float screenHeight() { return static_cast<float>(open_->screen->height_in_pixels); }

const char* connectionError(int code) {
  switch (code) {
    case XCB_CONN_ERROR: return "the connection broke";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an extension is not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was too long";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display's name does not parse";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    default: return "the connection failed";
  }
}

void reportRaise(KSException* exception) {
  if (KSApp)
    KSApp->reportException(exception);
  else
    ks::log("Exception raised while handling the display's events: %@: %@", exception->name(), exception->reason());
}

void processPending();
void lose(const std::string& reason);

// Takes the events xcb read while it waited (for a reply, or to write).
void takeQueued() {
  if (!open_) return;
  while (xcb_generic_event_t* e = xcb_poll_for_queued_event(open_->c)) pending_.push_back(e);
  processPending();
}

// Sends the buffered requests; a connection that broke loses the display.
void sendRequests() {
  if (!open_) return;
  {
    PipeGuard guard;
    xcb_flush(open_->c);
  }
  if (int error = xcb_connection_has_error(open_->c)) {
    lose(connectionError(error));
    return;
  }
  takeQueued();
}

// ---- Pixels.

uint32_t serverPixel(uint32_t argb) {
  uint32_t r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
  uint32_t v = r << open_->redShift | g << open_->greenShift | b << open_->blueShift;
  return open_->swapBytes ? __builtin_bswap32(v) : v;
}

uint32_t kitPixel(uint32_t server) {
  uint32_t v = open_->swapBytes ? __builtin_bswap32(server) : server;
  return ((v >> open_->redShift) & 0xff) << 16 | ((v >> open_->greenShift) & 0xff) << 8 |
         ((v >> open_->blueShift) & 0xff);
}

// Copies the backing's pixels of the X rectangle to the X window, in bands
// that fit the longest request.
void copyToWindow(LiveWindow* w, int x0, int y0, int x1, int y1) {
  Pixels p = pixelsOf(w->window->_context);
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, std::min(p.width, w->width)), y1 = std::min(y1, std::min(p.height, w->height));
  if (!p.data || x0 >= x1 || y0 >= y1) return;
  int width = x1 - x0;
  uint32_t rowBytes = static_cast<uint32_t>(width) * 4;
  int band = static_cast<int>((open_->maxRequestBytes - 64) / rowBytes);
  if (band < 1) return;  // a row longer than any request: the screen is never that wide
  std::vector<uint32_t> data;
  PipeGuard guard;
  for (int top = y0; top < y1; top += band) {
    int rows = std::min(band, y1 - top);
    data.resize(static_cast<size_t>(rows) * width);
    for (int y = 0; y < rows; y++) {
      const uint32_t* from = p.data + static_cast<size_t>(top + y) * p.stride + x0;
      uint32_t* to = data.data() + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; x++) to[x] = serverPixel(from[x]);
    }
    xcb_put_image(open_->c, XCB_IMAGE_FORMAT_Z_PIXMAP, w->id, open_->gc, static_cast<uint16_t>(width),
                  static_cast<uint16_t>(rows), static_cast<int16_t>(x0), static_cast<int16_t>(top), 0,
                  open_->screen->root_depth, static_cast<uint32_t>(data.size() * 4),
                  reinterpret_cast<const uint8_t*>(data.data()));
  }
}

// A rectangle of the window's coordinates (origin bottom left) copied.
void copyKitRect(LiveWindow* w, KSRect r) {
  int h = w->height;
  copyToWindow(w, static_cast<int>(std::floor(r.origin.x)), h - static_cast<int>(std::ceil(r.origin.y + r.size.height)),
               static_cast<int>(std::ceil(r.origin.x + r.size.width)), h - static_cast<int>(std::floor(r.origin.y)));
}

void displayWhole(LiveWindow* w) {
  w->fullDisplay = false;
  KS_DURING
    w->window->display();
  KS_HANDLER
    reportRaise(localException);
  KS_ENDHANDLER
}

// ---- Windows.

void setTitle(LiveWindow* w) {
  KSString* title = w->window->_title;
  const char* text = title ? title->UTF8String() : "";
  uint32_t length = static_cast<uint32_t>(strlen(text));
  xcb_change_property(open_->c, XCB_PROP_MODE_REPLACE, w->id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length, text);
  xcb_change_property(open_->c, XCB_PROP_MODE_REPLACE, w->id, open_->atoms[netWmName], open_->atoms[utf8String], 8,
                      length, text);
}

// The placement and, for a window that cannot be resized, its one size.
void setSizeHints(LiveWindow* w, const DisplayFrame& f) {
  enum : uint32_t { userPosition = 1, userSize = 2, minSize = 16, maxSize = 32 };
  uint32_t hints[18] = {};
  hints[0] = userPosition | userSize;
  hints[1] = static_cast<uint32_t>(f.x), hints[2] = static_cast<uint32_t>(f.y);
  hints[3] = static_cast<uint32_t>(f.width), hints[4] = static_cast<uint32_t>(f.height);
  if (!(w->window->_styleMask & KSResizableWindowMask)) {
    hints[0] |= minSize | maxSize;
    hints[5] = hints[7] = static_cast<uint32_t>(f.width);
    hints[6] = hints[8] = static_cast<uint32_t>(f.height);
  }
  xcb_change_property(open_->c, XCB_PROP_MODE_REPLACE, w->id, open_->atoms[wmNormalHints], open_->atoms[wmNormalHints],
                      32, 18, hints);
}

// Windows above the normal level ask the window manager to keep them above.
void setLevelState(LiveWindow* w) {
  if (w->window->_level > KSNormalWindowLevel)
    xcb_change_property(open_->c, XCB_PROP_MODE_REPLACE, w->id, open_->atoms[netWmState], XCB_ATOM_ATOM, 32, 1,
                        &open_->atoms[netWmStateAbove]);
  else
    xcb_delete_property(open_->c, w->id, open_->atoms[netWmState]);
}

LiveWindow* create(KSWindow* window) {
  auto* w = new LiveWindow;
  w->window = window;
  DisplayFrame f = displayFrameOf(window->_frame, screenHeight());
  w->width = f.width, w->height = f.height;
  w->id = xcb_generate_id(open_->c);
  // Borderless windows (menus, pop-up lists) are the kit's own: no
  // decoration, and the window manager leaves them where they are.
  bool borderless = window->_styleMask == KSBorderlessWindowMask;
  uint32_t values[] = {
      XCB_BACK_PIXMAP_NONE,
      XCB_GRAVITY_NORTH_WEST,
      borderless ? 1u : 0u,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE |
          XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
          XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE,
  };
  xcb_create_window(open_->c, XCB_COPY_FROM_PARENT, w->id, open_->screen->root, static_cast<int16_t>(f.x),
                    static_cast<int16_t>(f.y), static_cast<uint16_t>(f.width), static_cast<uint16_t>(f.height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, open_->screen->root_visual,
                    XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_change_property(open_->c, XCB_PROP_MODE_REPLACE, w->id, open_->atoms[wmProtocols], XCB_ATOM_ATOM, 32, 1,
                      &open_->atoms[wmDeleteWindow]);
  setTitle(w);
  setSizeHints(w, f);
  open_->windows.push_back(w);
  return w;
}

void destroy(LiveWindow* w) {
  auto& all = open_->windows;
  for (auto it = all.begin(); it != all.end(); ++it)
    if (*it == w) {
      all.erase(it);
      break;
    }
  delete w;
}

// The display's stacking follows the kit's order: raised from the back.
void restack() {
  if (!KSApp) return;
  std::vector<KSWindow*> ordered = orderedWindows(KSApp);
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
    if (LiveWindow* w = find(*it)) {
      uint32_t above = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(open_->c, w->id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
}

void focus(LiveWindow* w) {
  xcb_void_cookie_t sent = xcb_set_input_focus(open_->c, XCB_INPUT_FOCUS_PARENT, w->id, XCB_CURRENT_TIME);
  open_->lastFocus = sent.sequence;
  open_->focusSent = true;
}

// ---- Events from the display.

// An event produced before the request `sequence` was handled.
bool olderThan(const xcb_generic_event_t* e, uint32_t sequence) {
  return static_cast<int32_t>(e->full_sequence - sequence) < 0;
}

double kitTime(xcb_timestamp_t t) {
  if (!open_->haveTime) {
    open_->haveTime = true;
    open_->kitTime = _KSCurrentTime();
    open_->serverTime = t;
  }
  // The server's milliseconds wrap every 49 days: steps are taken signed.
  open_->kitTime += static_cast<int32_t>(t - open_->serverTime) / 1000.0;
  open_->serverTime = t;
  return open_->kitTime;
}

uint32_t flagsOfState(uint16_t state) {
  uint32_t flags = 0;
  if (state & XCB_MOD_MASK_SHIFT) flags |= KSShiftKeyMask;
  if (state & XCB_MOD_MASK_LOCK) flags |= KSAlphaShiftKeyMask;
  if (state & XCB_MOD_MASK_CONTROL) flags |= KSControlKeyMask;
  if (state & XCB_MOD_MASK_1) flags |= KSAlternateKeyMask;
  if (state & XCB_MOD_MASK_4) flags |= KSCommandKeyMask;
  return flags;
}

uint32_t flagsOfKeys() {
  struct Name {
    const char* name;
    uint32_t flag;
  } const names[] = {{XKB_MOD_NAME_SHIFT, KSShiftKeyMask},  {XKB_MOD_NAME_CAPS, KSAlphaShiftKeyMask},
                     {XKB_MOD_NAME_CTRL, KSControlKeyMask}, {XKB_MOD_NAME_ALT, KSAlternateKeyMask},
                     {XKB_MOD_NAME_LOGO, KSCommandKeyMask}};
  uint32_t flags = 0;
  for (const Name& n : names)
    if (xkb_state_mod_name_is_active(open_->keys, n.name, XKB_STATE_MODS_EFFECTIVE) == 1) flags |= n.flag;
  return flags;
}

// A pixel of the X window as the kit's point: the pixel whose lower left
// corner it is, in the window's coordinates.
KSPoint kitPoint(LiveWindow* w, int x, int y) {
  return KSMakePoint(static_cast<float>(x), static_cast<float>(w->height - 1 - y));
}

void postMouse(LiveWindow* w, int type, int x, int y, uint16_t state, xcb_timestamp_t time) {
  KSEvent* e = KSEvent::class_()->mouseEventWithType_location_modifierFlags_timestamp_windowNumber_clickCount(
      type, kitPoint(w, x, y), flagsOfState(state), kitTime(time), w->window->_windowNumber, 0);
  KSApp->postEvent_atStart(e, NO);
}

// A wheel step (buttons 4 up, 5 down, 6 left, 7 right) scrolls the scroll
// view enclosing the view under the pointer by its line step, up meaning
// toward the document's top whether or not the document is flipped. The
// kit has no event for it: it scrolls as it comes.
void wheel(LiveWindow* w, const xcb_button_press_event_t* e) {
  KSView* hit = w->window->_contentView->hitTest(kitPoint(w, e->event_x, e->event_y));
  KSScrollView* scroll = hit ? ks::asIfInstance<KSScrollView>(hit) : nil;
  if (hit && !scroll) scroll = hit->enclosingScrollView();
  if (!scroll) return;
  KSClipView* clip = scroll->contentView();
  KSPoint to = clip->bounds().origin;
  bool onward = e->detail == 5 || e->detail == 7;  // down or right
  if (e->detail <= 5)
    to.y += (clip->isFlipped() == onward ? 1 : -1) * scroll->_verticalLineScroll;
  else
    to.x += (onward ? 1 : -1) * scroll->_horizontalLineScroll;
  KS_DURING
    clip->scrollToPoint(clip->constrainScrollPoint(to));
  KS_HANDLER
    reportRaise(localException);
  KS_ENDHANDLER
}

void button(const xcb_button_press_event_t* e, bool down) {
  LiveWindow* w = find(e->event);
  if (!w || !KSApp) return;
  switch (e->detail) {
    case 1: postMouse(w, down ? KSLeftMouseDown : KSLeftMouseUp, e->event_x, e->event_y, e->state, e->time); break;
    case 3: postMouse(w, down ? KSRightMouseDown : KSRightMouseUp, e->event_x, e->event_y, e->state, e->time); break;
    case 4: case 5: case 6: case 7:
      if (down) wheel(w, e);
      break;
    default: break;  // the middle button
  }
}

void motion(const xcb_motion_notify_event_t* e) {
  LiveWindow* w = find(e->event);
  if (!w || !KSApp) return;
  int type = e->state & XCB_BUTTON_MASK_1 ? KSLeftMouseDragged
             : e->state & XCB_BUTTON_MASK_3 ? KSRightMouseDragged
                                            : KSMouseMoved;
  postMouse(w, type, e->event_x, e->event_y, e->state, e->time);
}

// The kit's characters for keys that have none of their own: the arrows
// and the other function keys in the private-use codes the kit reads, and
// back-tab and enter.
uint32_t functionKey(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_Up: case XKB_KEY_KP_Up: return 0xF700;
    case XKB_KEY_Down: case XKB_KEY_KP_Down: return 0xF701;
    case XKB_KEY_Left: case XKB_KEY_KP_Left: return 0xF702;
    case XKB_KEY_Right: case XKB_KEY_KP_Right: return 0xF703;
    case XKB_KEY_Insert: case XKB_KEY_KP_Insert: return 0xF727;
    case XKB_KEY_Home: case XKB_KEY_KP_Home: return 0xF729;
    case XKB_KEY_End: case XKB_KEY_KP_End: return 0xF72B;
    case XKB_KEY_Page_Up: case XKB_KEY_KP_Page_Up: return 0xF72C;
    case XKB_KEY_Page_Down: case XKB_KEY_KP_Page_Down: return 0xF72D;
    case XKB_KEY_ISO_Left_Tab: return 0x19;
    case XKB_KEY_KP_Enter: return 0x03;
    default: break;
  }
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35) return 0xF704 + (sym - XKB_KEY_F1);
  return 0;
}

bool isModifierKey(xkb_keysym_t sym) {
  return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) ||
         (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Last_Group_Lock) || sym == XKB_KEY_Mode_switch ||
         sym == XKB_KEY_Num_Lock;
}

std::string utf8Of(uint32_t code) {
  std::string s;
  if (code < 0x80) {
    s += static_cast<char>(code);
  } else if (code < 0x800) {
    s += static_cast<char>(0xC0 | code >> 6), s += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | code >> 12), s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (code & 0x3F));
  }
  return s;
}

void key(const xcb_key_press_event_t* e, bool down) {
  LiveWindow* w = find(e->event);
  if (!w || !KSApp || !open_->keys) return;
  // The event's state is the modifiers before the key: the keyboard state
  // is set from it, so that no event is needed to keep it in step.
  uint16_t st = e->state;
  xkb_state_update_mask(open_->keys, st & 0xff & ~XCB_MOD_MASK_LOCK, 0, st & XCB_MOD_MASK_LOCK, 0, 0, (st >> 13) & 3);
  xkb_keycode_t code = e->detail;
  xkb_keysym_t sym = xkb_state_key_get_one_sym(open_->keys, code);
  uint32_t flags = flagsOfKeys();
  double time = kitTime(e->time);
  KSPoint at = kitPoint(w, e->event_x, e->event_y);
  KSEvent::Meta<KSEvent>* events = KSEvent::class_();
  if (isModifierKey(sym)) {
    xkb_state_update_key(open_->keys, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    KSApp->postEvent_atStart(events->keyEventWithType_location_modifierFlags_timestamp_windowNumber_characters_keyCode(
                                 KSFlagsChanged, at, flagsOfKeys(), time, w->window->_windowNumber, ks::str<"">(),
                                 static_cast<uint16_t>(code)),
                             NO);
    return;
  }
  std::string characters;
  if (uint32_t special = functionKey(sym)) {
    characters = utf8Of(special);
  } else {
    char text[64];
    int length = xkb_state_key_get_utf8(open_->keys, code, text, sizeof text);
    if (length > 0 && static_cast<size_t>(length) < sizeof text) characters.assign(text, static_cast<size_t>(length));
  }
  if (characters.empty()) return;  // a key that gives the kit nothing to read
  KSString* text = KSString::class_()->stringWithUTF8String(characters.c_str());
  KSApp->postEvent_atStart(events->keyEventWithType_location_modifierFlags_timestamp_windowNumber_characters_keyCode(
                               down ? KSKeyDown : KSKeyUp, at, flags, time, w->window->_windowNumber, text,
                               static_cast<uint16_t>(code)),
                           NO);
}

bool loadKeymap() {
  xkb_keymap* keymap =
      xkb_x11_keymap_new_from_device(open_->xkb, open_->c, open_->keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS);
  takeQueued();
  if (!keymap) return false;
  xkb_state* keys = xkb_state_new(keymap);
  if (!keys) {
    xkb_keymap_unref(keymap);
    return false;
  }
  if (open_->keys) xkb_state_unref(open_->keys);
  if (open_->keymap) xkb_keymap_unref(open_->keymap);
  open_->keymap = keymap, open_->keys = keys;
  return true;
}

// A move or resize: by the kit (the answer to its own request, or an
// older state, both dropped) or by the window manager.
void configured(const xcb_configure_notify_event_t* e) {
  LiveWindow* w = find(e->window);
  if (!w || !KSApp) return;
  if (w->configured && olderThan(reinterpret_cast<const xcb_generic_event_t*>(e), w->lastConfigure)) return;
  int x = e->x, y = e->y;
  bool synthetic = e->response_type & 0x80;
  if (!synthetic && w->reparented) {
    // Relative to the manager's frame: asked of the server.
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        open_->c, xcb_translate_coordinates(open_->c, w->id, open_->screen->root, 0, 0), nullptr);
    takeQueued();  // which may handle later events: the window is looked up again
    w = find(e->window);
    if (!at || !w) {
      free(at);
      return;
    }
    x = at->dst_x, y = at->dst_y;
    free(at);
  }
  w->width = e->width, w->height = e->height;
  DisplayFrame now{x, y, e->width, e->height};
  DisplayFrame kit = displayFrameOf(w->window->_frame, screenHeight());
  if (now.x == kit.x && now.y == kit.y && now.width == kit.width && now.height == kit.height) return;
  fromDisplay_ = true;
  KS_DURING
    w->window->setFrame_display(kitFrameOf(now, screenHeight()), YES);
  KS_HANDLER
    reportRaise(localException);
  KS_ENDHANDLER
  fromDisplay_ = false;
}

void focusedIn(const xcb_focus_in_event_t* e) {
  LiveWindow* w = find(e->event);
  if (!w || !KSApp) return;
  if (e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB) return;
  if (e->detail == XCB_NOTIFY_DETAIL_POINTER || e->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
      e->detail == XCB_NOTIFY_DETAIL_NONE)
    return;
  // The focus this event reports was replaced by the kit's since.
  if (open_->focusSent && olderThan(reinterpret_cast<const xcb_generic_event_t*>(e), open_->lastFocus)) return;
  if (!w->window->_visible || w->window->isKeyWindow()) return;
  // A modal run keeps its window key: the focus goes back to it, unless
  // the window is a panel that works while the run goes on.
  if (KSWindow* modal = KSApp->modalWindow(); modal && modal != w->window) {
    KSPanel* panel = ks::asIfInstance<KSPanel>(w->window);
    if (!panel || !panel->_worksWhenModal) {
      if (LiveWindow* m = find(modal); m && m->mapped) focus(m);
      return;
    }
  }
  fromDisplay_ = true;
  KS_DURING
    w->window->makeKeyWindow();
  KS_HANDLER
    reportRaise(localException);
  KS_ENDHANDLER
  fromDisplay_ = false;
}

void clientMessage(const xcb_client_message_event_t* e) {
  LiveWindow* w = find(e->window);
  if (!w || e->type != open_->atoms[wmProtocols] || e->format != 32) return;
  if (e->data.data32[0] != open_->atoms[wmDeleteWindow]) return;
  KS_DURING
    w->window->performClose(nil);
  KS_HANDLER
    reportRaise(localException);
  KS_ENDHANDLER
}

void handle(xcb_generic_event_t* e) {
  switch (e->response_type & 0x7f) {
    case 0: break;  // an error: a request raced a window's going (focus on an unmapped window ...)
    case XCB_EXPOSE: {
      auto* x = reinterpret_cast<xcb_expose_event_t*>(e);
      if (LiveWindow* w = find(x->window)) {
        if (w->fullDisplay) displayWhole(w);
        if ((w = find(x->window))) {
          copyToWindow(w, x->x, x->y, x->x + x->width, x->y + x->height);
          if (x->count == 0 && w->mapped) w->shown = true;
        }
      }
      break;
    }
    case XCB_MAP_NOTIFY:
      if (LiveWindow* w = find(reinterpret_cast<xcb_map_notify_event_t*>(e)->window)) {
        w->mapped = true;
        if (KSApp && KSApp->_keyWindow == w->window) focus(w);
      }
      break;
    case XCB_UNMAP_NOTIFY:
      if (LiveWindow* w = find(reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window)) w->mapped = w->shown = false;
      break;
    case XCB_REPARENT_NOTIFY: {
      auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
      if (LiveWindow* w = find(r->window)) w->reparented = r->parent != open_->screen->root;
      break;
    }
    case XCB_CONFIGURE_NOTIFY: configured(reinterpret_cast<xcb_configure_notify_event_t*>(e)); break;
    case XCB_FOCUS_IN: focusedIn(reinterpret_cast<xcb_focus_in_event_t*>(e)); break;
    case XCB_CLIENT_MESSAGE: clientMessage(reinterpret_cast<xcb_client_message_event_t*>(e)); break;
    case XCB_BUTTON_PRESS: button(reinterpret_cast<xcb_button_press_event_t*>(e), true); break;
    case XCB_BUTTON_RELEASE: button(reinterpret_cast<xcb_button_press_event_t*>(e), false); break;
    case XCB_MOTION_NOTIFY: motion(reinterpret_cast<xcb_motion_notify_event_t*>(e)); break;
    case XCB_KEY_PRESS: key(reinterpret_cast<xcb_key_press_event_t*>(e), true); break;
    case XCB_KEY_RELEASE: key(reinterpret_cast<xcb_key_press_event_t*>(e), false); break;
    case XCB_MAPPING_NOTIFY:
      if (reinterpret_cast<xcb_mapping_notify_event_t*>(e)->request == XCB_MAPPING_KEYBOARD) loadKeymap();
      break;
    default: break;
  }
}

void processPending() {
  while (open_ && !pending_.empty()) {
    xcb_generic_event_t* e = pending_.front();
    pending_.pop_front();
    handle(e);
    free(e);
  }
}

void dropPending() {
  for (xcb_generic_event_t* e : pending_) free(e);
  pending_.clear();
}

// Reads what the server sent; a connection that broke loses the display.
void readInput() {
  if (!open_) return;
  while (xcb_generic_event_t* e = xcb_poll_for_event(open_->c)) pending_.push_back(e);
  processPending();
  if (open_)
    if (int error = xcb_connection_has_error(open_->c)) lose(connectionError(error));
}

// Frees the connection's side: the windows' records, the port, xcb's and
// xkbcommon's objects. The X windows go with the connection.
void release(Connection* c) {
  for (LiveWindow* w : c->windows) delete w;
  c->windows.clear();
  if (c->port) {
    for (KSString* mode : modes) c->loop->removePort_forMode(c->port, mode);
    c->port->invalidate();
    KSRelease(c->port);
  }
  KSRelease(c->input);
  if (c->keys) xkb_state_unref(c->keys);
  if (c->keymap) xkb_keymap_unref(c->keymap);
  if (c->xkb) xkb_context_unref(c->xkb);
  if (c->c) xcb_disconnect(c->c);
  delete c;
}

void restoreScreen(Connection* c) {
  if (c->screenBefore.width > 0) KSScreen::class_()->mainScreen()->setFrameSize(c->screenBefore);
}

// The runs end once the display is gone: the main run, and each modal run
// at its next wait.
void endRuns() {
  if (!KSApp) return;
  if (KSApp->isRunning()) KSApp->stop(nil);
  if (KSApp->modalWindow()) KSApp->abortModal();
}

void lose(const std::string& reason) {
  Connection* c = open_;
  open_ = nullptr;
  dropPending();
  lostReason_ = reason;
  lost_ = true;
  ks::log("The X display \"%s\" went away (%s): the application's runs end", c->name.c_str(), reason.c_str());
  restoreScreen(c);
  release(c);
  endRuns();
}

bool pixelFormat(Connection* c, std::string* why) {
  const xcb_setup_t* setup = xcb_get_setup(c->c);
  int bitsPerPixel = 0;
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == c->screen->root_depth) bitsPerPixel = f.data->bits_per_pixel;
  xcb_visualtype_t* visual = nullptr;
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(c->screen); d.rem && !visual; xcb_depth_next(&d))
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == c->screen->root_visual) visual = v.data;
  auto shiftOf = [](uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, shift++;
    return mask == 0xff ? shift : -1;
  };
  bool trueColour = visual && visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
  int r = trueColour ? shiftOf(visual->red_mask) : -1, g = trueColour ? shiftOf(visual->green_mask) : -1,
      b = trueColour ? shiftOf(visual->blue_mask) : -1;
  if (bitsPerPixel != 32 || r < 0 || g < 0 || b < 0) {
    *why = ks::formatText(
        "the display \"%s\" does not show 8-bit red, green and blue in 32-bit pixels (depth %d, %d bits a pixel)",
        c->name.c_str(), c->screen->root_depth, bitsPerPixel);
    return false;
  }
  c->redShift = r, c->greenShift = g, c->blueShift = b;
  const uint16_t one = 1;
  bool littleEndian = *reinterpret_cast<const uint8_t*>(&one) == 1;
  c->swapBytes = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian;
  return true;
}

bool connect(Connection* c, const char* name, std::string* why) {
  const char* shown = name ? name : getenv("DISPLAY");
  c->name = shown ? shown : "";
  if (!shown || !*shown) {
    *why = "cannot open the X display: DISPLAY is not set";
    return false;
  }
  int number = 0;
  c->c = xcb_connect(name, &number);
  if (int error = xcb_connection_has_error(c->c)) {
    *why = ks::formatText("cannot open the X display \"%s\": %s", c->name.c_str(),
                          error == XCB_CONN_ERROR ? "no server answers there" : connectionError(error));
    return false;
  }
  xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c->c));
  for (int i = 0; i < number && s.rem; i++) xcb_screen_next(&s);
  if (!s.rem) {
    *why = ks::formatText("cannot open the X display \"%s\": it has no screen %d", c->name.c_str(), number);
    return false;
  }
  c->screen = s.data;
  if (!pixelFormat(c, why)) return false;
  if (!xkb_x11_setup_xkb_extension(c->c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) ||
      (c->keyboard = xkb_x11_get_core_keyboard_device_id(c->c)) < 0) {
    *why = ks::formatText("the X display \"%s\" has no keyboard extension (XKB)", c->name.c_str());
    return false;
  }
  c->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!c->xkb) {
    *why = "xkbcommon made no context";
    return false;
  }
  xcb_intern_atom_cookie_t cookies[atomCount];
  for (int i = 0; i < atomCount; i++)
    cookies[i] = xcb_intern_atom(c->c, 0, static_cast<uint16_t>(strlen(atomNames[i])), atomNames[i]);
  for (int i = 0; i < atomCount; i++) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c->c, cookies[i], nullptr);
    c->atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
  }
  c->maxRequestBytes = xcb_get_maximum_request_length(c->c) * 4;
  c->gc = xcb_generate_id(c->c);
  xcb_create_gc(c->c, c->gc, c->screen->root, 0, nullptr);
  return true;
}

}  // namespace

// ---- The interface.

DisplayFrame displayFrameOf(KSRect frame, float height) {
  int width = std::max(1, static_cast<int>(std::ceil(frame.size.width)));
  int tall = std::max(1, static_cast<int>(std::ceil(frame.size.height)));
  int x = static_cast<int>(std::lround(frame.origin.x));
  int y = static_cast<int>(std::lround(height - frame.origin.y - frame.size.height));
  return DisplayFrame{x, y, width, tall};
}

KSRect kitFrameOf(DisplayFrame f, float height) {
  return KSMakeRect(static_cast<float>(f.x), height - static_cast<float>(f.y + f.height), static_cast<float>(f.width),
                    static_cast<float>(f.height));
}

bool openLiveDisplay(const char* name, std::string* why) {
  closeLiveDisplay();
  std::string reason;
  auto* c = new Connection;
  open_ = c;
  if (!connect(c, name, &reason)) {
    open_ = nullptr;
    release(c);
    if (why) *why = reason;
    return false;
  }
  if (!loadKeymap()) {
    open_ = nullptr;
    release(c);
    if (why) *why = "xkbcommon did not read the display's keyboard map";
    return false;
  }
  port_name_t number = 0;
  if (port_handle_allocate(0, xcb_get_file_descriptor(c->c), &number) != KERN_SUCCESS) {
    open_ = nullptr;
    release(c);
    if (why) *why = "the port library gave no port for the display's connection";
    return false;
  }
  c->input = ks::as<GWX11Input>(GWX11Input::class_()->alloc()->init());
  c->port = KSPort::class_()->alloc()->initWithMachPort(static_cast<int>(number));
  c->port->setDelegate(c->input);
  c->loop = KSRunLoop::class_()->currentRunLoop();
  for (KSString* mode : modes) c->loop->addPort_forMode(c->port, mode);
  KSScreen* screen = KSScreen::class_()->mainScreen();
  c->screenBefore = screen->frame().size;
  screen->setFrameSize(KSMakeSize(c->screen->width_in_pixels, c->screen->height_in_pixels));
  lost_ = false;
  lostReason_.clear();
  if (KSApp) {
    std::vector<KSWindow*> visible = orderedWindows(KSApp);
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) live::windowOrderedIn(*it);
  }
  sendRequests();
  return open_ != nullptr;
}

void closeLiveDisplay() {
  lost_ = false;
  lostReason_.clear();
  Connection* c = open_;
  if (!c) return;
  for (LiveWindow* w : c->windows) xcb_destroy_window(c->c, w->id);
  {
    PipeGuard guard;
    xcb_flush(c->c);
  }
  open_ = nullptr;
  dropPending();
  restoreScreen(c);
  release(c);
}

bool liveDisplayIsOpen() { return open_ != nullptr; }
std::string liveDisplayLostReason() { return lostReason_; }

void openBackendOfDefaults() {
  KSString* chosen = KSUserDefaults::class_()->standardUserDefaults()->stringForKey(ks::str<"GWBackend">());
  std::string backend = chosen ? chosen->UTF8String() : "";
  if (backend.empty() || backend == "image") return;
  std::string why;
  if (backend != "x11")
    why = "the user default GWBackend is \"" + backend + "\"; the kit's backends are \"image\" and \"x11\"";
  else if (openLiveDisplay(nullptr, &why))
    return;
  fprintf(stderr, "Glasswork: %s\n", why.c_str());
  exit(1);
}

bool isShownOnDisplay(KSWindow* window) {
  LiveWindow* w = find(window);
  return w && w->shown && window->_visible;
}

bool writeDisplayedPNG(KSWindow* window, const std::string& path) {
  if (!isShownOnDisplay(window)) return false;
  live::flush();
  LiveWindow* w = find(window);
  if (!w) return false;
  int width = w->width, height = w->height;
  xcb_get_image_reply_t* image;
  {
    PipeGuard guard;
    image = xcb_get_image_reply(open_->c,
                                xcb_get_image(open_->c, XCB_IMAGE_FORMAT_Z_PIXMAP, w->id, 0, 0,
                                              static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                                nullptr);
  }
  std::vector<uint32_t> rgb;
  if (image && xcb_get_image_data_length(image) >= width * height * 4) {
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    rgb.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = kitPixel(data[i]);
  }
  free(image);
  takeQueued();
  return !rgb.empty() && writePixelsAsPNG(rgb.data(), width, height, path.c_str());
}

uint32_t displayWindowOf(KSWindow* window) {
  LiveWindow* w = find(window);
  return w ? w->id : 0;
}

namespace live {

void windowOrderedIn(KSWindow* window) {
  if (!open_) return;
  LiveWindow* w = find(window);
  if (!w) w = create(window);
  if (!w->mapped) setLevelState(w);
  xcb_map_window(open_->c, w->id);
  restack();
}

void windowOrderedOut(KSWindow* window) {
  if (LiveWindow* w = find(window)) xcb_unmap_window(open_->c, w->id);
}

void windowFrameChanged(KSWindow* window) {
  LiveWindow* w = find(window);
  if (!w || fromDisplay_) return;
  DisplayFrame f = displayFrameOf(window->_frame, screenHeight());
  if (f.width != w->width || f.height != w->height) w->fullDisplay = true;
  uint32_t values[] = {static_cast<uint32_t>(f.x), static_cast<uint32_t>(f.y), static_cast<uint32_t>(f.width),
                       static_cast<uint32_t>(f.height)};
  setSizeHints(w, f);
  xcb_void_cookie_t sent = xcb_configure_window(
      open_->c, w->id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
      values);
  w->lastConfigure = sent.sequence;
  w->configured = true;
  w->width = f.width, w->height = f.height;
}

void windowTitleChanged(KSWindow* window) {
  if (LiveWindow* w = find(window)) setTitle(w);
}

void windowLevelChanged(KSWindow* window) {
  LiveWindow* w = find(window);
  if (!w) return;
  setLevelState(w);
  restack();
}

void windowBecameKey(KSWindow* window) {
  LiveWindow* w = find(window);
  if (w && w->mapped && !fromDisplay_) focus(w);
}

void windowGone(KSWindow* window) {
  if (LiveWindow* w = find(window)) {
    xcb_destroy_window(open_->c, w->id);
    destroy(w);
  }
}

void beep() {
  if (open_) xcb_bell(open_->c, 0);
}

void flush() {
  if (lost_) endRuns();
  if (!open_) return;
  std::vector<LiveWindow*> windows = open_->windows;
  for (LiveWindow* w : windows) {
    if (!find(w->window)) continue;  // gone while another was drawn
    KSWindow* window = w->window;
    if (!window->_visible) continue;
    if (w->fullDisplay || window->_viewsNeedDisplay) displayWhole(w);
    KSRect drawn;
    if ((w = find(window)) && takeDamage(window->_context, &drawn) && w->mapped) copyKitRect(w, drawn);
  }
  sendRequests();
}

}  // namespace live

}  // namespace gw

namespace {

void handleMachMessage(GWX11Input*, SEL, void*) { gw::readInput(); }

}  // namespace

KS_CLASS_DEFINITION(GWX11Input, KSObject);
KS_REGISTER_CLASS(GWX11Input, {ks::method<handleMachMessage>("handleMachMessage:")});
