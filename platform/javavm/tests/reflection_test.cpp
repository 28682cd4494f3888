// Classes, methods and fields as reflection answers them, and classes
// defined from bytes into the system class loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaReflection.h"
#include "platform/javavm/tests/JavaMachineFixture.h"

namespace {

class JavaVMReflection : public javavmtest::MachineTest {};

std::vector<std::string> entries(const std::vector<javavm::Method>& methods) {
  std::vector<std::string> names;
  for (const javavm::Method& method : methods)
    names.push_back(method.name + method.signature + (method.isStatic() ? " static" : ""));
  return names;
}

TEST_F(JavaVMReflection, ClassesMethodsAndFields) {
  jclass shape = findClass("javavmtest/Shape");
  jclass square = findClass("javavmtest/Square");
  EXPECT_EQ(javavm::className(env, square), "javavmtest/Square");
  EXPECT_EQ(javavm::classAccessFlags(env, findClass("javavmtest/Named")) & javavm::accessInterface,
            javavm::accessInterface);
  EXPECT_EQ(javavm::classAccessFlags(env, shape) & javavm::accessInterface, 0);
  EXPECT_TRUE(javavm::ImplementsInterface(square, findClass("javavmtest/Named"), env));
  EXPECT_FALSE(javavm::ImplementsInterface(findClass("java/lang/String"), findClass("javavmtest/Named"), env));

  std::vector<javavm::Method> declared;
  ASSERT_TRUE(javavm::declaredMethods(env, shape, &declared));
  std::vector<std::string> names = entries(declared);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"hidden()I", "make()Ljavavmtest/Shape; static", "name()Ljava/lang/String;",
                                             "sides()I"}));

  // The table: Square's own first, then Shape's not overridden (its private
  // hidden() left out, Square's own kept), then Object's.
  std::vector<javavm::Method> table;
  ASSERT_TRUE(javavm::methodTable(env, square, &table));
  names = entries(table);
  auto position = [&](const std::string& entry) {
    return std::find(names.begin(), names.end(), entry) - names.begin();
  };
  EXPECT_EQ(std::count(names.begin(), names.end(), "name()Ljava/lang/String;"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "hidden()I"), 1);
  EXPECT_LT(position("name()Ljava/lang/String;"), position("sides()I"));
  EXPECT_LT(position("sides()I"), position("hashCode()I"));
  EXPECT_EQ(std::count(names.begin(), names.end(), "make()Ljavavmtest/Shape; static"), 0);
  // The table's name() is Square's: calling it answers "square".
  const javavm::Method& name = table[position("name()Ljava/lang/String;")];
  jobject object = env->AllocObject(square);
  EXPECT_TRUE(javavm::is_instance_of(object, shape, env));
  EXPECT_FALSE(javavm::is_instance_of(env->NewStringUTF("no shape"), shape, env));
  EXPECT_FALSE(javavm::is_instance_of(nullptr, shape, env));
  auto answer = static_cast<jstring>(reinterpret_cast<jobject>(
      javavm::do_execute_java_method_vararg(env, object, nullptr, nullptr, &name, false, nullptr, nullptr, true)));
  const char* chars = env->GetStringUTFChars(answer, nullptr);
  EXPECT_STREQ(chars, "square");
  env->ReleaseStringUTFChars(answer, chars);

  std::vector<javavm::Field> fields;
  ASSERT_TRUE(javavm::fieldTable(env, square, &fields));
  std::vector<std::string> fieldNames;
  for (const javavm::Field& field : fields)
    fieldNames.push_back(field.name + ":" + field.signature +
                         ((field.accessFlags & javavm::accessStatic) ? " static" : ""));
  EXPECT_EQ(fieldNames, (std::vector<std::string>{"edge:D", "made:I static", "sides:I", "secret:I"}));
  EXPECT_NE(javavm::execute_java_static_method(env, shape, "make", "()Ljavavmtest/Shape;"), 0u);
  EXPECT_EQ(env->GetStaticIntField(shape, fields[1].id), 1);
}

TEST_F(JavaVMReflection, AClassDefinedFromBytesJoinsTheSystemClassLoader) {
  // The class file's bytes, read from the test jar by Java itself.
  jclass loader = findClass("java/lang/ClassLoader");
  jobject stream = checked(env->CallStaticObjectMethod(
      loader, env->GetStaticMethodID(loader, "getSystemResourceAsStream", "(Ljava/lang/String;)Ljava/io/InputStream;"),
      env->NewStringUTF("javavmtest/Defined.class")));
  ASSERT_NE(stream, nullptr);
  auto bytes = static_cast<jbyteArray>(
      checked(env->CallObjectMethod(stream, env->GetMethodID(env->GetObjectClass(stream), "readAllBytes", "()[B"))));
  ASSERT_NE(bytes, nullptr) << takeException();
  std::vector<jbyte> data(static_cast<size_t>(env->GetArrayLength(bytes)));
  env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(data.size()), data.data());

  jclass defined = javavm::DefineClass(env, "javavmtest/Defined", data.data(), static_cast<jsize>(data.size()));
  ASSERT_NE(defined, nullptr) << takeException();
  jclass found = javavm::FindClass(env, "javavmtest/Defined", true);
  EXPECT_TRUE(env->IsSameObject(found, defined));
  EXPECT_EQ(static_cast<int>(javavm::execute_java_static_method(env, defined, "answer", "()I")), 42);
  jclass classClass = findClass("java/lang/Class");
  jobject definedLoader = checked(
      env->CallObjectMethod(defined, env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;")));
  jobject system = checked(env->CallStaticObjectMethod(
      loader, env->GetStaticMethodID(loader, "getSystemClassLoader", "()Ljava/lang/ClassLoader;")));
  EXPECT_TRUE(env->IsSameObject(definedLoader, system));

  // Again, or from bytes that are no class: null and the error.
  EXPECT_EQ(javavm::DefineClass(env, "javavmtest/Defined", data.data(), static_cast<jsize>(data.size())), nullptr);
  EXPECT_NE(takeException().find("java.lang.LinkageError"), std::string::npos);
  const jbyte junk[] = {1, 2, 3, 4};
  EXPECT_EQ(javavm::DefineClass(env, "javavmtest/Junk", junk, 4), nullptr);
  EXPECT_NE(takeException().find("java.lang.ClassFormatError"), std::string::npos);
  EXPECT_EQ(javavm::DefineClass(env, "javavmtest/Junk", nullptr, 0), nullptr);
  EXPECT_EQ(takeException(), "java.lang.ClassFormatError: no class-file bytes");
}

}  // namespace
