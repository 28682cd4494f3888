#include "platform/sqlstandin/Control.h"

namespace sqlstandin {

Control& Control::instance() {
  static Control control;
  return control;
}

void Control::reset() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  faults_.clear();
  counters_ = Counters();
  log_.clear();
}

void Control::injectFault(std::string entry, uint64_t call, int code) {
  std::lock_guard lock(mutex_);
  uint64_t made = calls_[entry];
  faults_[std::move(entry)].push_back({made + call, code});
}

std::optional<int> Control::enter(std::string_view entry) {
  std::lock_guard lock(mutex_);
  std::string key(entry);
  uint64_t call = ++calls_[key];
  auto found = faults_.find(key);
  if (found == faults_.end()) return std::nullopt;
  for (const Fault& fault : found->second) {
    if (fault.call == call) return fault.code;
  }
  return std::nullopt;
}

uint64_t Control::calls(std::string_view entry) const {
  std::lock_guard lock(mutex_);
  auto found = calls_.find(std::string(entry));
  return found == calls_.end() ? 0 : found->second;
}

void Control::countFetch(uint32_t rows) {
  std::lock_guard lock(mutex_);
  counters_.rowsPerFetch.push_back(rows);
}

void Control::add(uint64_t Counters::*counter) {
  std::lock_guard lock(mutex_);
  ++(counters_.*counter);
}

void Control::countParsed() { add(&Counters::statementsParsed); }

void Control::countPrepared() { add(&Counters::statementsPrepared); }

void Control::countCommit() { add(&Counters::commits); }

void Control::countRollback() { add(&Counters::rollbacks); }

Counters Control::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

void Control::log(LogEntry entry) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

std::vector<LogEntry> Control::statementLog() const {
  std::lock_guard lock(mutex_);
  return log_;
}

}  // namespace sqlstandin
