// VLTextField, a one-line text field: the "value" binding (settable) is
// shown and takes the submitted text back, through the formatter that
// "formatter", "dateformat" or "numberformat" gives (one at most; every
// formatter call under KSFormatter's one lock). A text the formatter
// rejects goes to the component's validationFailedWithException:value:
// keyPath: and leaves the value as it was; without a formatter an empty
// text is nil. "useDecimalNumber" turns the parsed value into a decimal
// number.
//
//   Price: VLTextField { value = item.price; numberformat = "0.00"; size = 8; }
#pragma once

#include "velora/pages/forms/VLInput.h"

struct KSFormatter;

struct VLTextField : VLInput {
  KS_CLASS_FACE(VLTextField)

  VLAssociation* _dateFormat;
  VLAssociation* _numberFormat;
  VLAssociation* _useDecimalNumber;
  VLAssociation* _formatter;

  KSFormatter* formatterForComponent(id component) {
    return ks::send<KSFormatter*>(this, ks::sel<"formatterForComponent:">(), component);
  }
};

namespace vl {

// The family's check that "value" is bound and settable.
void requireSettableValue(VLAssociation* value);

}  // namespace vl
