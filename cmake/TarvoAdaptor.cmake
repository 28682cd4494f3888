# A database adaptor: a module library inside <name>.framework of the build
# tree, laid out as it is installed, which the access layer loads by its
# adaptor name. Nothing links against it but its own test program, which
# links the built file by path so that its tests can use the adaptor's
# classes directly; loading it again by name then finds the same library.
#   LINK: the client library it calls;
#   NOT_INSTALLED: built on a client stand-in, the module serves the tests
#     only, and `cmake --install` leaves its framework out whole;
#   TEST_SOURCES, TEST_LINK: what its test program adds to the folder's
#     tests/ and to the access layer's raise and log helpers;
#   TEST_PROPERTIES: set on every test suite (tarvo_add_test_suites).
function(tarvo_adaptor name)
  cmake_parse_arguments(ARG "NOT_INSTALLED" "" "LINK;TEST_SOURCES;TEST_LINK;TEST_PROPERTIES" ${ARGN})
  set(framework_dir ${CMAKE_BINARY_DIR}/Frameworks/${name}.framework)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} MODULE ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  tarvo_bind_own_calls(${name})
  tarvo_load_late(${name})
  tarvo_fuzz_coverage(${name})
  target_link_libraries(${name} PRIVATE Keelson OVControl OVAccess ${ARG_LINK})
  tarvo_precompile(${name} ${TARVO_OVACCESS_PCH})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${framework_dir}
    OUTPUT_NAME ${name}
    INSTALL_RPATH "$ORIGIN/../../Executables")
  if(ARG_NOT_INSTALLED)
    set_property(GLOBAL APPEND PROPERTY TARVO_FRAMEWORKS_NOT_INSTALLED ${name})
  else()
    install(TARGETS ${name} LIBRARY DESTINATION Frameworks/${name}.framework)
  endif()
  tarvo_framework_resources(${name} resources)
  add_custom_target(${name}Resources DEPENDS ${resources})
  add_dependencies(${name} ${name}Resources)

  if(NOT TARVO_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  tarvo_test_sources(tests ${tests})
  if(NOT tests)
    return()
  endif()
  add_executable(${name}_tests ${tests} ${CMAKE_SOURCE_DIR}/ovaccess/model/tests/ovaccess_fixtures.cpp
    ${ARG_TEST_SOURCES})
  add_dependencies(${name}_tests ${name})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR})
  # Given as a linker argument: CMake would turn a path inside a directory
  # named *.framework into a framework search.
  target_link_libraries(${name}_tests PRIVATE
    "-Wl,$<TARGET_FILE:${name}>" OVAccess ${ARG_LINK} ${ARG_TEST_LINK} GTest::gtest GTest::gtest_main Threads::Threads)
  tarvo_test_environment(${name}_tests)
  tarvo_test_checks(${name}_tests)
  tarvo_precompile(${name}_tests ${TARVO_OVACCESS_PCH} ${TARVO_OVACCESS_TEST_PCH})
  if(ARG_TEST_PROPERTIES)
    tarvo_add_test_suites(${name}_tests PROPERTIES ${ARG_TEST_PROPERTIES})
  else()
    tarvo_add_test_suites(${name}_tests)
  endif()
endfunction()
