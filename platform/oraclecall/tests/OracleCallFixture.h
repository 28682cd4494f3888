// A fresh server "ora" for each test (database "db", user scott/tiger,
// the default server for connect texts without one), and helpers that log
// on, run statements and read rows through the call interface itself.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/oraclecall/OracleCall.h"
#include "platform/sqlstandin/tests/StandinTestRoot.h"

class OracleCallTest : public StandinTestRoot {
 protected:
  struct Connection {
    OracleLogonArea lda{};
    OracleHostArea hda{};
    ~Connection() { ologof(&lda); }
  };

  struct Cursor {
    OracleCursorArea cda{};
    ~Cursor() { oclose(&cda); }
  };

  void SetUp() override {
    StandinTestRoot::SetUp();
    sqlstandin::SqlError error;
    ASSERT_TRUE(sqlstandin::Server::create("ora", {{"database", "db"}, {"lock_wait_ms", "300"}}, &error));
    server = *sqlstandin::Server::open("ora", &error);
    ASSERT_TRUE(server.createDatabase("db", sqlstandin::DatabaseKind::Logged, &error));
    ASSERT_TRUE(server.addUser("scott", "tiger", &error));
    setenv("TARVO_ORACLECALL_SERVER", "ora", 1);
  }
  void TearDown() override {
    unsetenv("TARVO_ORACLECALL_SERVER");
    StandinTestRoot::TearDown();
  }

  static int logon(Connection& connection, const std::string& text) {
    return orlon(&connection.lda, &connection.hda, text.c_str(), -1, nullptr, -1, 0);
  }

  std::unique_ptr<Connection> connect(const std::string& text = "scott/tiger") {
    auto connection = std::make_unique<Connection>();
    EXPECT_EQ(logon(*connection, text), 0) << text;
    return connection;
  }

  static std::unique_ptr<Cursor> open(Connection& connection) {
    auto cursor = std::make_unique<Cursor>();
    EXPECT_EQ(oopen(&cursor->cda, &connection.lda, nullptr, 0, -1, nullptr, -1), 0);
    return cursor;
  }

  static int parse(Cursor& cursor, const std::string& sql) {
    return oparse(&cursor.cda, sql.data(), static_cast<int32_t>(sql.size()), 1, 1);
  }

  static int bind(Cursor& cursor, const char* name, void* buffer, int length, int type, int16_t* indicator = nullptr,
                  uint16_t* used = nullptr, uint16_t* code = nullptr) {
    return obndra(&cursor.cda, name, -1, buffer, length, type, -1, indicator, used, code, 0, nullptr, nullptr, 0, 0);
  }

  static int define(Cursor& cursor, int position, void* buffer, int length, int type, int16_t* indicators = nullptr,
                    uint16_t* lengths = nullptr, uint16_t* codes = nullptr) {
    return odefin(&cursor.cda, position, buffer, length, type, -1, indicators, nullptr, -1, -1, lengths, codes);
  }

  // Parses and executes a statement that must succeed.
  static void run(Connection& connection, const std::string& sql) {
    auto cursor = open(connection);
    ASSERT_EQ(parse(*cursor, sql), 0);
    ASSERT_EQ(oexec(&cursor->cda), 0) << sql;
  }

  // The first column of every row as text (client type 5), "NULL" for a null.
  static std::vector<std::string> column(Connection& connection, const std::string& sql) {
    auto cursor = open(connection);
    EXPECT_EQ(parse(*cursor, sql), 0);
    char text[256];
    int16_t indicator = 0;
    EXPECT_EQ(define(*cursor, 1, text, sizeof text, ORACLECALL_CSTRING, &indicator), 0);
    std::vector<std::string> values;
    int code = oexfet(&cursor->cda, 1, 0, 0);
    while (code == 0) {
      values.push_back(indicator == -1 ? "NULL" : text);
      code = ofen(&cursor->cda, 1);
    }
    EXPECT_EQ(code, ORACLECALL_NO_MORE_ROWS) << sql;
    return values;
  }

  sqlstandin::Server server;
};
