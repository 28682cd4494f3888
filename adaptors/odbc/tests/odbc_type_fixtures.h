// Helpers of the type tests: strings, property lists and attributes from
// text, and rows of a type listing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSString;
struct OVAttribute;

namespace odbctypes {

KSString* s(const char* text);
// A property list from its text form.
id plist(const char* textForm);
// A row of a type listing from a dictionary's text form; a value "<null>"
// becomes the null object, as a fetched null column would.
KSDictionary* row(const char* textForm);
// A new autoreleased attribute, without an entity, from its property list.
OVAttribute* attribute(const char* textForm);
// Whether value equals the property list written as textForm.
testing::AssertionResult equalsPlist(id value, const char* textForm);

}  // namespace odbctypes
