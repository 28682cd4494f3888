// OVActionAssociation: the association that turns a button (any control or
// action cell) into a command on the selected objects of a display group.
// Its action sends each selected object of the action aspect's group the
// message the action aspect's key names, with the argument aspect's
// group's selected object as argument when that aspect is bound. A method
// is sent only as it takes its arguments: none, or one object (and that
// one only with the argument aspect bound); any other, or an object that
// does not answer the message, is skipped with a log line. The control is
// enabled while the action group has a selection, the argument group (when
// bound) a selected object, and the enabled aspect no value or 1.
//
//   OVAssociation* a = OVActionAssociation::class_()->alloc()->initWithObject(button);
//   a->bindAspect_displayGroup_key(str<"action">(), staff, str<"raiseSalary">());
//   a->establishConnection();  // the button's target and action
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVActionAssociation : OVAssociation {
  KS_CLASS_FACE(OVActionAssociation)

  OVDisplayGroup* actionDisplayGroup() { return ks::send<OVDisplayGroup*>(this, ks::sel<"actionDisplayGroup">()); }
  BOOL enabled() { return ks::send<BOOL>(this, ks::sel<"enabled">()); }
  void action(id sender) { ks::send<void>(this, ks::sel<"action:">(), sender); }
};
