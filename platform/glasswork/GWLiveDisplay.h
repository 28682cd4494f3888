// The kit's live display: the X11 backend (GWX11Display.cpp, over xcb and
// xkbcommon, whose headers no other file reads). While it is open, every
// ordered-in window of the kit is a window on the display that shows the
// window's own backing image, and the display's mouse and keyboard input
// comes into the application's queue. Without it the kit draws into images
// only (the image backend, the default). Everything here is for the
// application's thread.
#pragma once

#include <cstdint>
#include <string>

#include "keelson/objects/KSGeometry.h"

struct KSWindow;

namespace gw {

// Opens the X display named by name (DISPLAY's when null) as the kit's
// backend: the main screen takes the display's size and the windows
// visible now are shown. Answers false, the reason in why, when the display
// does not open or cannot show the kit's pixels.
bool openLiveDisplay(const char* name, std::string* why);
// Takes every window off the display and closes the connection; the main
// screen gets back the size it had before.
void closeLiveDisplay();
bool liveDisplayIsOpen();
// Why the last open display went away ("" while it is open or after a
// close): a lost connection ends the application's run and its modal runs.
std::string liveDisplayLostReason();

// Opens the backend the user default "GWBackend" names: "x11" the display
// DISPLAY names, "image" (or none) nothing. A display that does not open,
// or another name, ends the program with one line on standard error and
// status 1. Called when the application is made.
void openBackendOfDefaults();

// Whether window is on the display, mapped and its first exposure answered
// from its backing image.
bool isShownOnDisplay(KSWindow* window);
// Reads back the pixels the display shows of window and writes them as
// PNG; false when the window is not shown or the file is not written.
bool writeDisplayedPNG(KSWindow* window, const std::string& path);
// The window's X window, 0 when it has none.
uint32_t displayWindowOf(KSWindow* window);

// A frame in X's screen coordinates: origin at the top left, whole pixels.
struct DisplayFrame {
  int x, y, width, height;
};
// Kit frames (origin bottom left) to X frames and back through the height
// of the screen. An X window is at least 1 × 1: a kit size rounds up to
// whole pixels, an origin to the nearest pixel.
DisplayFrame displayFrameOf(KSRect frame, float screenHeight);
KSRect kitFrameOf(DisplayFrame frame, float screenHeight);

// ---- What the kit tells the backend (nothing happens with no display).
namespace live {
void windowOrderedIn(KSWindow* window);
void windowOrderedOut(KSWindow* window);
void windowFrameChanged(KSWindow* window);
void windowTitleChanged(KSWindow* window);
void windowLevelChanged(KSWindow* window);
void windowBecameKey(KSWindow* window);
void windowGone(KSWindow* window);
void beep();
// When a fetch finds no event to take (before the application's thread
// waits, or a fetch that does not wait ends): displays the windows whose
// views need it, copies what was drawn to the display and sends the
// requests, then takes the events the connection read meanwhile.
void flush();
}  // namespace live

}  // namespace gw
