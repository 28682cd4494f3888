// What the stored-procedure and model-description tests share: the
// stand-in server with the users SCOTT and BLAKE; SCOTT's tables DEPT and
// EMP (EMP's DEPTNO refers to DEPT, MGR to EMP itself, ENAME to BLAKE's
// table BONUS) with a few rows; the natives of SCOTT's function F(A in,
// B in out) = A + B (B doubled), procedure P without arguments, EMP_ROWS
// (DEPTNO in, RC out refcursor) answering the department's employees,
// NOTE (N in, TEXT out) telling whether N was null, and BLAKE's
// procedure Q; and a channel of SCOTT's.
#pragma once

#include <string>
#include <vector>

#include "adaptors/oracle/tests/oracle_test_fixtures.h"

struct KSArray;
struct OracleChannel;

namespace oratest {

class OracleDictionaryTest : public OracleTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the tables, constraints, rows and procedures, committed.
  void createDictionary();
  // The statement through SCOTT's channel.
  void exec(const std::string& sql);

  OracleAdaptor* adaptor = nullptr;
  OracleContext* context = nullptr;
  OracleChannel* channel = nullptr;
};

// The strings of an array, in order.
std::vector<std::string> stringsOf(KSArray* array);

}  // namespace oratest
