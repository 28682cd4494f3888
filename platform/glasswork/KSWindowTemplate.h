// KSWindowTemplate, what an interface file keeps in place of a window: the
// window's content rectangle, minimum size, title, style, backing, class
// (by name, a subclass of KSWindow among the loaded classes), content view
// and whether it is shown at load. nibInstantiate makes the window once
// (later calls answer the same one), so the loader can put it wherever
// the template was. A window archived from code is written as its
// template (KSWindow+Coding.cpp).
#pragma once

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"

struct KSString;
struct KSView;
struct KSWindow;

struct KSWindowTemplate : KSObject {
  KS_CLASS_FACE(KSWindowTemplate)

  KSRect _windowRect;
  KSSize _minSize;
  KSString* _title;
  KSString* _windowClass;
  KSView* _contentView;
  uint32_t _styleMask;
  int _backing;
  BOOL _visibleAtLoad;
  KSWindow* _window;  // made by nibInstantiate, retained; never archived

  // The template of window as it is now; nil raises KSInvalidArgumentException.
  KSWindowTemplate* initWithWindow(KSWindow* window) {
    return ks::send<KSWindowTemplate*>(this, ks::sel<"initWithWindow:">(), window);
  }
  // The window, made on first demand; a window class that is not a loaded
  // subclass of KSWindow raises KSInvalidArgumentException naming it.
  KSWindow* nibInstantiate() { return ks::send<KSWindow*>(this, ks::sel<"nibInstantiate">()); }
  BOOL isVisibleAtLoad() { return ks::send<BOOL>(this, ks::sel<"isVisibleAtLoad">()); }
  void setVisibleAtLoad(BOOL flag) { ks::send<void>(this, ks::sel<"setVisibleAtLoad:">(), flag); }
  KSSize minSize() { return ks::send<KSSize>(this, ks::sel<"minSize">()); }
  void setMinSize(KSSize size) { ks::send<void>(this, ks::sel<"setMinSize:">(), size); }
};
