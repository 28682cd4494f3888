// The kit's demo windows, shared by gw-shot (drawn into an image), gw-live
// (on the live display) and the tests, which sample their pixels at the
// fixed places the demos' sources list.
#pragma once

struct KSWindow;

namespace gw::demo {

// The window of every control the kit has, 360 × 420, titled "Controls",
// at (100, 100); owned by the caller.
KSWindow* controlsWindow();
// A table of 40 rows in three columns ("Name", "Kind", "Size"; a cell
// reads "<column> <row>", rows from 1) in a bezeled scroll view with a
// vertical scroller at (20, 20), 320 × 260, in a window 360 × 300 titled
// "Table" at (120, 120); row height 17, rows 19 apart, a grid, several
// rows selectable, row 2 (the third) selected. Owned by the caller.
KSWindow* tableWindow();

}  // namespace gw::demo
