// A fault of a real database touched on one thread while another holds the
// global object-store lock: it waits for the lock, then fires with one
// select through the ODBC adaptor.
#include <gtest/gtest.h>

#include "fault_thread_checks.h"
#include "real_database_fixtures.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"

namespace database_fetch_odbc_thread_test {

namespace {

using odbctest::Source;

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

using FaultThreadsOnRealDatabases = realdb::RealDatabaseTest;

TEST_P(FaultThreadsOnRealDatabases, AFaultTouchedOnAnotherThreadWaitsForTheGlobalLock) {
  id dept = object("Department", 3);
  faultthreads::expectTouchWaitsForTheGlobalLock(dbc, ec, dept);
  EXPECT_EQ(text(ks::as<KSString>(ks::rootFace(dept)->storedValueForKey(s("name")))), "Department 3");
  EXPECT_EQ(selects(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sources, FaultThreadsOnRealDatabases, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace database_fetch_odbc_thread_test
