// rootsetup's registry reads and writes over the registry store, and its
// expansion of environment variables. Every handle opened here is closed
// before the call returns, failed or not.
#include "programs/rootsetup/RootConfiguration.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

namespace {

constexpr const char* machineEnvironmentParent = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* machineEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* userEnvironment = "Environment";
constexpr const char* productKey = "SOFTWARE\\Tarvo";

// The longest text an expansion may make, whatever the buffer.
constexpr size_t expandedTextLimit = 259;
// Variables whose values name each other (A=%B%, B=%A%) would expand for
// ever; no real text needs this many replacements.
constexpr int expansionLimit = 1024;

class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key) registry::closeKey(key);
  }
  registry::Key key = nullptr;
};

uint32_t readValue(registry::Key hive, const char* path, const char* valueName, char* buffer, uint32_t size) {
  OpenKey opened;
  uint32_t status = registry::openKey(hive, path, &opened.key);
  if (status != registry::success) {
    if (size > 0) buffer[0] = '\0';
    return status;
  }
  std::string data(size, '\0');
  uint32_t type = 0;
  uint32_t dataSize = size;
  status = registry::queryValue(opened.key, valueName, &type, data.data(), &dataSize);
  if (status != registry::success) return status;
  // The text ends at its terminating zero, or at the end of data stored
  // without one; a text that fills the whole buffer has been cut.
  size_t length = std::strlen(data.c_str());
  if (length > dataSize) length = dataSize;
  if (length + 1 > size) return registry::moreData;
  std::memcpy(buffer, data.data(), length);
  buffer[length] = '\0';
  return registry::success;
}

uint32_t writeValue(registry::Key key, const char* valueName, uint32_t type, const char* text) {
  return registry::setValue(key, valueName, type, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

}  // namespace

uint32_t VLReadKeyFromLocalMachineEnvironmentConfiguration(const char* valueName, char* buffer, uint32_t size) {
  return readValue(registry::HKEY_LOCAL_MACHINE, machineEnvironment, valueName, buffer, size);
}

uint32_t VLReadKeyFromCurrentUserEnvironmentConfiguration(const char* valueName, char* buffer, uint32_t size) {
  return readValue(registry::HKEY_CURRENT_USER, userEnvironment, valueName, buffer, size);
}

uint32_t VLWriteKeyToLocalMachineVeloraConfiguration(const char* valueName, const char* text) {
  OpenKey product, velora, configuration;
  // The product's key is made by the installation, never here.
  if (uint32_t status = registry::openKey(registry::HKEY_LOCAL_MACHINE, productKey, &product.key)) return status;
  if (uint32_t status = registry::createKey(product.key, "Velora", "", &velora.key)) return status;
  if (uint32_t status = registry::createKey(velora.key, "Configuration", "", &configuration.key)) return status;
  return writeValue(configuration.key, valueName, registry::REG_EXPAND_SZ, text);
}

uint32_t VLWriteKeyToLocalMachineEnvironmentConfiguration(const char* valueName, const char* text) {
  OpenKey parent, environment;
  if (uint32_t status = registry::openKey(registry::HKEY_LOCAL_MACHINE, machineEnvironmentParent, &parent.key))
    return status;
  if (uint32_t status = registry::createKey(parent.key, "Environment", "", &environment.key)) return status;
  return writeValue(environment.key, valueName, registry::REG_SZ, text);
}

void VLFindAndExpandEnvVar(char* buffer, uint32_t size) {
  if (size == 0) return;
  std::string text(buffer, strnlen(buffer, size));
  for (int expansions = 0; expansions < expansionLimit; expansions++) {
    // The first pair whose variable is set, from the start.
    size_t open = 0;
    const char* value = nullptr;
    size_t close = std::string::npos;
    while ((open = text.find('%', open)) != std::string::npos) {
      close = text.find('%', open + 1);
      if (close == std::string::npos) break;
      value = std::getenv(text.substr(open + 1, close - open - 1).c_str());
      if (value) break;
      open = close + 1;  // unset: kept as written
    }
    if (!value) break;
    size_t length = open + std::strlen(value) + (text.size() - close - 1);
    if (length > expandedTextLimit) break;  // too long: the pair stays and expansion ends
    text.replace(open, close - open + 1, value);
  }
  if (text.size() > size - 1) text.resize(size - 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

void VLAddSlashAtEndIfTopLevel(char* buffer, uint32_t size) {
  size_t length = strnlen(buffer, size);
  if (length == 0) {
    if (size >= 2) std::strcpy(buffer, "/");
  } else if (buffer[length - 1] == ':' && length + 2 <= size) {
    buffer[length] = '/';
    buffer[length + 1] = '\0';
  }
}
