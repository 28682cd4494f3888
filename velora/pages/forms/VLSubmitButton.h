// VLSubmitButton writes a submit button; in the submitted form the first
// enabled one fires (in a multiple-submit form, the one whose name came
// back) and answers its "action", or the page. A direct-action button
// ("actionClass", "directActionName") is named by its action path and
// followed by a hidden "VLSubmitAction" field with the same path, which the
// direct-action request handler reads to tell which button was pressed.
// VLResetButton writes a reset button and never acts.
//
//   Save: VLSubmitButton { action = save; value = "Save"; }
//   Buy: VLSubmitButton { actionClass = "Cart"; directActionName = "add"; }
#pragma once

#include "velora/pages/forms/VLInput.h"

struct VLSubmitButton : VLInput {
  KS_CLASS_FACE(VLSubmitButton)

  VLAssociation* _action;
  VLAssociation* _actionClass;
  VLAssociation* _directActionName;

  void _appendActionClassAndNameToResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"_appendActionClassAndNameToResponse:inContext:">(), response, context);
  }
};

struct VLResetButton : VLInput {
  KS_CLASS_FACE(VLResetButton)
};
