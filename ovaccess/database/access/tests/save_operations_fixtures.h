// What the tests of adaptor operations and their order share: the model
// "Depot" served by SaveOpsAdaptor, a test adaptor that cannot compare
// "BLOB" values in a qualifier, a value converter as that adaptor's delegate
// (it upper-cases "CHAR" strings and answers nil for "none", as a fetch of
// such a column would), and database operations made directly.
//
// Depot: Customer (locking on version, the BLOB photo and street, which is
// flattened along the optional address; homeStreet along the mandatory
// home; purchases to many), Address, Order (to-one customer), Archive (read-only), Tag (with the
// read-only attribute created), Ledger (insert and delete procedures, and
// "audit", which is neither), Left and Right (each depends on the other),
// Loose (no primary key).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSObject.h"
#include "model_stack.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"

struct KSArray;
struct KSDictionary;
struct OVAdaptorOperation;
struct OVEntity;
struct OVQualifier;

struct SaveOpsAdaptor : TestAdaptor {
  KS_CLASS_FACE(SaveOpsAdaptor)
};

struct SaveOpsValueConverter : KSObject {
  KS_CLASS_FACE(SaveOpsValueConverter)
};

namespace saveops {

class SaveOpsTest : public ::testing::Test, protected accesstest::ModelStack {
 protected:
  void SetUp() override;
  void TearDown() override;

  OVEntity* entity(const char* name);
  // An autoreleased operation of the row whose id is in the new row (else
  // the snapshot); rows in text form as fetchtest::row reads them, nullptr
  // for none.
  OVDatabaseOperation* operation(const char* entityName, OVDatabaseOperator kind, const char* snapshot,
                                 const char* newRow);
  // Adaptor operations, one line each: "<kind> <entity>", then
  // " values <sorted dictionary>" (not for a lock, whose values are the
  // snapshot) and " where <qualifier>" when set,
  // " attributes (<names>)" for a lock and " procedure <name>" for a
  // procedure.
  static std::string describeOperations(KSArray* ops);
  static std::string describeOperation(OVAdaptorOperation* op);

  SaveOpsValueConverter* converter = nullptr;  // owned; the adaptor's delegate
};

}  // namespace saveops
