// The one place where a model file's path is made from a name read from a
// model file or given by a caller. Names that would leave the model
// directory never become paths.
#pragma once

#include "runtime/obrt_types.h"

struct KSString;

namespace ov {

// <modelPath>/<name>.<extension>. Raises KSInvalidArgumentException naming
// the file for a name that is empty, "." or "..", or holds "/" or NUL; a
// full stop inside a name (a dotted procedure name) stays valid.
KSString* modelFilePath(KSString* name, KSString* extension, KSString* modelPath);

// Whether what the model holds under an entity name is a stub (the
// property-list dictionary of an entity not built yet).
bool isEntityStub(id held);

}  // namespace ov
