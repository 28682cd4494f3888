// Plain Java delegates (no KSObject) of the access layer's receivers,
// which keep their delegate unretained, on the Company sample over SQLite
// and PostgreSQL: an adaptor channel's delegate refusing a delete, a
// database context's answering a fetch, each asked in the native right
// after the one that set it. The setter rows keep the delegate's proxy,
// which the Java object's pin in the retain table shows: pinned while the
// receiver holds it, unpinned once it is replaced or cleared.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccessjava_database_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using odbctest::Source;

class KeptDelegates : public ovajdb::DatabaseJavaTest {
 protected:
  jclass driver() { return JAVAFindClass(env, "ovaccessjavatest/KeptDelegateDriver"); }
  jobject plainDelegate() { return trestletest::newGlobalObject(env, "ovaccessjavatest/PlainAccessDelegate"); }
  jint asked(jobject delegate) {
    jclass cls = env->GetObjectClass(delegate);
    jint count = env->GetIntField(delegate, env->GetFieldID(cls, "asked", "I"));
    env->DeleteLocalRef(cls);
    return count;
  }
  bool threw(const char* what) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    ADD_FAILURE() << what << " threw";
    return true;
  }
  std::string departments() {
    std::vector<odbctest::Row> rows = odbctest::query(source(), "SELECT COUNT(*) FROM \"DEPARTMENT\"");
    return rows.size() == 1 && rows[0].size() == 1 && rows[0][0] ? *rows[0][0] : "?";
  }

  // A delete of every department, which the delegate refuses; without one
  // nothing is evaluated. The answer is the departments left.
  static std::string channelDeletes(KeptDelegates& test, jobject delegate) {
    JNIEnv* env = test.env;
    jclass driver = JAVAFindClass(env, "ovaccessjavatest/KeptDelegateDriver");
    jmethodID run = env->GetStaticMethodID(driver, "setAndEvaluate",
                                           "(Lbrisen/amberlin/ovaccess/OVAdaptorChannel;Ljava/lang/Object;Ljava/lang/String;)V");
    OVAdaptorChannel* channel = test.dbc->availableChannel()->adaptorChannel();
    jstring statement = delegate ? env->NewStringUTF("DELETE FROM \"DEPARTMENT\"") : nullptr;
    env->CallStaticVoidMethod(driver, run, KSIdToJavaHandle(channel), delegate, statement);
    return test.threw("setAndEvaluate") ? "" : test.departments();
  }

  // A fetch of every employee, which the delegate answers with none.
  static std::string contextFetches(KeptDelegates& test, jobject delegate) {
    JNIEnv* env = test.env;
    jclass driver = JAVAFindClass(env, "ovaccessjavatest/KeptDelegateDriver");
    jmethodID run = env->GetStaticMethodID(
        driver, "setAndFetch",
        "(Lbrisen/amberlin/ovaccess/OVDatabaseContext;Lbrisen/amberlin/ovcontrol/OVEditingContext;Ljava/lang/Object;)I");
    jint fetched = env->CallStaticIntMethod(driver, run, KSIdToJavaHandle(test.dbc), KSIdToJavaHandle(test.ec), delegate);
    return test.threw("setAndFetch") ? "" : std::to_string(fetched);
  }
};

// Sets the delegate (null: none) and has the receiver ask it; answers what
// the receiver did.
struct Receiver {
  const char* what;
  std::string (*setAndAsk)(KeptDelegates& test, jobject delegate);
  const char* withDelegate;  // the answer while a plain delegate is set
  const char* withNone;
};

TEST_P(KeptDelegates, APlainDelegateIsAskedReplacedAndCleared) {
  const Receiver receivers[] = {
      {"adaptor channel", channelDeletes, "10", "10"},
      {"database context", contextFetches, "0", "10"},
  };
  for (const Receiver& c : receivers) {
    SCOPED_TRACE(c.what);
    jobject first = plainDelegate(), second = plainDelegate();
    EXPECT_EQ(c.setAndAsk(*this, first), c.withDelegate);
    EXPECT_EQ(asked(first), 1);
    EXPECT_TRUE(KSJavaObjectIsRetained(first)) << "the proxy went while set";
    EXPECT_EQ(c.setAndAsk(*this, second), c.withDelegate);
    EXPECT_EQ(asked(first), 1) << "the replaced delegate was asked";
    EXPECT_EQ(asked(second), 1);
    EXPECT_FALSE(KSJavaObjectIsRetained(first)) << "the replaced proxy was kept";
    EXPECT_TRUE(KSJavaObjectIsRetained(second));
    EXPECT_EQ(c.setAndAsk(*this, nullptr), c.withNone);
    EXPECT_EQ(asked(second), 1) << "the cleared delegate was asked";
    EXPECT_FALSE(KSJavaObjectIsRetained(second)) << "the cleared proxy was kept";
    env->DeleteGlobalRef(first);
    env->DeleteGlobalRef(second);
  }
}

INSTANTIATE_TEST_SUITE_P(Database, KeptDelegates, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
