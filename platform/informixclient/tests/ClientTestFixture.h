// A fresh root of servers per test (the engine's fixture), the library's
// state dropped before and after, and helpers that run statements through
// the library's calls as the adaptor's interface layer does.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/informixclient/ClientControl.h"
#include "platform/informixclient/InformixClient.h"
#include "platform/sqlstandin/tests/StandinTestRoot.h"

class ClientTest : public StandinTestRoot {
 protected:
  void SetUp() override {
    StandinTestRoot::SetUp();
    informixclient::ClientControl::reset();
    unsetenv("INFORMIXSERVER");
  }
  void TearDown() override {
    informixclient::ClientControl::reset();
    StandinTestRoot::TearDown();
  }

  // A server with these settings besides trusted logons, and the user joe.
  static void makeServer(const std::string& name, std::map<std::string, std::string> settings = {}) {
    settings["trusted_logon"] = "yes";
    sqlstandin::SqlError error;
    ASSERT_TRUE(sqlstandin::Server::create(name, settings, &error)) << error.message;
    ASSERT_TRUE(sqlstandin::Server::open(name, &error)->addUser("joe", "secret", &error)) << error.message;
  }

  static ifx_sqlca& sqlca() { return *fnsqlca(); }

  // The status's text with its parameter filled in.
  static std::string message() {
    char text[256];
    if (rgetmsg(sqlca().sqlcode, text, sizeof text) != 0) return "status " + std::to_string(sqlca().sqlcode);
    std::string filled = text;
    size_t at = filled.find("%s");
    if (at != std::string::npos) filled.replace(at, 2, sqlca().sqlerrm);
    return std::to_string(sqlca().sqlcode) + ": " + filled;
  }

  static void exec(const std::string& sql) { ASSERT_EQ(_iqeximm(sql.c_str()), 0) << sql << " -> " << message(); }

  // Makes database `name` on `server` through the library: "create
  // database" on a connection to the server alone, then connects to it
  // under `connection`.
  static void makeDatabase(const std::string& server, const std::string& name, const std::string& logging,
                           const std::string& connection = "000000") {
    std::string admin = "admin_" + connection;
    ASSERT_EQ(_iqconnect(admin.c_str(), ("@" + server).c_str(), nullptr, nullptr, 1), 0) << message();
    exec("create database " + name + " " + logging);
    ASSERT_EQ(_iqdisconnect(), 0) << message();
    ASSERT_EQ(_iqconnect(connection.c_str(), (name + "@" + server).c_str(), nullptr, nullptr, 1), 0) << message();
  }

  // An entry of client type `type` over a buffer and an indicator of its own.
  struct Entry {
    int16_t type;
    int16_t length;
    std::vector<char> buffer;
    int16_t indicator = 0;
    Entry(int16_t type, int16_t length, size_t size) : type(type), length(length), buffer(size) {}
  };

  // An entry of a fresh locator, whose buffer the library is to allocate.
  static Entry locatorEntry() {
    Entry entry(IFX_C_LOCATOR, 64, sizeof(ifx_locator));
    ifx_locator fresh{};
    fresh.kind = 1;
    fresh.bufferSize = -1;
    std::memcpy(entry.buffer.data(), &fresh, sizeof fresh);
    return entry;
  }

  // A descriptor over entries, which must stay where they are while it is used.
  struct Descriptor {
    std::vector<ifx_sqlvar> vars;
    sqlda area{};
    explicit Descriptor(std::vector<Entry>& entries) {
      for (Entry& entry : entries)
        vars.push_back({entry.type, entry.length, entry.buffer.data(), &entry.indicator, nullptr});
      area.sqld = static_cast<int16_t>(vars.size());
      area.sqlvar = vars.data();
    }
  };

  // Prepares `sql` under "s", declares "c" and opens it; answers the
  // describe's descriptor (freed by the caller) or null.
  static sqlda* openQuery(const std::string& sql, sqlda* input = nullptr) {
    sqlda* described = nullptr;
    EXPECT_EQ(_iqnprep(_iqlocate_cursor("s"), sql.c_str()), 0) << sql << " -> " << message();
    EXPECT_GE(_iqdescribe(_iqlocate_cursor("s"), &described), 0) << message();
    EXPECT_EQ(_iqcddcl(_iqlocate_cursor("c"), _iqlocate_cursor("s")), 0) << message();
    EXPECT_EQ(_iqdcopen(_iqlocate_cursor("c"), input), 0) << message();
    return described;
  }

  static void closeQuery() {
    EXPECT_EQ(_iqclose(_iqlocate_cursor("c")), 0) << message();
    EXPECT_EQ(_iqfree(_iqlocate_cursor("c")), 0) << message();
    EXPECT_EQ(_iqfree(_iqlocate_cursor("s")), 0) << message();
  }

  // The rows of a query, each column fetched as a string ("NULL" for a
  // null), joined by "|".
  static std::vector<std::string> query(const std::string& sql, sqlda* input = nullptr) {
    std::vector<std::string> rows;
    sqlda* described = openQuery(sql, input);
    if (!described) return rows;
    std::vector<Entry> entries;
    for (int i = 0; i < described->sqld; ++i) entries.emplace_back(IFX_C_STRING, 256, 256);
    Descriptor output(entries);
    int status;
    while ((status = _iqcftch(_iqlocate_cursor("c"), &output.area)) == 0) {
      std::string row;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) row += '|';
        row += entries[i].indicator == -1 ? std::string("NULL") : std::string(entries[i].buffer.data());
      }
      rows.push_back(row);
    }
    EXPECT_EQ(status, 100) << sql << " -> " << message();
    std::free(described);
    closeQuery();
    return rows;
  }
};
