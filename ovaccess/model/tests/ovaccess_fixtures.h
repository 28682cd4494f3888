// Helpers shared by the access layer's tests: what a block raised (name,
// reason and user info), a C++ string from an object's text, and the
// directory of a test's source file.
#pragma once

#include <filesystem>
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

// The directory of file, a test's __FILE__. The compiler may have been
// handed the source's path relative to the build directory (a compiler
// cache sharing objects between trees does that), so it is taken from there.
std::filesystem::path sourceDirectoryOf(const char* file);
