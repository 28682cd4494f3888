# One shared library per deliverable and one test program per library.
# Sources are found by folder so that adding a file needs no edit here:
#   <folder>/*.cpp            go into the library
#   <folder>/tests/*.cpp      go into the library's test program
#   <folder>/tests/modules/*  are left to the folder's own CMakeLists.

# The environment a test program sets itself before main
# (cmake/test_environment.cpp): the build tree as installation root and its
# own registry. Tests find the repository's files through TARVO_SOURCE_DIR,
# never through __FILE__, which a compiler cache may hand the compiler as a
# path relative to the build tree.
function(tarvo_test_environment target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/test_environment.cpp)
  target_compile_definitions(${target} PRIVATE TARVO_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                               TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  tarvo_unity_tests(${target})
endfunction()

# TARVO_UNITY_TESTS (on in the sanitizer trees): a test program's files are
# compiled TARVO_UNITY_BATCH_SIZE to a translation unit (0: all of them). Each test file instantiates and
# emits the same test-framework and runtime templates as its neighbours,
# half of its compile time; a batch does so once. Every file still
# compiles alone in the g++ check, so a batch hides no missing include, and
# a file's helpers keep names of their own (a batch joins their anonymous
# namespaces). A file with options of its own is compiled alone.
function(tarvo_unity_tests target)
  if(TARVO_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARVO_UNITY_BATCH_SIZE})
  endif()
endfunction()

# A test program's own code keeps every sanitizer check but two of the
# undefined-behaviour checker's: the alignment of each access and the dynamic
# type of each polymorphic call. Test code is mostly the test framework's
# expanded assertions, where those two add a fifth of the compile time and
# find nothing; the libraries under test, and the fuzz targets, keep them.
function(tarvo_test_checks target)
  if(TARVO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -fno-sanitize=alignment,vptr)
  endif()
endfunction()

# A library's calls to its own functions bind inside it, no PLT hop: the
# compiler's within a file (and it may inline them), the linker's across its
# files. Nothing of ours is meant to be replaced by another library's symbol
# of the same name; data still binds the usual way.
function(tarvo_bind_own_calls target)
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
endfunction()

# Every library of ours may be loaded late, with dlopen, by a process that
# did not link it (a plug-in host, a virtual machine loading a binding by
# name): its thread-locals take the general model, which the dynamic loader
# can place in any thread at any time, never initial-exec, whose static
# block the C library keeps only a small surplus of once a process runs.
# This is the one rule for all of them: no variable names a model of its
# own (docs/runtime.md), and the test LateLoad.NoStaticTLS reads the dynamic
# section and the relocations of each library named here
# (tarvo_late_load_tests).
function(tarvo_load_late target)
  target_compile_options(${target} PRIVATE -ftls-model=global-dynamic)
  set_property(GLOBAL APPEND PROPERTY TARVO_LATE_LOADED ${target})
endfunction()

# The proof that every library loads late: LateLoad.NoStaticTLS over all of
# them, and for each library that brings classes, LateLoad.<library> loads
# it with dlopen into a C program that links none of ours (cmake/late_load.c)
# and sends one message to one of its classes. In a sanitizer tree the
# program carries the sanitizer's runtime, which the libraries call into.
# Called once every library is known.
function(tarvo_late_load_tests)
  if(NOT TARVO_TESTS OR TARVO_TSAN)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY TARVO_LATE_LOADED)
  set(files "")
  foreach(library ${libraries})
    list(APPEND files $<TARGET_FILE:${library}>)
  endforeach()
  add_test(NAME LateLoad.NoStaticTLS
           COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/static_tls_check.sh ${CMAKE_READELF} ${files})

  add_executable(late_load ${PROJECT_SOURCE_DIR}/cmake/late_load.c)
  target_link_libraries(late_load PRIVATE ${CMAKE_DL_LIBS})
  if(TARVO_SANITIZE)
    # The libraries' checks of dynamic types call into the C++ part of the
    # sanitizer's runtime, which only a C++ link brings.
    set_target_properties(late_load PROPERTIES LINKER_LANGUAGE CXX)
  endif()
  # library, class, message (a class method that answers an object)
  set(sends
      ostrumrt Object class
      Keelson KSAutoreleasePool new
      Glasswork KSScreen mainScreen
      OVControl OVAndQualifier new
      OVAccess OVModel new
      Lexorin LXSScope new
      Velora VLCaseInsensitiveDictionary new
      VLExtensions KSFramework_VLExtensions new
      ODBCOVAdaptor ODBCContext new
      OVJavaClient OVReferenceRecordingCoder class
      Trestle KSJavaVirtualMachine class
      OVControlJava OVCustomObject class
      OVAccessJava OVUtilities class
      VeloraJava VLApplication class)
  while(sends)
    list(POP_FRONT sends library class selector)
    if(TARGET ${library})
      add_test(NAME LateLoad.${library} COMMAND late_load $<TARGET_FILE:${library}> ${class} ${selector})
      set_tests_properties(LateLoad.${library} PROPERTIES ENVIRONMENT "TARVO_ROOT=${CMAKE_BINARY_DIR}")
    endif()
  endwhile()
