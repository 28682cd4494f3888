// The module's entries: awakening a scripted object's scope, and running a
// method of the module by name with argument objects or with the native
// words of a compiled caller, each read with the width its parameter type
// names. Super sends of a module method start above the module's class.
#include <algorithm>
#include <cstring>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLDeclaration.h"
#include "lexorin/VLMethod.h"
#include "lexorin/VLModule.h"

namespace {

using ks::str;

id awaken(VLModule* self, SEL, id object, LXSScope* parent, LXSDebugger* debugger) {
  auto* scope = LXSObjectScope::class_()->alloc()->initWithParentScope_module(parent, self);
  KSAutorelease(scope);
  scope->declareKey_type_initialValue(str<"self">(), LXSType::class_()->objectType(), object);
  KSArray* requiring = self->_declsRequiringInit;  // last to first
  for (uint32_t i = requiring ? requiring->count() : 0; i-- > 0;)
    ks::as<VLStatement>(requiring->objectAtIndex(i))->executeInScope_debugger(scope, lx::raiser(debugger));
  return scope;
}

uint32_t parameterCount(VLStatement* method) {
  KSArray* parameters = ks::rootFace(method)->isKindOfClass(VLMethod::class_())
                            ? ks::as<VLMethod>(method)->parameters_
                            : ks::as<VLModernFunction>(method)->parameters;
  return parameters ? parameters->count() : 0;
}

// A caller may hand fewer arguments than the method has parameters; the
// rest are nil rather than whatever lies past its array.
id run(VLModule* self, VLStatement* method, id receiver, uint32_t count, id* arguments, LXSScope* scope,
       LXSDebugger* debugger) {
  return lx::activate(method, scope, lx::raiser(debugger), receiver, arguments, count,
                      self->className_ ? KSClassFromString(self->className_) : nullptr);
}

id evaluate(VLModule* self, SEL, KSString* name, id receiver, uint32_t count, id* arguments, LXSScope* scope,
            LXSDebugger* debugger) {
  auto* method = name ? ks::as<VLStatement>(self->nameToMethod->objectForKey(name)) : nullptr;
  if (!method) return nullptr;
  uint32_t n = parameterCount(method);
  return run(self, method, receiver, arguments ? std::min(count, n) : 0, arguments, scope, debugger);
}

template <class T>
T low(uintptr_t word) {
  T value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

id evaluateNative(VLModule* self, SEL, KSString* name, id receiver, uint32_t count, uintptr_t* words,
                  LXSScope* scope, LXSDebugger* debugger) {
  auto* method = name ? ks::as<VLStatement>(self->nameToMethod->objectForKey(name)) : nullptr;
  if (!method) return nullptr;
  KSArray* types = ks::rootFace(method)->isKindOfClass(VLMethod::class_()) ? ks::as<VLMethod>(method)->parameterTypes_
                                                                             : nullptr;
  uint32_t n = parameterCount(method);
  std::vector<id> arguments(n, nullptr);
  KSNumber::Meta<KSNumber>* numbers = KSNumber::class_();
  for (uint32_t i = 0; i < n && i < count; i++) {
    uintptr_t word = words[i];
    KSString* type = types && i < types->count() ? ks::as<KSString>(types->objectAtIndex(i)) : nullptr;
    const char* t = type ? type->cString() : "";
    auto is = [t](const char* typeName) { return t[0] == typeName[0] && std::strcmp(t, typeName) == 0; };
    if (is("BOOL") || is("int"))
      arguments[i] = numbers->numberWithInt(low<int32_t>(word));
    else if (is("char"))
      arguments[i] = numbers->numberWithChar(low<char>(word));
    else if (is("short"))
      arguments[i] = numbers->numberWithShort(low<short>(word));
    else if (is("long"))
      arguments[i] = numbers->numberWithLong(low<long>(word));
    else if (is("unsigned"))
      arguments[i] = numbers->numberWithUnsignedInt(low<uint32_t>(word));
    else if (is("float"))
      arguments[i] = numbers->numberWithFloat(low<float>(word));
    else if (is("double"))
      ks::raise(KSInvalidArgumentException, "invoking method %@: double types not supported in calls from native code",
                name);
    else
      arguments[i] = reinterpret_cast<id>(word);
  }
  return run(self, method, receiver, n, arguments.data(), scope, debugger);
}

}  // namespace

KS_REGISTER_CATEGORY(VLModule, LXSEval,
                     {ks::method<awaken>("scopeForAwakeningSelf:inParentScope:debugger:"),
                      ks::method<evaluate>("evaluateMethodNamed:forSelf:count:arguments:inScope:debugger:"),
                      ks::method<evaluateNative>("evaluateMethodNamed:forSelf:count:nativeArguments:inScope:debugger:")},
                     {});
