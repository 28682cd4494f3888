// VLPopUpButton and VLBrowser write a SELECT list of the entries of "list",
// each pushed into "item" so that "displayString" and "value" can be
// computed for it, and read the chosen options back into "selection" (one
// entry) or "selections" (an array). Options carry their positions
// ("0", "1", ...) unless "value" is bound or the component asks for 3.5
// request handling; then they carry the text of each entry's value and a
// submission is matched by it. The pop-up button may show a first option
// for nothing chosen ("noSelectionString"); the browser shows "size" rows
// (5 when unbound or 1) and lets several be chosen with "multiple".
// Display strings are escaped unless "escapeHTML" is false.
//
//   Country: VLPopUpButton { list = countries; item = country;
//       displayString = country.name; selection = chosenCountry;
//       noSelectionString = "(none)"; }
//   <SELECT name="0.1">
//   <OPTION value="VLNoSelectionString">(none)</OPTION>
//   <OPTION selected value="0">France</OPTION>
//   <OPTION value="1">Italy</OPTION></SELECT>
#pragma once

#include "velora/pages/forms/VLInput.h"

struct VLPopUpButton : VLInput {
  KS_CLASS_FACE(VLPopUpButton)

  VLAssociation* _list;
  VLAssociation* _item;
  VLAssociation* _string;
  VLAssociation* _selection;
  VLAssociation* _selectedValue;
  VLAssociation* _noSelectionString;
  VLAssociation* _escapeHTML;

  void _fastTakeValuesFromRequest_inContext(VLRequest* request, VLContext* context) {
    ks::send<void>(this, ks::sel<"_fastTakeValuesFromRequest:inContext:">(), request, context);
  }
  void _slowTakeValuesFromRequest_inContext(VLRequest* request, VLContext* context) {
    ks::send<void>(this, ks::sel<"_slowTakeValuesFromRequest:inContext:">(), request, context);
  }
};

struct VLBrowser : VLInput {
  KS_CLASS_FACE(VLBrowser)

  VLAssociation* _list;
  VLAssociation* _item;
  VLAssociation* _displayString;
  VLAssociation* _selections;
  VLAssociation* _selectedValues;
  VLAssociation* _size;
  VLAssociation* _multiple;
  VLAssociation* _escapeHTML;

  void _fastTakeValuesFromRequest_inContext(VLRequest* request, VLContext* context) {
    ks::send<void>(this, ks::sel<"_fastTakeValuesFromRequest:inContext:">(), request, context);
  }
  void _slowTakeValuesFromRequest_inContext(VLRequest* request, VLContext* context) {
    ks::send<void>(this, ks::sel<"_slowTakeValuesFromRequest:inContext:">(), request, context);
  }
};

// The option value that stands for nothing chosen.
extern KSString* const VLNoSelectionString;  // "VLNoSelectionString"
