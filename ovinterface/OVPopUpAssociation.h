// OVPopUpAssociation: the association that fills a pop-up button with the
// titles of a group's displayed objects (nil, empty and repeated titles
// left out) and shows and writes back the user's choice as a title, a
// tag, or the chosen object itself put into a relationship of another
// group's selected object (both sides kept in step). A value that is not
// among the titles is shown through a temporary last item, taken away at
// the next change notice. It is the pop-up's target; its class version is
// 1, whose archives add the tag shown for other values.
//
//   OVPopUpAssociation* a = ks::as<OVPopUpAssociation>(OVPopUpAssociation::class_()->alloc()->initWithObject(popUp));
//   a->bindAspect_displayGroup_key(str<"titles">(), departments, str<"name">());
//   a->bindAspect_displayGroup_key(str<"selectedObject">(), employees, str<"department">());
//   a->establishConnection();
#pragma once

#include <cstdint>

#include "ovinterface/OVAssociation.h"

struct KSArray;
struct KSPopUpButton;

struct OVPopUpAssociation : OVAssociation {
  KS_CLASS_FACE(OVPopUpAssociation)

  BOOL _addedTempItem;        // the pop-up's last item shows a value outside the titles
  int32_t _tagValueForOther;  // the tag shown when the selected tag matches no item; -1 at first

  void setTagValueForOther(int32_t tag) { ks::send<void>(this, ks::sel<"setTagValueForOther:">(), tag); }
  int32_t tagValueForOther() { return ks::send<int32_t>(this, ks::sel<"tagValueForOther">()); }
  // The titles group's displayed objects (nil when titles is unbound).
  KSArray* titleArray() { return ks::send<KSArray*>(this, ks::sel<"titleArray">()); }
  KSArray* valueArray() { return ks::send<KSArray*>(this, ks::sel<"valueArray">()); }
  // The title of the item nearest the end whose tag is tag, else "".
  KSString* _titleForTag_ofPopup(int32_t tag, KSPopUpButton* popUp) {
    return ks::send<KSString*>(this, ks::sel<"_titleForTag:ofPopup:">(), tag, popUp);
  }
  // The pop-up's action. A chosen title that no displayed object has,
  // with selectedObject bound, raises KSInternalInconsistencyException.
  void controlActed(id sender) { ks::send<void>(this, ks::sel<"controlActed:">(), sender); }
};
