// What VLBundle's files share: the lookup of one file and the bundle's
// nil-able lock. A lookup answers the bundle's own key and path buffers,
// valid until its next lookup, so callers copy what they keep; all
// lookups run under the bundle's lock.
#pragma once

#include "runtime/ks_runtime.h"

struct KSArray;
struct KSMutableDictionary;
struct KSMutableString;
struct KSString;
struct VLBundle;

namespace velora {

struct BundleLookup {
  KSString* language;     // nil for the language-neutral place
  KSMutableString* key;   // the bundle's _keyBuffer; nil when nothing was found
  KSMutableString* path;  // the bundle's _pathBuffer; nil when nothing was found
  id value;               // what cache holds under the key, unless a marker
};

// The first place of name.type under languages then the neutral place;
// cache (nil: none) remembers each place tested.
BundleLookup bundleLocate(VLBundle* bundle, KSString* name, KSString* type, KSArray* languages,
                          KSMutableDictionary* cache);

// YES while the application's caching switch is on.
bool bundleCachingEnabled();

// The reader the file read stamps record for bundles: the VLBundle class.
id bundleReader();

}  // namespace velora
