// What the tests of ODBCContext share: an ODBC adaptor on a fresh database
// of one source, contexts of it, statements run straight on a context's
// connection (so the context is tested without a channel), what a block
// raised or logged, and a delegate whose answers a test chooses.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "keelson/objects/KSObject.h"

struct KSAutoreleasePool;
struct KSDictionary;
struct ODBCAdaptor;

namespace odbcctx {

// What a block raised, and an object's text, as the access layer's tests
// read them.
using ::Raised;
using ::raisedBy;
using ::text;

// The lines KSLog wrote while the block ran, without their line feeds.
std::vector<std::string> loggedBy(const std::function<void()>& block);

// A new ODBC adaptor (autoreleased) with the dictionary (none for nil).
ODBCAdaptor* adaptorWith(KSDictionary* connectionDictionary);
// A new context of the adaptor (autoreleased).
ODBCContext* contextOf(ODBCAdaptor* adaptor);

// Whether the program freed the connection handle (SQLFreeConnect) since
// the last forgetFreedConnections. The program stands in for the driver
// manager's SQLFreeConnect to note each handle before freeing it, so a test
// learns that a handle was freed without touching it afterwards.
bool wasFreed(void* connection);
void forgetFreedConnections();

// Runs sql on the context's connection through a statement of its own;
// answers the result of SQLExecDirect.
SQLRETURN runOn(ODBCContext* context, const std::string& sql);
// The automatic-commit option of a connection handle.
SQLUINTEGER autocommitOf(void* connection);

// A suite run on each source, with a fresh database and an autorelease
// pool for each test.
class SourceTest : public testing::TestWithParam<odbctest::Source> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new adaptor (autoreleased) on the test's database.
  ODBCAdaptor* adaptor();
  // A new context of a new adaptor, connected.
  ODBCContext* connectedContext();
  // The test database's connection string with the value of key (any
  // spelling) replaced.
  std::string connectionStringWith(const std::string& key, const std::string& value);
  // The rows of the table, counted through the second connection.
  long long count(const std::string& table);

  KSAutoreleasePool* pool_ = nullptr;
  KSDictionary* dictionary_ = nullptr;
};

// What a test delegate answers and what it heard: the answers of the four
// should-questions, and the names of every message it got, in order.
struct DelegateScript {
  explicit DelegateScript(BOOL connect = YES, BOOL begin = YES, BOOL commit = YES, BOOL rollback = YES)
      : shouldConnect(connect), shouldBegin(begin), shouldCommit(commit), shouldRollback(rollback) {}
  BOOL shouldConnect;
  BOOL shouldBegin;
  BOOL shouldCommit;
  BOOL shouldRollback;
  std::vector<std::string> heard;
};
// A new delegate (autoreleased) following the script, which must outlive it.
id delegateWith(DelegateScript* script);

// Hears the three transaction notifications of one object while it lives.
class Listening {
 public:
  explicit Listening(id object);
  ~Listening();
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
  std::vector<std::string> names;

 private:
  id listener_;
};

}  // namespace odbcctx
