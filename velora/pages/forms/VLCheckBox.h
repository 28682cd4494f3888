// VLCheckBox and VLRadioButton write one INPUT of type checkbox or radio
// and read back whether the browser sent it on. In the boolean mode
// ("checked", settable) the control mirrors a condition, its value being
// its element ID; in the selection mode ("value", with "selection") it
// stands for a value and, when on, stores it in "selection". Radio buttons
// form a group only when a "name" binding gives them one name.
//
//   Gift: VLCheckBox { checked = order.isGift; }
//   Size: VLRadioButton { name = "size"; value = size; selection = chosenSize; }
#pragma once

#include "velora/pages/forms/VLInput.h"

struct VLCheckBox : VLInput {
  KS_CLASS_FACE(VLCheckBox)

  VLAssociation* _checked;
  VLAssociation* _selection;
};

struct VLRadioButton : VLInput {
  KS_CLASS_FACE(VLRadioButton)

  VLAssociation* _checked;
  VLAssociation* _selection;
};
