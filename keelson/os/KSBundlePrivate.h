// What the files of KSBundle share: the bits of _flags, the private keys of
// the information dictionary, the process-wide tables and the one-bundle-
// per-path look-up. _flags changes only under _KSGlobalRetainLock (once it
// exists) and is read and written with atomic accesses, so kind and state
// bits set under the bundle lock never race with a retain.
#pragma once

#include <string>

#include "keelson/os/KSBundle.h"

struct KSMutableArray;
struct KSMutableDictionary;

namespace ks::bundle {

// Bits of _flags.
constexpr uint32_t inlineCountMask = 0x7F;  // extra references 0 to 127
constexpr uint32_t extraCountBit = 1u << 7;  // more in the shared extra-count table
constexpr uint32_t kindShift = 16;
constexpr uint32_t kindMask = 0xFu << kindShift;
constexpr uint32_t hasResourcesDirectory = 1u << 20;
constexpr uint32_t infoRead = 1u << 21;
constexpr uint32_t loadAttempted = 1u << 25;
constexpr uint32_t codeLoaded = 1u << 26;
constexpr uint32_t javaProvided = 1u << 28;
constexpr uint32_t javaAttempted = 1u << 29;
constexpr uint32_t javaLoaded = 1u << 30;

// Kinds.
constexpr uint32_t mainBundleKind = 1;
constexpr uint32_t plainBundleKind = 2;
constexpr uint32_t staticFrameworkKind = 3;
constexpr uint32_t loadedFrameworkKind = 4;

uint32_t flags(KSBundle* bundle);
// Sets and clears bits (never the count's) under the retain lock.
void changeFlags(KSBundle* bundle, uint32_t set, uint32_t clear);
inline bool hasFlag(KSBundle* bundle, uint32_t bit) { return (flags(bundle) & bit) != 0; }
inline uint32_t kind(KSBundle* bundle) { return (flags(bundle) & kindMask) >> kindShift; }
inline void setKind(KSBundle* bundle, uint32_t kind) { changeFlags(bundle, kind << kindShift, kindMask); }

// The information dictionary, read on first use (never nil).
KSMutableDictionary* info(KSBundle* bundle);

// The file-system form of path that fits a PATH_MAX buffer; false otherwise.
bool shortFileSystemForm(KSString* path, std::string* out);
// path made absolute with links resolved, or nil.
KSString* resolvedPath(KSString* path);
// YES for an existing directory that can be read.
bool isReadableDirectory(KSString* path);

// The library file of the class first registered under cls's name (so
// that a class posing as it does not mislead); null when none is known.
const char* libraryPathForClass(Class cls);
// The bundle directory of a library file: its framework directory, else
// the directory the file is in.
KSString* bundleDirectoryForLibrary(const char* library);
// The Java steps of loading (KSBundle+Loading.cpp): YES when the bundle's
// Java classes are loaded, or it has none to load; else NO and *message
// (or nil). Under the bundle lock.
bool loadJavaCode(KSBundle* bundle, KSString** message);

}  // namespace ks::bundle

extern "C" {

// Private keys of the information dictionary.
extern KSString* const KSBundleInitialPath;
extern KSString* const KSBundleResolvedPath;
extern KSString* const KSBundleResourcePath;
extern KSString* const KSBundleLanguagesList;
extern KSString* const KSBundleExecutablePath;
extern KSString* const KSBundleStringTableTable;
extern KSString* const KSBundleDefaultsDictionary;
extern KSString* const KSBundleResources;

// Process-wide state, changed under _KSBundleDataLock: resolved path to
// bundle (retained), and the bundles (kind 2) and frameworks (kind 4) made
// with initWithPath:. Nil until the first bundle is made.
extern KSMutableDictionary* _KSResolvedPathToBundleDict;
extern KSMutableArray* _KSLoadedBundles;
extern KSMutableArray* _KSLoadedFrameworks;
// Runtime name of a Java class to the bundle that loaded it; nil until the
// first Java class loads.
extern KSMutableDictionary* _KSJavaBundlesMap;

// The one bundle for path, retained: found in the path table as given or
// by its resolved path, else made from allocated (or a new instance of cls
// in zone), entered in the table when enter is YES and in the loaded lists
// when registered is YES. Nil (allocated freed) when path is not a
// readable directory. Takes the bundle lock.
KSBundle* _KSLookupOrCreateBundle(KSString* path, BOOL enter, BOOL registered, KSBundle* allocated, Class cls,
                                  KSZone* zone);

// The framework directory of a library file: L/../../Frameworks/F.framework,
// else L/../../PrivateFrameworks/F.framework (F the file name without "lib"
// and ".so"), when it is a readable directory; else nil.
KSString* _KSFrameworkPathFromLibraryPath(KSString* libraryPath);

// Builds the list of the frameworks linked into the program (or loaded)
// again, from every class the runtime knows; answers it. allFrameworks
// builds it once.
KSArray* _KSInitializeStaticFrameworks(void);

// Reads "KSShowNonLocalizedStrings" and "KSShowNonLocalizableStrings"
// again (they are otherwise read once per process).
void _KSBundleRereadLocalizationSwitches(void);
}
