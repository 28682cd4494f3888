// VLFileUpload writes a file-selection input and, when its form comes back
// as "multipart/form-data" (declare enctype = "multipart/form-data" on the
// form), pushes the file's bytes into "data" and its name into "filePath";
// both bindings are required and settable. Like every control it takes
// values only while enabled and its form is the one submitted. Only a data
// object reaches "data" (a form sent without multipart carries text, which
// is left out), and "filePath" gets the file's base name: the browser may
// send a whole path of its machine, and a name that is empty, "." or ".."
// is nil, so the name can be joined to a directory as it is.
//
//   Upload: VLFileUpload { data = photo; filePath = photoName; }
//   <INPUT type=file name="0.4">
#pragma once

#include "velora/pages/forms/VLInput.h"

struct VLFileUpload : VLInput {
  KS_CLASS_FACE(VLFileUpload)

  VLAssociation* _data;
  VLAssociation* _filepath;
};

namespace vl {
// The part of a client's file path after its last "/" or "\", nil when
// that is empty, "." or "..".
KSString* uploadedFileName(KSString* clientPath);
}  // namespace vl
