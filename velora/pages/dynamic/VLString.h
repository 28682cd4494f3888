// VLString writes one value of the current component as text: formatted
// when a formatter applies (its "formatter", "dateformat" or
// "numberformat" binding, else a default by the value's class), else its
// description; HTML-escaped unless its "escapeHTML" binding is false.
// It writes no tag and renders no content.
//
//   <velorid name=Price/>   Price: VLString { value = item.price; numberformat = "0.00"; }
#pragma once

#include "velora/pages/dynamic/VLHTMLDynamicElement.h"

struct KSFormatter;

struct VLString : VLHTMLDynamicElement {
  KS_CLASS_FACE(VLString)

  VLAssociation* _value;
  VLAssociation* _dateFormat;    // nil when not bound
  VLAssociation* _numberFormat;  // nil when not bound
  VLAssociation* _escapeHTML;    // nil: escape
  VLAssociation* _formatter;     // nil when not bound

  // The formatter for value in component, or nil.
  KSFormatter* formatterForComponent_value(id component, id value) {
    return ks::send<KSFormatter*>(this, ks::sel<"formatterForComponent:value:">(), component, value);
  }
};
