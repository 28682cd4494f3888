// What the bundles and the scripted-class tables share when they turn
// script files into classes: making the class of a file, and keeping what
// was made from a file until, with caching off, the file changes.
#pragma once

#include <functional>

#include "runtime/obrt_types.h"

struct KSString;

namespace velora {

// The class the script at path makes, named className (nil: as the script
// names it) below superclassName: the flavour is the path's, the text the
// file's. Raises what the scripting library raises.
Class classFromScriptAtPath(KSString* path, KSString* className, KSString* superclassName);

// kept while it serves (caching on, or the file at path unchanged since
// reader last read it), else what make answers; a non-nil answer of make
// with caching off counts as reader's read of the file.
id keptUnlessScriptChanged(id kept, KSString* path, bool caching, id reader, const std::function<id()>& make);

}  // namespace velora
