// What the database suites share: the fetch road's real-database fixture
// (the Company sample on a fresh SQLite or PostgreSQL database through the
// ODBC adaptor, a database context and an editing context over it, and the
// statement recorder) run on the bridge's machine, and calls into the
// static methods of the Java driver ovaccessjavatest.DatabaseDriver. A test
// fails when it leaves a Java exception pending or the JNI checker warned.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <initializer_list>
#include <string>

#include "keelson/objects/KSObject.h"
#include "ovaccess/database/access/tests/real_database_fixtures.h"

namespace ovajdb {

class DatabaseJavaTest : public realdb::RealDatabaseTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The driver's static method's answer as text ("" and a failure when it
  // threw or answered null).
  std::string call(const char* method, const char* signature, std::initializer_list<jvalue> arguments);
  // The same for a method answering an int, or nothing.
  jint callInt(const char* method, const char* signature, std::initializer_list<jvalue> arguments);
  void callVoid(const char* method, const char* signature, std::initializer_list<jvalue> arguments);
  // Checks the driver's count line: every case passed, and some ran.
  void expectPasses(const std::string& answer);
  // A runtime object as a Java argument.
  jvalue object(id value);
  jvalue number(jint value);

  JNIEnv* env = nullptr;

 private:
  jclass driver();
  int warningsBefore = 0;
};

}  // namespace ovajdb
