// Helpers of the qualifier tests: qualifiers built from an operator's text,
// combinations from lists, and records as dictionaries (key-value coding
// reads their entries; an absent entry reads nil).
#pragma once

#include <initializer_list>
#include <utility>

#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyComparisonQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNotQualifier.h"

struct KSDictionary;

// All autoreleased.
OVKeyValueQualifier* kv(const char* key, const char* op, id value);
OVKeyComparisonQualifier* kc(const char* left, const char* op, const char* right);
OVAndQualifier* andOf(std::initializer_list<OVQualifier*> qualifiers);
OVOrQualifier* orOf(std::initializer_list<OVQualifier*> qualifiers);
OVNotQualifier* notOf(OVQualifier* qualifier);
KSDictionary* record(std::initializer_list<std::pair<const char*, id>> entries);
id num(int value);
id dbl(double value);
id dec(const char* text);
id var(const char* name);
