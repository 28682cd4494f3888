// KSMenuItem, one entry of a menu: a title, a tag, an action sent to a
// target (nil: the responder chain), a key equivalent, a state, a
// represented object and maybe a submenu. Its menu is not retained.
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSEvent;
struct KSMenu;
struct KSString;

struct KSMenuItem : KSObject {
  KS_CLASS_FACE(KSMenuItem)

  KSString* _title;
  KSString* _keyEquivalent;
  uint32_t _keyEquivalentModifierMask;
  int _tag;
  int _state;
  SEL _action;
  id _target;  // not retained
  id _representedObject;
  KSMenu* _submenu;
  KSMenu* _menu;  // not retained
  BOOL _enabled;

  // A nil title raises KSInvalidArgumentException; a nil key is "".
  KSMenuItem* initWithTitle_action_keyEquivalent(KSString* title, SEL action, KSString* key) {
    return ks::send<KSMenuItem*>(this, ks::sel<"initWithTitle:action:keyEquivalent:">(), title, action, key);
  }
  KSString* title() { return ks::send<KSString*>(this, ks::sel<"title">()); }
  void setTitle(KSString* t) { ks::send<void>(this, ks::sel<"setTitle:">(), t); }
  int tag() { return ks::send<int>(this, ks::sel<"tag">()); }
  void setTag(int tag) { ks::send<void>(this, ks::sel<"setTag:">(), tag); }
  int state() { return ks::send<int>(this, ks::sel<"state">()); }
  void setState(int s) { ks::send<void>(this, ks::sel<"setState:">(), s); }
  SEL action() { return ks::send<SEL>(this, ks::sel<"action">()); }
  void setAction(SEL a) { ks::send<void>(this, ks::sel<"setAction:">(), a); }
  id target() { return ks::send<id>(this, ks::sel<"target">()); }
  void setTarget(id t) { ks::send<void>(this, ks::sel<"setTarget:">(), t); }
  KSString* keyEquivalent() { return ks::send<KSString*>(this, ks::sel<"keyEquivalent">()); }
  void setKeyEquivalent(KSString* k) { ks::send<void>(this, ks::sel<"setKeyEquivalent:">(), k); }
  uint32_t keyEquivalentModifierMask() { return ks::send<uint32_t>(this, ks::sel<"keyEquivalentModifierMask">()); }
  void setKeyEquivalentModifierMask(uint32_t m) {
    ks::send<void>(this, ks::sel<"setKeyEquivalentModifierMask:">(), m);
  }
  id representedObject() { return ks::send<id>(this, ks::sel<"representedObject">()); }
  void setRepresentedObject(id o) { ks::send<void>(this, ks::sel<"setRepresentedObject:">(), o); }
  BOOL isEnabled() { return ks::send<BOOL>(this, ks::sel<"isEnabled">()); }
  void setEnabled(BOOL flag) { ks::send<void>(this, ks::sel<"setEnabled:">(), flag); }
  KSMenu* submenu() { return ks::send<KSMenu*>(this, ks::sel<"submenu">()); }
  BOOL hasSubmenu() { return ks::send<BOOL>(this, ks::sel<"hasSubmenu">()); }
  KSMenu* menu() { return ks::send<KSMenu*>(this, ks::sel<"menu">()); }
};
