// KSLogv: the engine's text goes to the line writer without any object
// being made for it, so logging works while strings are half built.
#include "keelson/text/KSLogMessage.h"

#include "keelson/os/KSLog.h"
#include "keelson/text/KSFormatEngine.h"

extern "C" void KSLogv(KSString* format, KSArgList arguments) {
  ks::FormatBuffer text;
  ks::formatInto(text, format, nil, arguments);
  std::string line = text.utf8();
  _KSLogCStringFunction()(line.c_str(), static_cast<uint32_t>(line.size()), YES);
}
