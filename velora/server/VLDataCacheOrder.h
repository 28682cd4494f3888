// The order the resource manager's data cache lets records go in: every
// record by when it was last stored or served (the least recent goes
// first once the cache holds more than its bound), and the temporary
// ones also by when they were stored (one not fetched within the age
// limit goes). Keys are the records' keys as UTF-8. Not thread-safe: the
// manager calls it under its lock.
#pragma once

#include <cstddef>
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
  // The temporary keys it holds, at most size().
  size_t temporaryCount() const { return temporaries_.size(); }

 private:
  using Temporaries = std::list<std::pair<double, std::string>>;  // by time stored
  struct Entry {
    std::string key;
    Temporaries::iterator temporary;  // temporaries_.end() for a keyed record
  };
  std::list<Entry> recency_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> where_;
  // Each entry goes with its record, so a record removed or let go for the
  // bound takes its place in this order with it.
  Temporaries temporaries_;
};

}  // namespace velora
