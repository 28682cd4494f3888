// The two substitution tables, each behind one mutex. Keys and values are
// unique C strings, so an answer stays valid after the lock is released.
#include "keelson/objects/KSArchiverClassNames.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "keelson/objects/KSUniqueCString.h"

namespace ks::archivenames {
namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<std::string, const char*> names;

  const char* get(const char* key) {
    if (!key) return nullptr;
    std::lock_guard<std::mutex> hold(lock);
    auto found = names.find(key);
    return found == names.end() ? nullptr : found->second;
  }
  void set(const char* key, const char* value) {
    if (!key) return;
    std::lock_guard<std::mutex> hold(lock);
    if (value)
      names[key] = _KSUniqueCString(value);
    else
      names.erase(key);
  }
};

Table& encoding() {
  static Table* table = new Table;  // lives for the process
  return *table;
}

Table& decoding() {
  static Table* table = [] {
    auto* t = new Table;  // lives for the process
    t->names["KSMoneyFormatter"] = _KSUniqueCString("KSNumberFormatter");
    t->names["KSWindowsDefaultTimeZone"] = _KSUniqueCString("KSWindowsDefaultTimeZoneDecoder");
    t->names["KSTimeZoneDetail"] = _KSUniqueCString("KSTimeZoneDetailDecoder");
    return t;
  }();
  return *table;
}

}  // namespace

const char* encodedName(const char* trueName) { return encoding().get(trueName); }
void setEncodedName(const char* trueName, const char* archivedName) { encoding().set(trueName, archivedName); }
const char* decodedName(const char* archivedName) { return decoding().get(archivedName); }
void setDecodedName(const char* archivedName, const char* className) { decoding().set(archivedName, className); }

}  // namespace ks::archivenames
