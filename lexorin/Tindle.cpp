// The Tindle flavour: its shared instance, registered when the class is
// first used, and the global scope every Tindle script runs in.
#include "lexorin/Tindle.h"

#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLParser.h"

namespace {

using ks::sel;
using ks::str;

Tindle* TheTindleFlavor = nullptr;
LXSTypedScope* TheGlobalScope = nullptr;
// Set by the application at start-up, read by the operator evaluation.
std::atomic<char> TheRequiresVLF35CompatibilityFlag{0};

LXSTypedScope* makeGlobalScope() {
  auto* scope = ks::as<LXSTypedScope>(LXSTypedScope::class_()->alloc()->init());
  LXSType* object = LXSType::class_()->objectType();
  scope->declareKey_type_initialValue(str<"nil">(), object, nullptr);
  scope->declareKey_type_initialValue(str<"YES">(), object, KSNumber::class_()->numberWithBool(YES));
  scope->declareKey_type_initialValue(str<"NO">(), object, nullptr);
  scope->declareKey_type_initialValue(str<"output">(), object, KSObject::class_()->alloc()->init()->autorelease());
  scope->declareKey_type_initialValue(str<"KSNotFound">(), object, KSNumber::class_()->numberWithInt(0x7FFFFFFF));
  return scope;
}

void initialize(Class self, SEL) {
  if (self != &Tindle::_obrt_class) return;
  LXSType::class_()->_initVLType();
  TheTindleFlavor = Tindle::class_()->alloc()->init();
  LXSScriptFlavor::class_()->addScriptFlavor(TheTindleFlavor);
  TheGlobalScope = makeGlobalScope();
}

Tindle* tindle(Class, SEL) { return TheTindleFlavor; }
LXSTypedScope* globalScope(Class, SEL) { return TheGlobalScope; }
BOOL requiresVLF35Compatibility(Class, SEL) {
  return TheRequiresVLF35CompatibilityFlag.load(std::memory_order_relaxed) ? YES : NO;
}
void setRequiresVLF35Compatibility(Class, SEL, char flag) {
  TheRequiresVLF35CompatibilityFlag.store(flag, std::memory_order_relaxed);
}

KSString* name(Tindle*, SEL) { return str<"Tindle">(); }
KSArray* fileExtensions(Tindle*, SEL) { return KSArray::class_()->arrayWithObject(str<"vls">()); }
LXSScope* theGlobalScope(Tindle*, SEL) { return TheGlobalScope; }
KSString* nameOfLoggingVariable(Tindle*, SEL) { return str<"output">(); }

id parser(Tindle*, SEL) {
  VLParser* parser = VLParser::class_()->alloc()->init()->autorelease();
  parser->setVariableTypes(TheGlobalScope->variableTypes());
  return parser;
}

KSString* templateForSyntacticUnit(Tindle*, SEL, KSString* unit) {
  if (unit && unit->isEqualToString(str<"Function1">())) return str<"- myMethod {\n    ...\n    return self;\n}\n">();
  return str<"[someObject doThis];\n...\n[someObject doThat];\n">();
}

// Every archived Tindle flavour reads back as the shared one.
id initWithCoder(Tindle* self, SEL, KSCoder*) {
  self->dealloc();
  return TheTindleFlavor->retain();
}

}  // namespace

KS_CLASS_DEFINITION(Tindle, LXSScriptFlavor);
KS_REGISTER_CLASS(Tindle,
                  {ks::method<name>("name"), ks::method<fileExtensions>("fileExtensions"),
                   ks::method<theGlobalScope>("theGlobalScope"),
                   ks::method<nameOfLoggingVariable>("nameOfLoggingVariable"), ks::method<parser>("parser"),
                   ks::method<templateForSyntacticUnit>("templateForSyntacticUnit:"),
                   ks::method<initWithCoder>("initWithCoder:")},
                  {ks::method<initialize>("initialize"), ks::method<tindle>("tindle"),
                   ks::method<globalScope>("globalScope"),
                   ks::method<requiresVLF35Compatibility>("requiresVLF35Compatibility"),
                   ks::method<setRequiresVLF35Compatibility>("setRequiresVLF35Compatibility:")});
