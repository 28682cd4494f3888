// Method names and type strings of scripted methods.
#include "lexorin/LXSScriptedClassSupport.h"

#include <cctype>
#include <cstring>
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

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
  uint32_t count = 0;
  for (size_t end = std::strlen(name); end > 0;) {
    const void* hit = memrchr(name, ':', end);
    if (!hit) break;
    count++;
    end = static_cast<size_t>(static_cast<const char*>(hit) - name);
  }
  return count;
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
  if (!methodName || !variables || !methodName->hasPrefix(ks::str<"set">())) return NO;
  std::string name = methodName->UTF8String();
  if (name.size() < 4 || name.find(':') != name.size() - 1) return NO;
  std::string rest = name.size() > 5 ? name.substr(4, name.size() - 5) : std::string();
  unsigned char first = static_cast<unsigned char>(name[3]);
  for (int letter : {std::tolower(first), std::toupper(first)}) {
    std::string variable = static_cast<char>(letter) + rest;
    if (variables->objectForKey(KSString::class_()->stringWithUTF8String(variable.c_str()))) return YES;
  }
  return NO;
}

}  // extern "C"
