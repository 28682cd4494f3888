// KSResponder, the base of everything that takes events and actions: the
// application, windows and views. An event message a responder does not
// handle goes to its next responder; at the end of the chain
// noResponderFor: is sent, which beeps for an unhandled key-down and
// ignores the rest. The chain never loops: setNextResponder: refuses a
// responder that would close a ring.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSEvent;

struct KSResponder : KSObject {
  KS_CLASS_FACE(KSResponder)

  KSResponder* _nextResponder;  // not retained
  int _interfaceStyle;

  KSResponder* nextResponder() { return ks::send<KSResponder*>(this, ks::sel<"nextResponder">()); }
  void setNextResponder(KSResponder* next) { ks::send<void>(this, ks::sel<"setNextResponder:">(), next); }
  BOOL tryToPerform_with(SEL action, id object) {
    return ks::send<BOOL>(this, ks::sel<"tryToPerform:with:">(), action, object);
  }
  void noResponderFor(SEL message) { ks::send<void>(this, ks::sel<"noResponderFor:">(), message); }
  BOOL acceptsFirstResponder() { return ks::send<BOOL>(this, ks::sel<"acceptsFirstResponder">()); }
  BOOL becomeFirstResponder() { return ks::send<BOOL>(this, ks::sel<"becomeFirstResponder">()); }
  BOOL resignFirstResponder() { return ks::send<BOOL>(this, ks::sel<"resignFirstResponder">()); }
  int interfaceStyle() { return ks::send<int>(this, ks::sel<"interfaceStyle">()); }
  void setInterfaceStyle(int style) { ks::send<void>(this, ks::sel<"setInterfaceStyle:">(), style); }

  void mouseDown(KSEvent* e) { ks::send<void>(this, ks::sel<"mouseDown:">(), e); }
  void mouseUp(KSEvent* e) { ks::send<void>(this, ks::sel<"mouseUp:">(), e); }
  void mouseDragged(KSEvent* e) { ks::send<void>(this, ks::sel<"mouseDragged:">(), e); }
  void mouseMoved(KSEvent* e) { ks::send<void>(this, ks::sel<"mouseMoved:">(), e); }
  void rightMouseDown(KSEvent* e) { ks::send<void>(this, ks::sel<"rightMouseDown:">(), e); }
  void rightMouseUp(KSEvent* e) { ks::send<void>(this, ks::sel<"rightMouseUp:">(), e); }
  void rightMouseDragged(KSEvent* e) { ks::send<void>(this, ks::sel<"rightMouseDragged:">(), e); }
  void keyDown(KSEvent* e) { ks::send<void>(this, ks::sel<"keyDown:">(), e); }
  void keyUp(KSEvent* e) { ks::send<void>(this, ks::sel<"keyUp:">(), e); }
  void flagsChanged(KSEvent* e) { ks::send<void>(this, ks::sel<"flagsChanged:">(), e); }
};
