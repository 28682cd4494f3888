// OVPickTextAssociation: the association that filters a display group by
// the text typed into a control: the group (matchKey1's) displays only the
// objects whose value for one of the bound keys contains the text,
// without regard to case; an empty text shows every object. A control
// that takes a delegate is filtered as the user types; any other as its
// action. With objects displayed and none selected, the first is selected.
//
//   OVAssociation* a = ks::as<OVAssociation>(OVPickTextAssociation::class_()->alloc()->initWithObject(field));
//   a->bindAspect_displayGroup_key(str<"matchKey1">(), employees, str<"firstName">());
//   a->bindAspect_displayGroup_key(str<"matchKey3">(), employees, str<"lastName">());
//   a->establishConnection();
#pragma once

#include "ovinterface/OVAssociation.h"

struct OVPickTextAssociation : OVAssociation {
  KS_CLASS_FACE(OVPickTextAssociation)

  BOOL _applyImmediately;  // filter while the user types; set at init

  // Qualifies matchKey1's group by the control's text and redisplays it.
  void applyQualifier() { ks::send<void>(this, ks::sel<"applyQualifier">()); }
  void controlTextDidChange(id notification) {
    ks::send<void>(this, ks::sel<"controlTextDidChange:">(), notification);
  }
  void action(id sender) { ks::send<void>(this, ks::sel<"action:">(), sender); }
};
