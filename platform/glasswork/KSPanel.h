// KSPanel, a window that serves another: it never becomes the main window,
// may float above the others, and with becomesKeyOnlyIfNeeded becomes key
// only when a click lands on a view that needsPanelToBecomeKey.
#pragma once

#include "platform/glasswork/KSWindow.h"

struct KSPanel : KSWindow {
  KS_CLASS_FACE(KSPanel)
  KS_INIT_AS_FACE(KSWindow, initWithContentRect_styleMask_backing_defer)

  BOOL _becomesKeyOnlyIfNeeded;
  BOOL _worksWhenModal;

  BOOL becomesKeyOnlyIfNeeded() { return ks::send<BOOL>(this, ks::sel<"becomesKeyOnlyIfNeeded">()); }
  void setBecomesKeyOnlyIfNeeded(BOOL flag) { ks::send<void>(this, ks::sel<"setBecomesKeyOnlyIfNeeded:">(), flag); }
  BOOL isFloatingPanel() { return ks::send<BOOL>(this, ks::sel<"isFloatingPanel">()); }
  void setFloatingPanel(BOOL flag) { ks::send<void>(this, ks::sel<"setFloatingPanel:">(), flag); }
  // A panel that works when modal takes clicks during another window's modal run.
  BOOL worksWhenModal() { return ks::send<BOOL>(this, ks::sel<"worksWhenModal">()); }
  void setWorksWhenModal(BOOL flag) { ks::send<void>(this, ks::sel<"setWorksWhenModal:">(), flag); }
};
