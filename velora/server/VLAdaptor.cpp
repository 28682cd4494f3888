// The do-nothing adaptor, the development registration of an application's
// port in "Velora.conf" and the reading of configuration values from the
// registry. A line of "Velora.conf" belongs to an application only when it
// begins with the application's converted name followed by ":-1@", so an
// application whose name merely contains another's never takes its line.
#include "velora/server/VLAdaptor.h"

#include <cstring>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "platform/registry/Registry.h"

namespace velora {

std::string registrationText(const std::string& existing, const std::string& prefix, const std::string& entry) {
  std::string text = existing.empty() ? "\n" : existing;
  std::string result;
  bool matched = false, first = true;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool ours = line.compare(0, prefix.size(), prefix) == 0;
    if (!ours || !matched) {
      if (!first) result += '\n';
      result += ours ? entry : line;
      first = false;
      matched = matched || ours;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!matched) result += "\n" + entry;
  return result;
}

std::string registrationPath() {
  char temp[128];
  VLReadKeyFromConfiguration("TEMP", temp, sizeof temp);
  return temp[0] ? std::string(temp) + "/Velora.conf" : std::string();
}

}  // namespace velora

namespace {

using ks::sel;

id initWithNameArguments(VLAdaptor* self, SEL, KSString*, KSDictionary*) {
  return ks::sendSuper<id>(&VLAdaptor::_obrt_class, self, sel<"init">());
}
void nothing(VLAdaptor*, SEL) {}
BOOL yes(VLAdaptor*, SEL) { return YES; }
BOOL no(VLAdaptor*, SEL) { return NO; }
int zero(VLAdaptor*, SEL) { return 0; }

// An application reached directly ("VLDirectConnectEnabled") has no web
// server adaptor looking its port up in Velora.conf.
bool reachedDirectly() {
  Class cls = KSClassFromString(ks::str<"VLApplication">());
  return cls && ks::send<BOOL>(cls, sel<"isDirectConnectEnabled">());
}

void registerPort(VLAdaptor*, SEL, int port, KSString* name) {
  std::string path = velora::registrationPath();
  bool written = false;
  if (port > 0 && name && !path.empty()) {
    KSString* pathString = KSString::class_()->stringWithCString(path.c_str());
    KSString* existing = KSString::class_()->stringWithContentsOfFile(pathString);
    std::string converted(name->cString(), name->cStringLength());
    for (char& c : converted)
      if (c == '\\') c = '/';
    std::string prefix = converted + ":-1@";
    std::string entry = prefix + "localhost " + std::to_string(port);
    std::string old = existing ? std::string(existing->cString(), existing->cStringLength()) : std::string();
    std::string text = velora::registrationText(old, prefix, entry);
    written = KSString::class_()->stringWithCString_length(text.data(), static_cast<uint32_t>(text.size()))
                  ->writeToFile_atomically(pathString, YES);
  }
  if (written) return;
  // Without TEMP there is no file to own: say which setting is missing,
  // unless nothing will read the file.
  if (path.empty() && reachedDirectly()) return;
  if (path.empty())
    KSLog(ks::str<"Warning: the port of application %@ was not written to Velora.conf: the configuration value TEMP "
                  "(registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Velora\\Configuration), which names the "
                  "directory of Velora.conf, is not set; a web server adaptor that reads Velora.conf cannot find "
                  "the application.">(),
          name);
  else
    KSLog(ks::str<"Warning: an error occured while trying to write out port information for application: %@ - the %s "
                  "file may already be owned by another user.\nThis error does not affect your application and you "
                  "can safely ignore this message, if in deployment mode or while using direct connect.">(),
          name, path.c_str());
}

}  // namespace

extern "C" char* VLReadKeyFromConfiguration(const char* name, char* buffer, int size) {
  if (!buffer || size <= 0) return buffer;
  std::memset(buffer, 0, static_cast<size_t>(size));
  registry::Key key = nullptr;
  if (registry::openKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo\\Velora\\Configuration", &key) !=
      registry::success)
    return buffer;
  uint32_t type = 0, length = static_cast<uint32_t>(size - 1);
  // A value that does not fit leaves nothing copied, so the buffer stays empty.
  if (registry::queryValue(key, name, &type, buffer, &length) != registry::success)
    std::memset(buffer, 0, static_cast<size_t>(size));
  else
    buffer[length < static_cast<uint32_t>(size) ? length : size - 1] = 0;
  registry::closeKey(key);
  return buffer;
}

KS_CLASS_DEFINITION(VLAdaptor, KSObject);
KS_REGISTER_CLASS(VLAdaptor,
                  {
                      ks::method<initWithNameArguments>("initWithName:arguments:"),
                      ks::method<nothing>("registerForEvents"),
                      ks::method<nothing>("unregisterForEvents"),
                      ks::method<nothing>("runOnce"),
                      ks::method<yes>("doesBusyRunOnce"),
                      ks::method<no>("dispatchesRequestsConcurrently"),
                      ks::method<zero>("port"),
                      ks::method<registerPort>("registerPort:forApplicationNamed:"),
                  },
                  {}, {});
