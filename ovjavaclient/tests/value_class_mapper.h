// A class mapper for tests and the fuzz target: the value classes and the
// global IDs under wire names of their own ("client.String" ...), and any
// classes a test adds. The system's own mapper comes with the class
// mapping of the desktop client; the coder asks only nameForClass: and
// classForName:.
#pragma once

#include <string>
#include <unordered_map>

#include "runtime/ks_runtime.h"

namespace ovtest {

struct ClassNames {
  std::unordered_map<Class, std::string> byClass;
  std::unordered_map<std::string, Class> byName;
  void add(Class cls, const std::string& name) {
    byClass[cls] = name;
    byName[name] = cls;
  }
};

// The value classes' names: KSString is "client.String", KSArray
// "client.Array", KSNumber "client.Number", OVKeyGlobalID
// "client.KeyGlobalID" and so on.
ClassNames valueClassNames();

// A new mapper (owned by the caller) answering from names, which must
// outlive it.
id newClassMapper(const ClassNames* names);

}  // namespace ovtest
