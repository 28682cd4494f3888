// VLHiddenField and VLPasswordField carry one text in a form field of
// type hidden or password: the "value" binding (settable) takes the
// submitted text back as every input does. A hidden field writes its value
// into the page; a password field never does, so a redisplayed form shows
// it empty.
//
//   Token: VLHiddenField { value = token; }
//   Secret: VLPasswordField { value = password; }
#pragma once

#include "velora/pages/forms/VLInput.h"

struct VLHiddenField : VLInput {
  KS_CLASS_FACE(VLHiddenField)
};

struct VLPasswordField : VLInput {
  KS_CLASS_FACE(VLPasswordField)
};
