// The adaptor found by its name "ODBC" in the build tree's Frameworks.
#include <gtest/gtest.h>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "runtime/ks_cast.h"

TEST(ODBCLoading, AdaptorOfTheNameODBCIsAnODBCAdaptor) {
  KSAutoreleasePool* pool = KSAutoreleasePool::class_()->alloc()->init();
  OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(ks::str<"ODBC">());
  ASSERT_NE(adaptor, nullptr);
  EXPECT_TRUE(adaptor->isKindOfClass(ODBCAdaptor::class_()));
  EXPECT_STREQ(adaptor->name()->cString(), "ODBC");
  pool->release();
}
