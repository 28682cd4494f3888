// The methods of OVObserverProxy: a delayed observer that keeps a target
// (not retained), an action and a priority, and sends the action with
// itself as the argument once per event in which its objects changed.
#include "ovcontrol/OVDelayedObserver.h"

namespace {

using ks::sel;

OVObserverProxy* initWithTargetActionPriority(OVObserverProxy* self, SEL, id target, SEL action, int priority) {
  self = ks::as<OVObserverProxy>(ks::sendSuper<id>(&OVObserverProxy::_obrt_class, self, sel<"init">()));
  if (!self) return nil;
  self->_target = target;
  self->_action = action;
  self->_priority = priority;
  return self;
}

int priority(OVObserverProxy* self, SEL) { return self->_priority; }

void subjectChanged(OVObserverProxy* self, SEL) {
  ks::rootFace(self->_target)->performSelector_withObject(self->_action, self);
}

}  // namespace

KS_CLASS_DEFINITION(OVObserverProxy, OVDelayedObserver);
KS_REGISTER_CLASS(OVObserverProxy,
                  {
                      ks::method<initWithTargetActionPriority>("initWithTarget:action:priority:"),
                      ks::method<priority>("priority"),
                      ks::method<subjectChanged>("subjectChanged"),
                  },
                  {},
                  {ks::ivar<&OVObserverProxy::_target>("_target"), ks::ivar<&OVObserverProxy::_action>("_action"),
                   ks::ivar<&OVObserverProxy::_priority>("_priority")});
