// The small formatter. Objects print through their description's C string;
// nil prints "(null)", as the format engine will.
#include "keelson/objects/KSLogFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "keelson/objects/KSObject.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSSimpleCString.h"

namespace ks {

std::string formatArgs(const char* format, const LogArg* args, size_t count) {
  std::string out;
  if (!format) return out;
  size_t next = 0;
  char buffer[64];
  for (const char* p = format; *p; p++) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    const char* start = p++;
    while (*p && strchr("-+ #0123456789.", *p)) p++;  // flags, width and precision
    while (*p && strchr("hlqzjL", *p)) p++;           // length: the argument knows its width
    if (!*p) break;
    char conversion = *p;
    if (conversion == '%') {
      out += '%';
      continue;
    }
    if (next >= count) continue;
    const LogArg& a = args[next++];
    std::string spec(start, p);
    spec.erase(std::remove_if(spec.begin() + 1, spec.end(), [](char c) { return strchr("hlqzjL", c) != nullptr; }),
               spec.end());
    switch (conversion) {
      case '@': {
        if (a.kind != LogArg::Object || !a.o) {
          out += "(null)";
          break;
        }
        KSString* text = reinterpret_cast<KSObject*>(a.o)->description();
        const char* c = text ? reinterpret_cast<KSString*>(text)->cString() : nullptr;
        out += c ? c : "(null)";
        break;
      }
      case 's':
        if (a.kind == LogArg::CString)
          out += a.s ? a.s : "(null)";
        break;
      case 'c':
        out += static_cast<char>(a.kind == LogArg::Signed ? a.i : static_cast<long long>(a.u));
        break;
      case 'p':
        snprintf(buffer, sizeof buffer, "%p", a.kind == LogArg::Pointer ? a.p : static_cast<const void*>(a.o));
        out += buffer;
        break;
      case 'd':
      case 'i':
        snprintf(buffer, sizeof buffer, (spec + "lld").c_str(),
                 a.kind == LogArg::Signed ? a.i : static_cast<long long>(a.u));
        out += buffer;
        break;
      case 'u':
      case 'x':
      case 'X': {
        // A negative int printed unsigned keeps its own width, as C would.
        unsigned long long v = a.kind == LogArg::Signed ? static_cast<unsigned long long>(a.i) : a.u;
        if (a.kind == LogArg::Signed && a.i < 0 && a.i >= INT32_MIN) v = static_cast<uint32_t>(a.i);
        if (a.kind == LogArg::Pointer || a.kind == LogArg::Object) v = reinterpret_cast<uintptr_t>(a.p);
        snprintf(buffer, sizeof buffer, (spec + "ll" + conversion).c_str(), v);
        out += buffer;
        break;
      }
      case 'f':
      case 'g':
      case 'e':
        snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), a.kind == LogArg::Double ? a.d : 0.0);
        out += buffer;
        break;
      default:
        break;
    }
  }
  return out;
}

KSString* stringFromText(const std::string& text) {
  return KSAutorelease(reinterpret_cast<KSString*>(newCString(text.data(), static_cast<uint32_t>(text.size()), nullptr)));
}

void logText(const std::string& text) {
  _KSLogCStringFunction()(text.c_str(), static_cast<uint32_t>(text.size()), YES);
}

}  // namespace ks
