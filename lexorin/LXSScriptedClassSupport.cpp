// Method names and type strings of scripted methods.
#include "lexorin/LXSScriptedClassSupport.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSScriptedObject.h"

namespace {

const char* typeFor(char result, uint32_t count) {
  std::string types = result + std::to_string(4 * count + 8) + "@8:12";
  for (uint32_t k = 1; k <= count; k++) types += "@" + std::to_string(4 * k + 12);
  return _KSUniqueCString(types.c_str());
}

}  // namespace

extern "C" {

uint32_t LXSMethodArgumentCount(KSString* methodName) {
  if (!methodName) return 0;
  const char* name = methodName->UTF8String();
  return static_cast<uint32_t>(std::count(name, name + std::strlen(name), ':'));
}

const char* LXSTypeForObjectMethod(uint32_t count) { return typeFor('@', count); }
const char* LXSTypeForVoidMethod(uint32_t count) { return typeFor('v', count); }

KSString* LXSSetMethodForKey(KSString* key) {
  if (!key || key->length() == 0) return nullptr;
  const char* text = key->UTF8String();
  std::string name = "set";
  name += static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  name += text + 1;
  name += ":";
  return KSString::class_()->stringWithUTF8String(name.c_str());
}

BOOL LXSIsMethodSetter(KSString* methodName, KSDictionary* variables) {
  KSString* key = variables ? accessorKeyForActionWithName(methodName) : nullptr;
  if (!key) return NO;
  if (variables->objectForKey(key)) return YES;
  std::string capitalised = key->UTF8String();
  capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
  return variables->objectForKey(KSString::class_()->stringWithUTF8String(capitalised.c_str())) ? YES : NO;
}

}  // extern "C"
