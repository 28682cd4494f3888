// The entries of the undo stacks: the abstract entry, the two group marks
// and the two kinds of action. A begin mark owns a copy of its group's
// name, a light action its argument, a full action its invocation with the
// invocation's arguments; none of them retains its target.
#include "keelson/objects/KSUndoObject.h"

#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

// ---- _KSUndoObject.

id init(_KSUndoObject* self, SEL) { return self->initWithTarget(nil); }

id initWithTarget(_KSUndoObject* self, SEL, id target) {
  self = ks::sendSuper<_KSUndoObject*>(&_KSUndoObject::_obrt_class, self, sel<"init">());
  if (self) self->_target = target;
  return self;
}

BOOL no(_KSUndoObject*, SEL) { return NO; }
BOOL yes(_KSUndoObject*, SEL) { return YES; }

void invoke(_KSUndoObject*, SEL) {
  ks::raise(KSInternalInconsistencyException, "- invoke is Subclass responsability");
}

id target(_KSUndoObject* self, SEL) { return self->_target; }

// The class name of an object, for the descriptions.
KSString* className(id object) { return KSStringFromClass(object ? object->isa : nullptr); }

// ---- _KSUndoBeginMark.

void setGroupIdentifier(_KSUndoBeginMark* self, SEL, KSString* name) {
  KSString* old = self->_groupIdentifier;
  self->_groupIdentifier = name->copyWithZone(self->zone());
  KSRelease(old);
}

KSString* groupIdentifier(_KSUndoBeginMark* self, SEL) { return self->_groupIdentifier; }

KSString* beginDescription(_KSUndoBeginMark*, SEL) { return ks::str<"beginUndoGrouping">(); }

void beginDealloc(_KSUndoBeginMark* self, SEL cmd) {
  KSRelease(self->_groupIdentifier);
  ks::sendSuper<void>(&_KSUndoBeginMark::_obrt_class, self, cmd);
}

// ---- _KSUndoEndMark.

KSString* endDescription(_KSUndoEndMark*, SEL) { return ks::str<"endUndoGrouping">(); }

// ---- _KSUndoLightInvocation.

id initWithTargetSelectorObject(_KSUndoLightInvocation* self, SEL, id target, SEL selector, id object) {
  self = ks::as<_KSUndoLightInvocation>(
      ks::sendSuper<id>(&_KSUndoLightInvocation::_obrt_class, self, sel<"initWithTarget:">(), target));
  if (!self) return nil;
  self->_selector = selector;
  self->_arg = KSRetain(object);
  return self;
}

void lightInvoke(_KSUndoLightInvocation* self, SEL) { ks::send<void>(self->_target, self->_selector, self->_arg); }

id argument(_KSUndoLightInvocation* self, SEL) { return self->_arg; }

KSString* lightDescription(_KSUndoLightInvocation* self, SEL) {
  return ks::format("target: %@ 0x%x -- selector:%@ -- arg:%@ 0x%x", className(self->_target),
                    static_cast<const void*>(self->_target), KSStringFromSelector(self->_selector),
                    self->_arg ? className(self->_arg) : ks::str<"none">(), static_cast<const void*>(self->_arg));
}

void lightDealloc(_KSUndoLightInvocation* self, SEL cmd) {
  KSRelease(self->_arg);
  ks::sendSuper<void>(&_KSUndoLightInvocation::_obrt_class, self, cmd);
}

// ---- _KSUndoInvocation.

id initWithTargetInvocation(_KSUndoInvocation* self, SEL, id target, KSInvocation* invocation) {
  self = ks::as<_KSUndoInvocation>(
      ks::sendSuper<id>(&_KSUndoInvocation::_obrt_class, self, sel<"initWithTarget:">(), target));
  if (!self) return nil;
  self->_invocation = KSRetain(invocation);
  invocation->retainArguments();
  return self;
}

void fullInvoke(_KSUndoInvocation* self, SEL) { self->_invocation->invokeWithTarget(self->_target); }

KSString* fullDescription(_KSUndoInvocation* self, SEL) {
  return ks::format("target: %@ 0x%x -- selector:%@", className(self->_target),
                    static_cast<const void*>(self->_target), KSStringFromSelector(self->_invocation->selector()));
}

void fullDealloc(_KSUndoInvocation* self, SEL cmd) {
  KSRelease(self->_invocation);
  ks::sendSuper<void>(&_KSUndoInvocation::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(_KSUndoObject, KSObject);
KS_REGISTER_CLASS(_KSUndoObject,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithTarget>("initWithTarget:"),
                      ks::method<no>("isBeginMark"),
                      ks::method<no>("isEndMark"),
                      ks::method<invoke>("invoke"),
                      ks::method<target>("target"),
                  },
                  {},
                  {ks::ivar<&_KSUndoObject::next>("next"), ks::ivar<&_KSUndoObject::previous>("previous"),
                   ks::ivar<&_KSUndoObject::_target>("_target")});

KS_CLASS_DEFINITION(_KSUndoBeginMark, _KSUndoObject);
KS_REGISTER_CLASS(_KSUndoBeginMark,
                  {
                      ks::method<yes>("isBeginMark"),
                      ks::method<setGroupIdentifier>("setGroupIdentifier:"),
                      ks::method<groupIdentifier>("groupIdentifier"),
                      ks::method<beginDescription>("description"),
                      ks::method<beginDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&_KSUndoBeginMark::_groupIdentifier>("_groupIdentifier")});

KS_CLASS_DEFINITION(_KSUndoEndMark, _KSUndoObject);
KS_REGISTER_CLASS(_KSUndoEndMark, {
                                      ks::method<yes>("isEndMark"),
                                      ks::method<endDescription>("description"),
                                  });

KS_CLASS_DEFINITION(_KSUndoLightInvocation, _KSUndoObject);
KS_REGISTER_CLASS(_KSUndoLightInvocation,
                  {
                      ks::method<initWithTargetSelectorObject>("initWithTarget:selector:object:"),
                      ks::method<lightInvoke>("invoke"),
                      ks::method<argument>("_argument"),
                      ks::method<lightDescription>("description"),
                      ks::method<lightDealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&_KSUndoLightInvocation::_selector>("_selector"),
                   ks::ivar<&_KSUndoLightInvocation::_arg>("_arg")});

KS_CLASS_DEFINITION(_KSUndoInvocation, _KSUndoObject);
KS_REGISTER_CLASS(_KSUndoInvocation,
                  {
                      ks::method<initWithTargetInvocation>("initWithTarget:invocation:"),
                      ks::method<fullInvoke>("invoke"),
                      ks::method<fullDescription>("description"),
                      ks::method<fullDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&_KSUndoInvocation::_invocation>("_invocation")});
