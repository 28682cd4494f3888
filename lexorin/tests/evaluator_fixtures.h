// Running plain scripts in tests: a module parsed from text, an object
// scope for it under the Tindle global scope, and calls of its methods
// with the default debugger. Results come back as text, or as the reason
// of what the call raised.
#pragma once

#include <initializer_list>
#include <string>

#include "lexorin_fixtures.h"

struct LXSScope;
struct VLModule;

struct ScriptObject {
  VLModule* module;  // autoreleased
  LXSScope* scope;   // autoreleased
  id self;

  // A plain script of the class className (nil: "Script", which names no
  // class) under superName (nil: "KSObject"); receiver nil makes an object.
  explicit ScriptObject(const std::string& text, id receiver = nullptr, const char* className = nullptr,
                        const char* superName = nullptr);
  id call(const char* method, std::initializer_list<id> arguments = {});
  // The text of the result, or "raised: " and the reason.
  std::string result(const char* method, std::initializer_list<id> arguments = {});
};

// The text of what "- run { body }" of a new plain script answers, or
// "raised: " and the reason.
std::string run(const std::string& body);
// The innermost reason of a nested one: the text after its last "\n".
std::string innermost(const std::string& reason);

// Three compiled classes, each answering greet and name ("base", "mid";
// Leaf inherits Mid's), for super sends.
struct LXSSuperBase : KSObject {
  KS_CLASS_FACE(LXSSuperBase)
};
struct LXSSuperMid : LXSSuperBase {
  KS_CLASS_FACE(LXSSuperMid)
};
struct LXSSuperLeaf : LXSSuperMid {
  KS_CLASS_FACE(LXSSuperLeaf)
};
