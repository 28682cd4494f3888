// Helpers shared by the access layer's tests: what a block raised (name,
// reason and user info), and a C++ string from an object's text.
#pragma once

#include <functional>
#include <string>

#include "keelson/objects/KSObject.h"

struct KSString;

struct Raised {
  std::string name;    // empty when the block raised nothing
  std::string reason;
  id userInfo = nil;   // retained by the autorelease pool in force
};
Raised raisedBy(const std::function<void()>& block);

std::string text(KSString* string);
// The description of any object, or "nil".
std::string describe(id object);
