// The pictures dg-demo draws: each a window of a display group shown
// through associations, made by a function of its own file and listed by
// name in pictures.cpp (another picture is one more file and one more
// entry there).
#pragma once

#include <vector>

#include "keelson/objects/KSObject.h"

struct KSWindow;

namespace dgdemo {

struct Picture {
  const char* name;
  // The window (retained by the caller's release); what else must live as
  // long as it (groups, data sources) goes into keep, released after it.
  KSWindow* (*make)(std::vector<id>& keep);
};

// Every picture, the default first.
const std::vector<Picture>& pictures();

// The table picture: a window 300 × 160 whose table (in a scroll view at
// 10, 10, 280 × 140, a header 20 high over rows 19 apart) shows five
// people of a display group, Bob's and Dee's rows (1 and 3) selected.
KSWindow* tableWindow(std::vector<id>& keep);

}  // namespace dgdemo
