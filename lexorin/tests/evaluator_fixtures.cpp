#include "evaluator_fixtures.h"

#include <vector>

#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSSource.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLModule.h"

ScriptObject::ScriptObject(const std::string& text, id receiver, const char* className, const char* superName) {
  Tindle* tindle = Tindle::class_()->tindle();
  LXSSource* source = LXSStringSource::class_()
                          ->alloc()
                          ->initWithString_syntacticUnit_scriptFlavor(S(text.c_str()), S("Module"), tindle)
                          ->autorelease();
  module = ks::as<VLModule>(tindle->parseModuleForSource_inScope_useClassName_superClassName(
      source, Tindle::class_()->globalScope(), S(className ? className : "Script"), S(superName ? superName : "KSObject")));
  self = receiver ? receiver : KSObject::class_()->alloc()->init()->autorelease();
  scope = ks::as<LXSScope>(module->scopeForAwakeningSelf_inParentScope_debugger(
      self, Tindle::class_()->globalScope(), LXSDebugger::class_()->defaultDebugger()));
}

id ScriptObject::call(const char* method, std::initializer_list<id> arguments) {
  std::vector<id> values(arguments);
  return module->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(
      S(method), self, static_cast<uint32_t>(values.size()), values.data(), scope,
      LXSDebugger::class_()->defaultDebugger());
}

std::string ScriptObject::result(const char* method, std::initializer_list<id> arguments) {
  std::string answer;
  Raised raised = raisedBy([&] { answer = describe(call(method, arguments)); });
  return raised.name.empty() ? answer : "raised: " + raised.reason;
}

std::string run(const std::string& body) {
  std::string answer;
  Raised raised = raisedBy([&] { answer = ScriptObject("- run\n{\n" + body + "\n}\n").result("run"); });
  return raised.name.empty() ? answer : "raised: " + raised.reason;
}

std::string innermost(const std::string& reason) {
  size_t last = reason.rfind('\n');
  return last == std::string::npos ? reason : reason.substr(last + 1);
}

namespace {

KSString* baseGreet(id, SEL) { return ks::str<"base">(); }
KSString* midGreet(id, SEL) { return ks::str<"mid">(); }
KSString* baseName(id, SEL) { return ks::str<"base name">(); }
KSString* midName(id, SEL) { return ks::str<"mid name">(); }

}  // namespace

KS_CLASS_DEFINITION(LXSSuperBase, KSObject);
KS_REGISTER_CLASS(LXSSuperBase, {ks::method<baseGreet>("greet"), ks::method<baseName>("name")}, {});
KS_CLASS_DEFINITION(LXSSuperMid, LXSSuperBase);
KS_REGISTER_CLASS(LXSSuperMid, {ks::method<midGreet>("greet"), ks::method<midName>("name")}, {});
KS_CLASS_DEFINITION(LXSSuperLeaf, LXSSuperMid);
KS_REGISTER_CLASS(LXSSuperLeaf, {}, {});
