// VLCheckBoxList and VLRadioButtonList write one check box or radio button
// per entry of "list", all under the list's field name, each followed by
// "prefix", the entry's display string and "suffix", and read the chosen
// entries back: any number into "selections" (check boxes) or one into
// "selection" (radio buttons). Each entry is pushed into "item" (and its
// position into "index") before its display string ("displayString", or
// "value" standing in) is read. Inputs carry their positions unless
// "value" is bound or the component asks for 3.5 request handling; then
// the text of each entry's value. Display strings are escaped unless
// "escapeHTML" is false; prefix and suffix are markup, written as they
// are, so never bind them to user data.
//
//   Toppings: VLCheckBoxList { list = toppings; item = topping;
//       displayString = topping.name; selections = chosenToppings;
//       suffix = "<BR>"; }
//   <INPUT NAME="0.2" TYPE=checkbox VALUE="0" CHECKED>Olives<BR>
#pragma once

#include "velora/pages/forms/VLInput.h"

struct VLCheckBoxList : VLInput {
  KS_CLASS_FACE(VLCheckBoxList)

  VLAssociation* _list;
  VLAssociation* _item;
  VLAssociation* _index;
  VLAssociation* _selections;
  VLAssociation* _prefix;
  VLAssociation* _suffix;
  VLAssociation* _displayString;  // displayString, or value when that is not declared
  VLAssociation* _escapeHTML;  // display strings are escaped when unbound

  void _fastTakeValuesFromRequest_inContext(VLRequest* request, VLContext* context) {
    ks::send<void>(this, ks::sel<"_fastTakeValuesFromRequest:inContext:">(), request, context);
  }
  void _slowTakeValuesFromRequest_inContext(VLRequest* request, VLContext* context) {
    ks::send<void>(this, ks::sel<"_slowTakeValuesFromRequest:inContext:">(), request, context);
  }
};

struct VLRadioButtonList : VLInput {
  KS_CLASS_FACE(VLRadioButtonList)

  VLAssociation* _list;
  VLAssociation* _item;
  VLAssociation* _index;
  VLAssociation* _selection;
  VLAssociation* _prefix;
  VLAssociation* _suffix;
  VLAssociation* _displayString;
  VLAssociation* _escapeHTML;  // display strings are escaped when unbound

  void _fastTakeValuesFromRequest_inContext(VLRequest* request, VLContext* context) {
    ks::send<void>(this, ks::sel<"_fastTakeValuesFromRequest:inContext:">(), request, context);
  }
  void _slowTakeValuesFromRequest_inContext(VLRequest* request, VLContext* context) {
    ks::send<void>(this, ks::sel<"_slowTakeValuesFromRequest:inContext:">(), request, context);
  }
};
