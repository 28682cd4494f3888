// What the association tests share: a class looked up by name as an
// association class, names of classes and strings joined by commas, the
// reason of a raise, a class with two aspects and nothing else of its own,
// and a display group that records the end-editing question it is asked.
#pragma once

#include <functional>
#include <string>

#include "ovinterface/OVAssociation.h"
#include "ovinterface/OVDisplayGroup.h"

struct KSArray;
struct OVDataSource;

// A display group whose association:failedToValidateValue:... records
// "value key name description" and answers NO.
struct AssocAskingGroup : OVDisplayGroup {
  KS_CLASS_FACE(AssocAskingGroup)
  void* _recorder;  // the ovitest::ValidationRecorder, not owned
};

namespace ovitest {

ks::MetaOf<OVAssociation>* associationOf(const char* name);
// The classes' names in the array's order, or sorted.
std::string classNames(KSArray* classes);
std::string sortedClassNames(KSArray* classes);
// Strings joined by commas.
std::string joined(KSArray* strings);
// The reason of what body raised, "" when nothing; "(raised)" for none.
std::string raised(const std::function<void()>& body);
// A subclass of OVAssociation with the aspects first and second only.
Class twoAspectClass();

struct ValidationRecorder {
  // A new group over source, fetched, autoreleased, reporting here.
  OVDisplayGroup* group(OVDataSource* source);
  std::string asked;
  id asker = nil;
};

}  // namespace ovitest
