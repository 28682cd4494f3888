// The adaptor found by its name "ODBC" in the build tree's Frameworks, and
// the classes it makes.
#include <gtest/gtest.h>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "runtime/ks_cast.h"

namespace odbc_loading_test {

TEST(ODBCLoading, AdaptorOfTheNameODBCIsAnODBCAdaptor) {
  KSAutoreleasePool* pool = KSAutoreleasePool::class_()->alloc()->init();
  OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(ks::str<"ODBC">());
  ASSERT_NE(adaptor, nullptr);
  EXPECT_TRUE(adaptor->isKindOfClass(ODBCAdaptor::class_()));
  EXPECT_STREQ(adaptor->name()->cString(), "ODBC");
  EXPECT_TRUE(OVAdaptor::class_()->availableAdaptorNames()->containsObject(ks::str<"ODBC">()));
  pool->release();
}

TEST(ODBCLoading, AdaptorMakesTheODBCClassesAndSharesOneEnvironment) {
  ks::AutoreleasePool pool;
  ODBCAdaptor* first = ks::as<ODBCAdaptor>(OVAdaptor::class_()->adaptorWithName(ks::str<"ODBC">()));
  ODBCAdaptor* second = ks::as<ODBCAdaptor>(OVAdaptor::class_()->adaptorWithName(ks::str<"ODBC">()));
  EXPECT_NE(first->odbcEnvironment(), nullptr);
  EXPECT_EQ(first->odbcEnvironment(), second->odbcEnvironment());

  OVAdaptorContext* context = first->createAdaptorContext();
  EXPECT_EQ(context->isa, ODBCContext::class_());
  EXPECT_EQ(context->adaptor(), first);
  EXPECT_EQ(context->createAdaptorChannel()->isa, ODBCChannel::class_());
  EXPECT_EQ(first->adaptorContextClass(), ODBCContext::class_());
  EXPECT_EQ(first->adaptorChannelClass(), ODBCChannel::class_());
  EXPECT_EQ(first->expressionClass(), ODBCSQLExpression::class_());
}

}  // namespace odbc_loading_test
