// The data cache's order (see VLDataCacheOrder.h).
#include "velora/server/VLDataCacheOrder.h"

namespace velora {

void DataCacheOrder::stored(const std::string& key, bool temporary, double now) {
  forget(key);
  auto at = temporary ? temporaries_.emplace(temporaries_.end(), now, key) : temporaries_.end();
  recency_.push_front({key, at});
  where_[key] = recency_.begin();
}

void DataCacheOrder::served(const std::string& key) {
  auto found = where_.find(key);
  if (found != where_.end()) recency_.splice(recency_.begin(), recency_, found->second);
}

void DataCacheOrder::forget(const std::string& key) {
  auto found = where_.find(key);
  if (found == where_.end()) return;
  if (found->second->temporary != temporaries_.end()) temporaries_.erase(found->second->temporary);
  recency_.erase(found->second);
  where_.erase(found);
}

void DataCacheOrder::clear() {
  recency_.clear();
  where_.clear();
  temporaries_.clear();
}

std::vector<std::string> DataCacheOrder::beyond(size_t capacity) const {
  std::vector<std::string> keys;
  size_t extra = where_.size() > capacity ? where_.size() - capacity : 0;
  for (auto it = recency_.rbegin(); extra > 0; ++it, --extra) keys.push_back(it->key);
  return keys;
}

std::vector<std::string> DataCacheOrder::expired(double now, double maxAge) {
  std::vector<std::string> keys;
  while (!temporaries_.empty() && temporaries_.front().first < now - maxAge) {
    std::string key = temporaries_.front().second;
    forget(key);
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace velora
