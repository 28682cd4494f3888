// The shared bundle class loader (the base library's _KSJavaCL) as the
// bridge sees it: the machine's class path is fixed at its start, so a
// class of a bundle set up later is found through that loader, which
// asks the system class loader first.
#pragma once

#include <jni.h>

namespace trestle {

// The class of that name (dotted or slashed) through the shared bundle
// class loader, as a new local reference; null, nothing pending, when
// there is no such loader or it finds no such class.
jclass classFromBundleLoader(JNIEnv* ee, const char* name);

}  // namespace trestle
