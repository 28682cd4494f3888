# A Java binding library: the natives and the registration entry that make
# one framework's Java classes stand for its runtime classes
# (docs/java-bindings.md). The folder holds
#   *.cpp                 the library (its entry <name>Initialization),
#   stubs/*.stubs         one stub table per Java class, generated into natives,
#   java/**/*.java        the Java package, a jar in <name>.framework/Resources/Java,
#   tests/*.cpp           the test program <name>_tests (CTest <name>.<Suite>),
#   tests/java/**/*.java  the Java test code, a jar beside the test program
#                         (its drivers extend the bridge's drivercases.DriverCases).
# The library is a shared library with its soname in Executables/, where
# KSRuntime's search list finds it when Java loads it by name; other binding
# libraries may link it. It installs with the frameworks' resources (the
# jar) but carries no pkg-config file: nothing outside Java builds on it.
# The test program links the bridge, not the library, so that Java loads
# the library the real way.
#   LINK: the frameworks the library binds (Keelson and Trestle always);
#   JAVA_JARS: jar targets of other binding libraries its Java classes use
#     (also on the test jar's build and the test machine's class path);
#   TEST_LINK: what the test program links besides the bridge (the bound
#     frameworks, whose classes its fixtures subclass).
function(tarvo_java_binding name)
  cmake_parse_arguments(ARG "" "" "LINK;JAVA_JARS;TEST_LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tables CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/stubs/*.stubs)
  file(GLOB_RECURSE java CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/java/*.java)
  add_library(${name} SHARED ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  tarvo_bind_own_calls(${name})
  tarvo_load_late(${name})
  tarvo_precompile(${name} ${TARVO_KEELSON_PCH})
  target_link_libraries(${name} PUBLIC Keelson Trestle ${ARG_LINK})
  install(TARGETS ${name} LIBRARY DESTINATION Executables)

  # The jar lands in the framework directory, which the package installs
  # whole (tarvo_install_package).
  set(jar_dir ${CMAKE_BINARY_DIR}/Frameworks/${name}.framework/Resources/Java)
  add_jar(${name}Java SOURCES ${java} INCLUDE_JARS TrestleJava ${ARG_JAVA_JARS} OUTPUT_NAME ${name}
          OUTPUT_DIR ${jar_dir})
  add_dependencies(${name} ${name}Java)
  # The tables are held against the compiled classes' natives.
  trestle_native_stubs(${name} _${name}RegisterNatives ${CMAKE_CURRENT_BINARY_DIR}/${name}Natives.cpp ${tables}
                       JAR ${jar_dir}/${name}.jar JAR_TARGET ${name}Java)
  set_property(GLOBAL PROPERTY TARVO_JAVA_BINDING_JAR_${name} ${jar_dir}/${name}.jar)

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  tarvo_test_sources(tests ${tests})
  if(NOT TARVO_TESTS OR NOT tests)
    return()
  endif()
  file(GLOB_RECURSE test_java CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/java/*.java)
  add_jar(${name}_test_jar SOURCES ${test_java} INCLUDE_JARS TrestleJava trestle_driver_cases_jar ${name}Java
          ${ARG_JAVA_JARS} OUTPUT_NAME ${name}_tests OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
  set(class_path ${jar_dir}/${name}.jar)
  foreach(jar IN LISTS ARG_JAVA_JARS ITEMS trestle_driver_cases_jar)
    get_target_property(jar_file ${jar} JAR_FILE)
    string(APPEND class_path ":${jar_file}")
  endforeach()
  # The bridge's machine fixture: the default machine, -Xcheck:jni and the
  # checker's warnings counted; its class path is the library's jar, the
  # JAVA_JARS, the drivers' case runner and the test jar, one entry of
  # the machine's class path joined by ":" (the bridge adds its own jar).
  add_executable(${name}_tests ${tests} ${PROJECT_SOURCE_DIR}/trestle/tests/TrestleFixture.cpp
                 ${PROJECT_SOURCE_DIR}/platform/javavm/tests/JavaMachineFixture.cpp)
  add_dependencies(${name}_tests ${name} ${name}_test_jar)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_tests PRIVATE Trestle ${ARG_TEST_LINK} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name}_tests PRIVATE
    TRESTLE_TEST_JAR="${class_path}:${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.jar"
    JAVAVM_TEST_JAR="${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.jar" TRESTLE_JAR="${TARVO_TRESTLE_JAR}"
    BINDING_LIBRARY_NAME="${name}")
  tarvo_test_environment(${name}_tests)
  tarvo_test_checks(${name}_tests)
  tarvo_precompile(${name}_tests ${TARVO_KEELSON_PCH} ${TARVO_KEELSON_TEST_PCH})
  tarvo_add_test_suites(${name}_tests PROPERTIES ENVIRONMENT "TARVO_ROOT=${CMAKE_BINARY_DIR}")
endfunction()
