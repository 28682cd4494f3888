// The Java set-up of bundles: the information keys that declare a bundle's
// Java classes, the class path built from every bundle and the user
// defaults, the process's machine and the class loader the bundles share,
// native-library directories, system properties and beans. The base
// library does not link the bridge: the machine class (KSJavaVirtualMachine)
// and the Java classes are looked up by name, so a process without the
// bridge answers as one without the machine framework (nil, logged where
// the text says so). Nothing here raises.
//
//   KSBundle* plugin = KSBundle::class_()->bundleWithPath(path);  // KSJavaPath = (classes, lib/x.jar)
//   id machine = nullptr;
//   KSArray* classes = KSJavaClassesForBundle(plugin, YES, &machine);
//
// Functions that take a bundle accept nil; an info of nil is the bundle's
// information dictionary. The globals and the shared loader change under
// the bundle lock (set-up runs from bundle loading, which holds it).
#pragma once

#include "runtime/obrt_types.h"

struct KSArray;
struct KSBundle;
struct KSDictionary;
struct KSString;

extern "C" {

// Information keys (and user defaults of the same name, merged by
// KSJavaDefinitiveSetupDictionary); each value is its own name.
extern KSString* const KSJavaPath;               // array: class-path entries, relative to the root
extern KSString* const KSJavaRoot;               // string: the root; default "Resources/Java"
extern KSString* const KSJavaUserPath;           // array: class-path entries used as given
extern KSString* const KSJavaLibraryPath;        // array: native-library directories below "Resources"
extern KSString* const KSJavaClasses;            // array: class names loaded once the machine is set up
extern KSString* const KSJavaOwnVirtualMachine;  // string: asks for a machine of its own

extern KSString* const KSJavaPathSeparator;  // ";"
extern KSString* const KSJavaBundleClassLoaderClassName;    // "brisen.misc.BundleClassLoader"
extern KSString* const KSJavaStandardClassLoaderClassName;  // "brisen.misc.StandardClassLoader"
extern KSString* const KSJavaPathResourceLocatorClassName;  // "brisen.util.PathResourceLocator"

// Posted by the set-up in this order, without object (the first two) or
// with the machine (nil when it did not start).
extern KSString* const KSJavaWillSetupVirtualMachineNotification;
extern KSString* const KSJavaWillCreateVirtualMachineNotification;
extern KSString* const KSJavaDidCreateVirtualMachineNotification;
extern KSString* const KSJavaDidSetupVirtualMachineNotification;

// The machine set up first and the shared bundle class loader (a Java
// object standing as a runtime object); nil until made, then kept.
extern id _KSJavaVM;
extern id _KSJavaCL;

// Decisions over an information dictionary.
BOOL KSJavaNeedsVirtualMachine(KSDictionary* info);  // "KSJavaNeeded" (else "KSJavaAware") is "YES", any case
BOOL KSJavaProvidesClasses(KSDictionary* info);      // KSJavaPath is an array
BOOL KSJavaNeedsToLoadClasses(KSDictionary* info);   // needs a machine, or one runs and info provides classes

// info with the user defaults of the six keys applied: arrays are the
// default's entries then info's, strings the default's; a key info lacks
// gets the default only with addMissing. info itself when no default
// applies, else a new autoreleased mutable copy.
KSDictionary* KSJavaDefinitiveSetupDictionary(KSDictionary* info, BOOL addMissing);

// A new autoreleased path resource locator over the paths joined with ";",
// or nil (logged).
id KSJavaResourceLocatorForPath(KSArray* paths);
// A bundle class loader over the paths. shared: the one loader of the
// process, its locator path grown by the entries it lacks (put in front);
// else a new autoreleased loader. Nil (logged) when it cannot be made.
id KSJavaClassLoaderForPath(KSArray* paths, BOOL shared);

// The machine set up for bundle (info as in KSJavaDefinitiveSetupDictionary),
// or the running one; nil without the machine framework or when it does
// not start.
id KSJavaBundleSetup(KSBundle* bundle, KSDictionary* info);
id KSJavaSetup(KSDictionary* info);
// The machine set up for the main bundle as if it asked for one.
id KSJavaSetupVirtualMachine(void);
// Takes the bundle's native-library directories off the library search list.
void KSJavaBundleCleanup(KSBundle* bundle, KSDictionary* info);

// The classes (runtime classes standing for Java classes) of a bundle's
// entries through the shared (or a private) loader; *machine, when given,
// gets the machine. Nil when there is no machine or no loader.
KSArray* KSJavaClassesForBundle(KSBundle* bundle, BOOL shared, id* machine);
// The same over class-path entries used as given; with names, only the
// classes of those names that load, in order.
KSArray* KSJavaClassesFromPath(KSArray* paths, KSArray* names, BOOL shared, id* machine);
// The loader's classes when it answers getClasses, else nil.
KSArray* KSJavaClassesFromClassLoader(id loader);
// The classes of a new locator over paths, through loader; nil when the
// loader does not answer getClassesFromResourceLocator:.
KSArray* KSJavaClassesFromClassLoaderFromPath(id loader, KSArray* paths);
KSArray* KSJavaSpecifiedClassesForBundle(KSBundle* bundle, KSDictionary* info, KSArray* names, BOOL shared,
                                         id* machine);

// Java system properties, a machine made sure of first; the getters answer
// nil (or the default) without one.
void KSJavaSetSystemProperty(KSString* key, KSString* value);
KSString* KSJavaGetSystemPropertyOrUseDefault(KSString* key, KSString* defaultValue);
KSString* KSJavaGetSystemProperty(KSString* key);
// The bean of that name instantiated through the shared loader, made to
// cover paths first; nil when it cannot be.
id KSJavaObjectNamedInPath(KSString* beanName, KSArray* paths);

// When bundle needs a machine: for KSJavaPath its absolute class-path
// entries, for another key the raw value; else nil.
id _KSJavaBundleClassPath(KSBundle* bundle, KSString* key);

// Internal steps, offered for the tests and the bundle code.
// The entries of info's key made absolute against root (nil: info's
// KSJavaRoot, else "Resources/Java"); a new array, never nil.
KSArray* _KSJavaAbsolutePath(KSBundle* bundle, KSDictionary* info, KSString* key, KSString* root);
// With system, the absolute KSJavaPath entries; else KSJavaUserPath (or
// nil). info nil: the bundle's definitive dictionary.
KSArray* _KSJavaPathCompsForBundle(KSBundle* bundle, KSDictionary* info, BOOL system);
// KSJavaBundleSetup under the fast set-up, whatever the switch says.
id _KSFastJavaBundleSetup(KSBundle* bundle, KSDictionary* info);
// A Java vector's elements as a new autoreleased array; nil for nil.
KSArray* _KSJavaClassesFromVector(id vector);
// object when it is of cls, else nil.
id _KeyOfClass(id object, Class cls);
}