endfunction()

# The fuzzer's coverage, for code that a fuzz target reaches (TARVO_FUZZ).
function(tarvo_fuzz_coverage target)
  target_compile_options(${target} PRIVATE ${TARVO_FUZZ_COVERAGE})
endfunction()

# Precompiled headers: most of a translation unit's compile time is the
# headers it shares with its neighbours, so each target parses the ones its
# files use most once. Only with clang, whose precompiled headers pay; gcc's
# save a few percent and cost tens of megabytes a target. Headers are given
# relative to the repository's root, or as <system> headers.
option(TARVO_PCH "Precompile each target's most used headers (clang only)" ON)
function(tarvo_precompile target)
  if(NOT TARVO_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT ARGN)
    return()
  endif()
  set(headers "")
  foreach(header ${ARGN})
    if(header MATCHES "^<")
      list(APPEND headers "${header}")
    else()
      list(APPEND headers "${PROJECT_SOURCE_DIR}/${header}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# The standard headers that most files include, themselves or through our
# headers: parsed for every file, they were a third of a file's compile
# time. A file that misses one of their includes still fails the g++
# check, which uses no precompiled header.
set(TARVO_STD_PCH
  <cstdint> <cstdio> <cstdlib> <cstring> <string> <string_view> <vector> <array> <map> <unordered_map>
  <memory> <functional> <optional> <tuple> <utility> <limits> <atomic> <mutex>)
# The headers that most files of the libraries built on Keelson include,
# and the ones their tests add.
set(TARVO_KEELSON_PCH
  ${TARVO_STD_PCH}
  keelson/objects/KSException.h keelson/objects/KSRaise.h keelson/text/KSString.h
  keelson/text/KSConstantString.h keelson/collections/KSArray.h keelson/collections/KSMutableArray.h
  keelson/collections/KSDictionary.h keelson/collections/KSMutableDictionary.h)
set(TARVO_OVACCESS_PCH ${TARVO_KEELSON_PCH} ovaccess/model/OVEntity.h ovaccess/model/OVAttribute.h
  ovaccess/model/OVModel.h)
set(TARVO_TEST_PCH ${TARVO_STD_PCH} <gtest/gtest.h>)
set(TARVO_KEELSON_TEST_PCH ${TARVO_TEST_PCH} keelson/objects/KSAutoreleasePool.h keelson/collections/KSNumber.h)
set(TARVO_OVACCESS_TEST_PCH ${TARVO_KEELSON_TEST_PCH} ovcontrol/OVNull.h ovcontrol/OVEditingContext.h ovcontrol/OVFetch.h
  ovcontrol/OVKeyGlobalID.h ovaccess/model/OVRelationship.h ovaccess/database/access/OVDatabase.h
  ovaccess/database/access/OVDatabaseContext.h)

# CTest runs each suite of a test program as one test, named
# <program without "_tests">.<suite>, listed when CTest starts
# (cmake/add_test_suites.cmake); the names go to <target>_TESTS for test
# include files added after this one. PROPERTIES are set on every suite.
# Under ThreadSanitizer a suite runs only its tests that use threads.
# EACH_TEST: a process per test instead, for tests that each need a fresh one.
function(tarvo_add_test_suites target)
  cmake_parse_arguments(ARG "EACH_TEST" "" "PROPERTIES" ${ARGN})
  string(REGEX REPLACE "_tests$" "" prefix ${target})
  set(filter "")
  if(TARVO_TSAN)
    set(filter "${TARVO_THREAD_TESTS}")
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
set(prefix [==[${prefix}]==])
set(filter [==[${filter}]==])
set(each_test [==[${ARG_EACH_TEST}]==])
set(tests_var [==[${target}_TESTS]==])
set(properties [==[${ARG_PROPERTIES}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/add_test_suites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Under ThreadSanitizer only the tests that use threads run (scripts/test),
# so a test program there is built from the files that declare such a test,
# with "Thread" or "Concurren" in its suite, test or instantiation name, and
# the files that declare no test at all (fixtures and helpers). The rest
# would only be compiled, and so would the helpers of a program that keeps
# no test: it gets no files, and is not built.
set(TARVO_THREAD_TESTS "Thread|Concurren")
function(tarvo_test_sources out)
  if(NOT TARVO_TSAN)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(kept "")
  set(tests_kept FALSE)
  foreach(file ${ARGN})
    file(READ ${file} text)
    string(REGEX MATCHALL "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P)\\([^)]*" declared "${text}")
    if(NOT declared)
      list(APPEND kept ${file})
    elseif(declared MATCHES "${TARVO_THREAD_TESTS}")
      list(APPEND kept ${file})
      set(tests_kept TRUE)
    endif()
  endforeach()
  if(NOT tests_kept)
    set(kept "")
  endif()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# FOLDERS: the source folders; LINK: the libraries it links; INCLUDE: the
# outside header folders its own headers include (a program using it gets
# them too, in the package as well); PCH and TEST_PCH: the headers to
# precompile for the library and, besides those, for its test program;
# EACH_TEST: its tests run a process each (tarvo_add_test_suites).
function(tarvo_library name)
  cmake_parse_arguments(ARG "EACH_TEST" "" "FOLDERS;LINK;INCLUDE;PCH;TEST_PCH" ${ARGN})
  set(sources "")
  set(tests "")
  foreach(folder ${ARG_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.S)
    list(APPEND sources ${found})
    file(GLOB found_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests/*.cpp)
    list(APPEND tests ${found_tests})
  endforeach()
  if(NOT sources)
    return()  # a library whose first file has not landed yet
  endif()
  add_library(${name} SHARED ${sources})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<INSTALL_INTERFACE:include>)
  if(ARG_INCLUDE)
    target_include_directories(${name} SYSTEM PUBLIC ${ARG_INCLUDE})
  endif()
  tarvo_install_library(${name} FOLDERS ${ARG_FOLDERS} LINK ${ARG_LINK} INCLUDE ${ARG_INCLUDE})
  tarvo_bind_own_calls(${name})
  tarvo_load_late(${name})
  tarvo_fuzz_coverage(${name})
  tarvo_precompile(${name} ${ARG_PCH})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  tarvo_test_sources(tests ${tests})
  if(TARVO_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest GTest::gtest_main Threads::Threads)
    tarvo_test_environment(${name}_tests)
    tarvo_test_checks(${name}_tests)
    tarvo_precompile(${name}_tests ${ARG_PCH} ${ARG_TEST_PCH})
    # The root is also given at start, for what the libraries read while
    # they load.
    set(each_test "")
    if(ARG_EACH_TEST)
      set(each_test EACH_TEST)
    endif()
    tarvo_add_test_suites(${name}_tests ${each_test} PROPERTIES ENVIRONMENT "TARVO_ROOT=${CMAKE_BINARY_DIR}")
  endif()
endfunction()

# Copies resources/<name>/ into the library's framework directory in the
# build tree, laid out as it is installed; the copied paths go to <out>, for
# the target that the library depends on.
function(tarvo_framework_resources name out)
  set(dir ${CMAKE_BINARY_DIR}/Frameworks/${name}.framework/Resources)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/${name}/*)
  set(copied "")
  foreach(file ${files})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/resources/${name} ${file})
    add_custom_command(OUTPUT ${dir}/${relative}
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${dir}/${relative}
      DEPENDS ${file})
    list(APPEND copied ${dir}/${relative})
  endforeach()
  set(${out} ${copied} PARENT_SCOPE)
endfunction()
