// Helpers of the type tests: strings, property lists and attributes from
// text, rows of a type listing, and what a block raised.
#pragma once

#include <gtest/gtest.h>

#include <functional>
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
// The description of an object ("nil" for none).
std::string text(id object);
// Whether value equals the property list written as textForm.
testing::AssertionResult equalsPlist(id value, const char* textForm);
// The reason of the exception that block raised, "" when it raised none.
std::string reasonRaisedBy(const std::function<void()>& block);

}  // namespace odbctypes
