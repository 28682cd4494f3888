// The drag source and destination views the dragging tests share, with
// the image backend and on the live display: what each hears goes to
// gwtest::heard() as "<tag> <message>" (the source's as "source ..."),
// and each destination message's sequence number to dragSequences().
#pragma once

#include <vector>

#include "platform/glasswork/KSView.h"

// Starts a drag at each press: the drag board holds a string, or file
// names when files is set; the image is left out when noImage is.
struct GWDragSource : KSView {
  KS_CLASS_FACE(GWDragSource)
  unsigned mask;
  int files;  // 0: a string; else that many file names
  BOOL noImage;
};

// Takes drags as its fields say and notes each message as
// "<tag> <message>".
struct GWDropTarget : KSView {
  KS_CLASS_FACE(GWDropTarget)
  unsigned answer;       // the operation draggingEntered: and draggingUpdated: answer
  BOOL refusesPrepare;
  BOOL takesOneFile;     // answers none unless the board holds exactly one file name
};

namespace gwtest {
std::vector<int>& dragSequences();
}  // namespace gwtest
