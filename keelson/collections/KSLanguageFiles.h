// Reading language files: the dictionaries kept in the "Languages"
// directory of the base library's resources, each either a property-list
// file named after its language or its binary serialization with the
// extension "splist" beside it, which is preferred. A name is only ever a
// file name inside that directory.
#pragma once

#include <string>

struct KSArray;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSString;

namespace ks::language {

// The "Languages" directory of the base library's resources; empty when
// its path does not fit a path buffer.
std::string directory();
// Whether name may name a language file: not empty, no "/" and no "..".
bool isFileName(KSString* name);
// Whether the language has a readable file (either form).
bool hasFile(KSString* name);
// The language's settings merged over those of its ancestors named by
// "KSParentContext" (the child's entries win), autoreleased; nil when the
// name is refused or its file does not read as a dictionary. A parent that
// cannot be read, or that is already in the chain, ends the chain.
KSMutableDictionary* readWithAncestors(KSString* name);
// The entries of the directory, without "." and ".." and without names
// that end in "splist"; a new array (owned by the caller).
KSMutableArray* installedNames();

}  // namespace ks::language
