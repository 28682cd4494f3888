// Raising for the hashed collections and the texts their reasons name.
#include "keelson/collections/KSCollectionRaise.h"

#include <cstdarg>
#include <cstdio>

#include "keelson/objects/KSRaise.h"
#include "runtime/obrt_send.h"

namespace ks {

std::string describedText(KSString* text) {
  const char* characters = ks::send<const char*>(text, ks::sel<"UTF8String">());
  return characters ? characters : "(null)";
}

std::string wordText(const void* word) {
  char buffer[2 + 16 + 1];
  std::snprintf(buffer, sizeof buffer, "0x%lx", ks::pointerBits(word));
  return buffer;
}

}  // namespace ks

void _KSCollectionRaise(const char* exceptionName, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ks::raiseCFormat(exceptionName, format, args);
}
