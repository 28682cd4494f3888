// KSBrowserCell, a row of a browser's column: a title, and whether it is a
// leaf (nothing to its right) or a branch (the browser loads the next
// column from it; a branch draws the branch image at its right end).
// loaded says the delegate has set the cell up. Drawn highlighted when
// selected.
#pragma once

#include "platform/glasswork/KSCell.h"

struct KSBrowserCell : KSCell {
  template <class Self>
  struct Meta : KSCell::Meta<Self> {
    // The kit's "KSBranch" and "KSBranchOpen" images.
    KSImage* branchImage() { return ks::send<KSImage*>(this, ks::sel<"branchImage">()); }
    KSImage* highlightedBranchImage() { return ks::send<KSImage*>(this, ks::sel<"highlightedBranchImage">()); }
  };
  KS_CLASS_FACE(KSBrowserCell)

  BOOL _leaf;
  BOOL _loaded;

  BOOL isLeaf() { return ks::send<BOOL>(this, ks::sel<"isLeaf">()); }
  void setLeaf(BOOL flag) { ks::send<void>(this, ks::sel<"setLeaf:">(), flag); }
  BOOL isLoaded() { return ks::send<BOOL>(this, ks::sel<"isLoaded">()); }
  void setLoaded(BOOL flag) { ks::send<void>(this, ks::sel<"setLoaded:">(), flag); }
  // Not highlighted and not loaded.
  void reset() { ks::send<void>(this, ks::sel<"reset">()); }
  // Highlighted and loaded.
  void set() { ks::send<void>(this, ks::sel<"set">()); }
};
