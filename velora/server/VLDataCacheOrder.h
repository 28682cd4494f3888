// The order the resource manager's data cache lets records go in: every
// record by when it was last stored or served (the least recent goes
// first once the cache holds more than its bound), and the temporary
// ones also by when they were stored (one not fetched within the age
// limit goes). Keys are the records' keys as UTF-8. Not thread-safe: the
// manager calls it under its lock.
#pragma once

#include <cstddef>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velora {

class DataCacheOrder {
 public:
  // key was stored (anew or again) at now; a temporary one may expire.
  void stored(const std::string& key, bool temporary, double now);
  // key was served: it becomes the most recently used.
  void served(const std::string& key);
  void forget(const std::string& key);
  void clear();
  // The keys to let go so that at most capacity remain, least recent first.
  std::vector<std::string> beyond(size_t capacity) const;
  // The temporary keys stored before now - maxAge, oldest first; they
  // are forgotten here, the caller removes their records.
  std::vector<std::string> expired(double now, double maxAge);
  size_t size() const { return where_.size(); }

 private:
  struct Entry {
    std::string key;
    double stored;
    bool temporary;
  };
  std::list<Entry> recency_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> where_;
  std::deque<std::pair<double, std::string>> temporaries_;  // by time stored
};

}  // namespace velora
