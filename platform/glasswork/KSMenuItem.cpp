// The methods of KSMenuItem: its parts kept, titles and keys copied.
#include "platform/glasswork/KSMenuItem.h"

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSMenu.h"

namespace {

KSString* copied(KSString* s) { return ks::as<KSString>(s->copy()); }

id initWithTitle(KSMenuItem* self, SEL _cmd, KSString* title, SEL action, KSString* key) {
  if (!title) {
    KSRelease(self);
    ks::raise(KSInvalidArgumentException, "%s: nil title", sel_getName(_cmd));
  }
  self = ks::sendSuper<KSMenuItem*>(&KSMenuItem::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_title = copied(title);
  self->_keyEquivalent = copied(key ? key : ks::str<"">());
  self->_keyEquivalentModifierMask = 1u << 20;  // Command
  self->_action = action;
  self->_enabled = YES;
  return self;
}

id init(KSMenuItem* self, SEL) { return self->initWithTitle_action_keyEquivalent(ks::str<"">(), nullptr, nil); }

void dealloc(KSMenuItem* self, SEL _cmd) {
  KSRelease(self->_title);
  KSRelease(self->_keyEquivalent);
  KSRelease(self->_representedObject);
  if (self->_submenu) self->_submenu->_supermenu = nil;
  KSRelease(self->_submenu);
  ks::sendSuper<void>(&KSMenuItem::_obrt_class, self, _cmd);
}

id title(KSMenuItem* self, SEL) { return self->_title; }
void setTitle(KSMenuItem* self, SEL _cmd, KSString* t) {
  if (!t) ks::raise(KSInvalidArgumentException, "%s: nil title", sel_getName(_cmd));
  KSString* c = copied(t);
  KSRelease(self->_title);
  self->_title = c;
}
int tag(KSMenuItem* self, SEL) { return self->_tag; }
void setTag(KSMenuItem* self, SEL, int t) { self->_tag = t; }
int state(KSMenuItem* self, SEL) { return self->_state; }
void setState(KSMenuItem* self, SEL, int s) { self->_state = s == 0 ? 0 : s == -1 ? -1 : 1; }
SEL action(KSMenuItem* self, SEL) { return self->_action; }
void setAction(KSMenuItem* self, SEL, SEL a) { self->_action = a; }
id target(KSMenuItem* self, SEL) { return self->_target; }
void setTarget(KSMenuItem* self, SEL, id t) { self->_target = t; }
id keyEquivalent(KSMenuItem* self, SEL) { return self->_keyEquivalent; }
void setKeyEquivalent(KSMenuItem* self, SEL, KSString* k) {
  KSString* c = copied(k ? k : ks::str<"">());
  KSRelease(self->_keyEquivalent);
  self->_keyEquivalent = c;
}
uint32_t keyMask(KSMenuItem* self, SEL) { return self->_keyEquivalentModifierMask; }
void setKeyMask(KSMenuItem* self, SEL, uint32_t m) { self->_keyEquivalentModifierMask = m; }
id representedObject(KSMenuItem* self, SEL) { return self->_representedObject; }
void setRepresentedObject(KSMenuItem* self, SEL, id o) {
  KSRetain(o);
  KSRelease(self->_representedObject);
  self->_representedObject = o;
}
BOOL isEnabled(KSMenuItem* self, SEL) { return self->_enabled; }
void setEnabled(KSMenuItem* self, SEL, BOOL f) { self->_enabled = f ? YES : NO; }
id submenu(KSMenuItem* self, SEL) { return self->_submenu; }
BOOL hasSubmenu(KSMenuItem* self, SEL) { return self->_submenu ? YES : NO; }
id menu(KSMenuItem* self, SEL) { return self->_menu; }

}  // namespace

KS_CLASS_DEFINITION(KSMenuItem, KSObject);
KS_REGISTER_CLASS(KSMenuItem, {
                                  ks::method<initWithTitle>("initWithTitle:action:keyEquivalent:"),
                                  ks::method<init>("init"),
                                  ks::method<dealloc>("dealloc"),
                                  ks::method<title>("title"),
                                  ks::method<setTitle>("setTitle:"),
                                  ks::method<tag>("tag"),
                                  ks::method<setTag>("setTag:"),
                                  ks::method<state>("state"),
                                  ks::method<setState>("setState:"),
                                  ks::method<action>("action"),
                                  ks::method<setAction>("setAction:"),
                                  ks::method<target>("target"),
                                  ks::method<setTarget>("setTarget:"),
                                  ks::method<keyEquivalent>("keyEquivalent"),
                                  ks::method<setKeyEquivalent>("setKeyEquivalent:"),
                                  ks::method<keyMask>("keyEquivalentModifierMask"),
                                  ks::method<setKeyMask>("setKeyEquivalentModifierMask:"),
                                  ks::method<representedObject>("representedObject"),
                                  ks::method<setRepresentedObject>("setRepresentedObject:"),
                                  ks::method<isEnabled>("isEnabled"),
                                  ks::method<setEnabled>("setEnabled:"),
                                  ks::method<submenu>("submenu"),
                                  ks::method<hasSubmenu>("hasSubmenu"),
                                  ks::method<menu>("menu"),
                              });
