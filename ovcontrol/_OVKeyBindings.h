// What code that reads or writes the same key of many objects of one class
// may keep instead of asking key-value coding at every access: the binding
// the primitives would use, which serves until keyBindingFlushes moves (a
// flushed binding is never freed), and whether a class answers the
// primitives and key paths with this layer's own methods. The answers
// about methods compare with this layer's implementations, so a class, or
// KSObject itself, given another method is seen; they stand until the
// runtime's dispatch generation moves.
#pragma once

#include <atomic>
#include <cstdint>

#include "ovcontrol/_OVKVCPBinding.h"

namespace ov {

// Counted up after every flush of the key bindings.
extern std::atomic<uint32_t> keyBindingFlushes;

// Whether objects of cls answer valueForKey: (takeValue:forKey:) with
// KSObject's own, which goes through the binding of the pair.
bool readsKeysByBindings(Class cls);
bool writesKeysByBindings(Class cls);
// Whether objects of cls answer valueForKeyPath: with KSObject's own,
// which reads the first key with valueForKey: and hands the rest on.
bool readsPathsByKeys(Class cls);
// Whether objects of cls answer valueForKey: and valueForKeyPath: as
// dictionaries do: a key path without a dot then reads the entry
// objectForKey: answers for it, when there is one.
bool readsKeysAsDictionary(Class cls);

// The binding valueForKey: (takeValue:forKey:) of KSObject uses for key in
// object, built and recorded when the pair has none; nil when the key is
// unbound.
_OVKVCPBinding* readBindingFor(id object, KSString* key);
_OVKVCPBinding* writeBindingFor(id object, KSString* key);

// What valueForKey: (takeValue:forKey:) of KSObject does with the binding
// it found for key in object.
inline id valueByBinding(_OVKVCPBinding* binding, id object) {
  auto* get = static_cast<_OVKVCPGetBinding*>(binding);
  return reinterpret_cast<GetBindingFunction>(get->_funcP)(get, ks::sel<"getValueFromObject:">(), object);
}
void takeValueByBinding(_OVKVCPBinding* binding, id object, id value, KSString* key);
// Whether a write binding stores into an instance variable as the layer's
// own does: it tells the object (willChange) and stores. storeInVariable
// does that for a value that is not nil, with willChange the object's class
// answers willChange with (found while the dispatch generation is the one
// in force).
bool storesInVariable(_OVKVCPBinding* binding);
void storeInVariable(_OVKVCPBinding* binding, id object, id value, IMP willChange);

}  // namespace ov
