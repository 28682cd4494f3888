// The exported functions of the web framework's Java binding library,
// libVeloraJava.so: its entry, which the bridge calls once Java has loaded
// the library, and the switch that turns the interpreter's Java flavour
// off.
//
//   KSRuntime.loadObrtLibrary("VeloraJava");   // Java: loads, then calls the entry
#pragma once

#include "runtime/obrt_types.h"

struct KSArray;

extern "C" {

// The entry: registers the 20 Java classes of brisen.amberlin.velora with
// their constructor tables and the 32 selector names, calls
// KillJavaScriptType and binds the natives. A class the runtime lacks (the
// extension library's VLRedirect and VLLongResponsePage) is the bridge's
// complaint and the entry goes on. Its autorelease pool is released on
// every path; an exception a row raises still ends the entry and reaches
// the bridge's loader. A call made while the entry runs (the static
// initializers its binding of the natives starts) answers at once; a
// later call registers the classes and names again, which the bridge
// reports as duplicates, and adds nothing.
void VeloraJavaInitialization(void);
// Makes the interpreter's Java flavour (the runtime class LXSJava, when
// there is one) claim no file extension, so that a script file is never
// taken for a Java declarations file: Java code reaches the web framework
// only as Java classes. Nothing when the class or its fileExtensions is
// missing; a second call changes nothing further.
void KillJavaScriptType(void);
// What LXSJava's fileExtensions answers once KillJavaScriptType ran: a new,
// empty, autoreleased array, whatever the receiver.
KSArray* _LXSJavaFileExtensionsImp(id self, SEL selector);
}
