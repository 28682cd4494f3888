// A fixture giving each test a fresh root of servers of its own
// (TARVO_SQLSTANDIN_ROOT), removed afterwards, a reset control interface,
// and helpers to make servers, databases and sessions and read rows as text.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sqlstandin/Control.h"
#include "platform/sqlstandin/Server.h"
#include "platform/sqlstandin/Session.h"
#include "platform/sqlstandin/Statement.h"

class StandinTestRoot : public ::testing::Test {
 protected:
  std::string root;

  void SetUp() override {
    char pattern[] = "/tmp/sqlstandin-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    setenv(sqlstandin::Server::rootVariable, root.c_str(), 1);
    sqlstandin::Control::instance().reset();
  }
  void TearDown() override {
    unsetenv(sqlstandin::Server::rootVariable);
    std::filesystem::remove_all(root);
  }

  // A server taking trusted logons, whose lock waits are short so that a
  // test of a busy lock ends quickly.
  static sqlstandin::Server makeServer(const std::string& name = "srv", const std::string& waitMs = "300") {
    sqlstandin::SqlError error;
    EXPECT_TRUE(sqlstandin::Server::create(name, {{"trusted_logon", "yes"}, {"lock_wait_ms", waitMs}, {"database", "db"}}, &error))
        << error.message;
    return *sqlstandin::Server::open(name, &error);
  }

  static std::unique_ptr<sqlstandin::Session> session(sqlstandin::Dialect dialect, sqlstandin::DatabaseKind kind,
                                                      const std::string& database = "db") {
    sqlstandin::SqlError error;
    std::optional<sqlstandin::Server> server = sqlstandin::Server::open("srv", &error);
    if (!server) server = makeServer();
    if (!server->hasDatabase(database)) {
      EXPECT_TRUE(server->createDatabase(database, kind, &error)) << error.message;
    }
    auto opened = sqlstandin::Session::open({dialect, "srv", database, "", ""}, &error);
    EXPECT_TRUE(opened) << error.message;
    return opened;
  }

  static void run(sqlstandin::Session& session, const std::string& sql) {
    sqlstandin::SqlError error;
    ASSERT_TRUE(session.execute(sql, &error)) << sql << ": " << error.message;
  }

  static std::string text(const sqlstandin::Value& value) {
    if (std::holds_alternative<std::monostate>(value)) return "NULL";
    if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) return std::to_string(*d);
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return "<blob>";
  }

  // The rows of a query, each row's values as text joined by "|".
  static std::vector<std::string> rows(sqlstandin::Session& session, const std::string& sql) {
    sqlstandin::SqlError error;
    std::vector<std::string> result;
    auto statement = session.prepare(sql, &error);
    EXPECT_TRUE(statement) << sql << ": " << error.message;
    if (!statement) return result;
    sqlstandin::Statement::Step step;
    while ((step = statement->step(&error)) == sqlstandin::Statement::Step::Row) {
      std::string row;
      for (int i = 0; i < statement->columnCount(); ++i) {
        if (i > 0) row += '|';
        row += text(statement->column(i));
      }
      result.push_back(row);
    }
    EXPECT_EQ(step, sqlstandin::Statement::Step::Done) << sql << ": " << error.message;
    return result;
  }

  // The error a statement ends with, from its preparation or its run.
  static sqlstandin::SqlError failure(sqlstandin::Session& session, const std::string& sql) {
    sqlstandin::SqlError error;
    if (session.execute(sql, &error)) {
      ADD_FAILURE() << "accepted: " << sql;
    }
    return error;
  }
};
