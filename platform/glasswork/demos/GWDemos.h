// The kit's demo windows, shared by gw-shot (drawn into an image), gw-live
// (on the live display) and the tests, which sample their pixels at the
// fixed places the demos' sources list.
#pragma once

struct KSWindow;

namespace gw::demo {

// The window of every control the kit has, 360 × 420, titled "Controls",
// at (100, 100); owned by the caller.
KSWindow* controlsWindow();

}  // namespace gw::demo
