// The control interface of the stand-ins: what a test sets and reads, and
// what no adaptor ever calls. One per process, shared by every session and
// thread, like the client libraries' own process-wide state.
//   - fault injection: the n-th call of an entry answers a given code;
//   - counters: calls per entry, statements parsed and prepared, fetch calls
//     and the rows each delivered, commits and rollbacks that reach SQLite;
//   - the statement log: original and rewritten text (passwords masked),
//     the isolation level and the transaction state at the time.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sqlstandin {

struct Counters {
  uint64_t statementsParsed = 0;
  uint64_t statementsPrepared = 0;
  uint64_t commits = 0;
  uint64_t rollbacks = 0;
  std::vector<uint32_t> rowsPerFetch;  // one entry per fetch call
};

struct LogEntry {
  std::string original;
  std::string rewritten;
  std::string isolation;
  std::string transaction;  // "none", "open" (not yet in SQLite) or "writing"
};

class Control {
 public:
  static Control& instance();

  // Forgets faults, counters and the log.
  void reset();

  // The `call`-th call (from 1) of `entry` from now on answers `code`.
  void injectFault(std::string entry, uint64_t call, int code);
  // Counts a call of `entry`; answers the injected code when this call has one.
  std::optional<int> enter(std::string_view entry);
  uint64_t calls(std::string_view entry) const;

  void countFetch(uint32_t rows);
  void countParsed();
  void countPrepared();
  void countCommit();
  void countRollback();
  Counters counters() const;

  void log(LogEntry entry);
  std::vector<LogEntry> statementLog() const;

 private:
  void add(uint64_t Counters::*counter);

  struct Fault {
    uint64_t call;
    int code;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, uint64_t> calls_;
  std::unordered_map<std::string, std::vector<Fault>> faults_;
  Counters counters_;
  std::vector<LogEntry> log_;
};

}  // namespace sqlstandin
