// What tests set and read of the Informix stand-in, and no adaptor calls:
// the client variables each connect saw, the codes' texts, and a fresh
// start. The engine's own control interface (faults by entry name,
// counters, the statement log) serves this library too; its entries are
// the calls' names ("_iqnprep", "_iqcftch", ...).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace informixclient {

// The environment variables a connect reads, in the adaptor's order.
const std::vector<std::string>& clientVariables();

struct ConnectRecord {
  std::string connection;
  std::string server;
  std::string database;
  // Each client variable's value at the connect; none when unset.
  std::map<std::string, std::optional<std::string>> variables;
};

class ClientControl {
 public:
  // Every connect's record, oldest first, failed ones too.
  static std::vector<ConnectRecord> connects();
  // Replaces a code's text; refused unless it holds at most one "%s" and
  // no other directive.
  static bool setMessageText(int code, const std::string& text);
  // Drops every connection, handle and record and restores the texts.
  static void reset();
};

}  // namespace informixclient
