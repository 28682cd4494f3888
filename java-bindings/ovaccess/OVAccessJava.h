// The exported functions of the access layer's Java binding library,
// libOVAccessJava.so: its entry, which the bridge calls once Java has
// loaded the library, and the entry's last step.
//
//   KSRuntime.loadObrtLibrary("OVAccessJava");   // Java: loads, then calls the entry
#pragma once

extern "C" {

// The entry: registers the 25 Java classes of brisen.amberlin.ovaccess
// with their constructor tables and the 79 selector names, then runs
// _InitializeOVAccessJava and binds the natives. Its autorelease pool is
// released on every path; an exception a row raises still ends the entry
// and reaches the bridge's loader. A call made while the entry runs (the
// static initializers its binding of the natives starts) answers at once;
// a later call registers the classes and names again, which the bridge
// reports as duplicates, and adds nothing.
void OVAccessJavaInitialization(void);
// The names of the model group delegate's subEntityForEntity and of
// fetchRowWithZone:, and, once, the observer that gives entity classes
// without a Java class of their own the Java class OVAutoMorphedObject.
void _InitializeOVAccessJava(void);
}
