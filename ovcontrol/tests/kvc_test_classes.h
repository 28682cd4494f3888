// Classes for the key-value coding tests: KVCProbe, whose instance
// variables a run-time subclass may expose, and which counts the willChange
// announcements it hears; and makeClass, which registers such a subclass
// with exactly the methods and variables a case lists.
#pragma once

#include <string>
#include <vector>

#include "keelson/objects/KSObject.h"

struct KVCProbe : KSObject {
  KS_CLASS_FACE(KVCProbe)
  // Both released when the probe goes.
  id name;   // exposed as the variable "name" only by subclasses that list it
  id _name;  // likewise "_name"
  int willChanges;
};

// A new class below base, registered under name, with these instance
// methods, class methods and instance variables (records of base's face);
// it lives for the rest of the process.
Class makeClass(Class base, const std::string& name, const std::vector<obrt_method>& methods,
                const std::vector<obrt_method>& classMethods = {}, const std::vector<obrt_ivar>& ivars = {});

// Adds one method to cls at run time.
void addMethod(Class cls, obrt_method method);
