// OVComboBoxAssociation: the association that lists the titles of a
// group's displayed objects in a combo box (as its data source, every
// object's title as it is) and writes the chosen or typed text back as a
// title, or as the object of that title put into a relationship of another
// group's selected object (both sides kept in step). Typed text naming no
// object of the list is refused with the group's validation alert, and
// editing goes on. It is the combo box's target and delegate; its class
// version is 1.
//
//   OVAssociation* a = ks::as<OVAssociation>(OVComboBoxAssociation::class_()->alloc()->initWithObject(combo));
//   a->bindAspect_displayGroup_key(str<"titles">(), departments, str<"name">());
//   a->bindAspect_displayGroup_key(str<"selectedObject">(), employees, str<"department">());
//   a->establishConnection();
#pragma once

#include <cstdint>

#include "ovinterface/OVAssociation.h"

struct KSComboBox;

struct OVComboBoxAssociation : OVAssociation {
  KS_CLASS_FACE(OVComboBoxAssociation)

  // Yes when value was taken (or is the current one); no when it names no
  // object of the list or the group refused it.
  BOOL updateForNewValue(id value) { return ks::send<BOOL>(this, ks::sel<"updateForNewValue:">(), value); }
  void controlActed(id sender) { ks::send<void>(this, ks::sel<"controlActed:">(), sender); }
  // The combo box's value taken; a refusal shown by the selectedObject
  // group when that aspect is bound.
  BOOL saveEdits() { return ks::send<BOOL>(this, ks::sel<"saveEdits">()); }
  BOOL textShouldEndEditing(id text) { return ks::send<BOOL>(this, ks::sel<"textShouldEndEditing:">(), text); }
  BOOL control_isValidObject(id control, id object) {
    return ks::send<BOOL>(this, ks::sel<"control:isValidObject:">(), control, object);
  }
  void comboBoxSelectionDidChange(id notification) {
    ks::send<void>(this, ks::sel<"comboBoxSelectionDidChange:">(), notification);
  }
  // The data source's answers; past the displayed objects, nil.
  int numberOfItemsInComboBox(KSComboBox* combo) {
    return ks::send<int>(this, ks::sel<"numberOfItemsInComboBox:">(), combo);
  }
  id comboBox_objectValueForItemAtIndex(KSComboBox* combo, int index) {
    return ks::send<id>(this, ks::sel<"comboBox:objectValueForItemAtIndex:">(), combo, index);
  }
  // KSNotFound when no displayed object has the title.
  uint32_t comboBox_indexOfItemWithStringValue(KSComboBox* combo, KSString* text) {
    return ks::send<uint32_t>(this, ks::sel<"comboBox:indexOfItemWithStringValue:">(), combo, text);
  }
};
