# The installed tree, laid out as the build tree is: the libraries in
# Executables/, the frameworks with their resources in Frameworks/, the
# headers under include/ by the paths the sources include them by, and a
# CMake package (find_package(Tarvo), one Tarvo:: target per library) and a
# pkg-config file per library that carry everything a program using the
# faces needs (docs/getting-started.md).

set(TARVO_PACKAGE_DIR lib/cmake/Tarvo)
set(TARVO_PKGCONFIG_DIR lib/pkgconfig)

# The name a library has in the package; the runtime's file keeps its own.
function(tarvo_package_name target out)
  if(target STREQUAL "ostrumrt")
    set(${out} runtime PARENT_SCOPE)
  else()
    set(${out} ${target} PARENT_SCOPE)
  endif()
endfunction()

# Installs the library and the headers of its folders, gives it the options
# a program that includes its headers must be compiled with, and writes its
# pkg-config file. LINK: what tarvo_library links it with; INCLUDE: the
# outside header folders its headers include.
function(tarvo_install_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LINK;INCLUDE" ${ARGN})
  tarvo_package_name(${name} exported)
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${exported})
  # A message to nil answers zero only while the compiler keeps the nil
  # test that a face's inline send makes on `this`, in the program's own
  # code as well as in the libraries'.
  target_compile_features(${name} INTERFACE cxx_std_20)
  target_compile_options(${name} INTERFACE -fno-delete-null-pointer-checks
                         "$<INSTALL_INTERFACE:${TARVO_SANITIZER_COMPILE_FLAGS}>")
  target_link_options(${name} INTERFACE "$<INSTALL_INTERFACE:${TARVO_SANITIZER_LINK_FLAGS}>")
  install(TARGETS ${name} EXPORT TarvoTargets LIBRARY DESTINATION Executables)
  foreach(folder ${ARG_FOLDERS})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/ DESTINATION include/${relative}
            FILES_MATCHING PATTERN "*.h"
            PATTERN tests EXCLUDE PATTERN tools EXCLUDE PATTERN fuzz EXCLUDE)
  endforeach()

  set(requires "")
  set(libs "")
  foreach(link ${ARG_LINK})
    if(link STREQUAL "PkgConfig::FFI")
      list(APPEND requires libffi)
    elseif(link STREQUAL "Threads::Threads")
      list(APPEND libs -pthread)
    elseif(TARGET ${link})
      tarvo_package_name(${link} dependency)
      string(TOLOWER "tarvo-${dependency}" dependency)
      list(APPEND requires ${dependency})
    else()
      list(APPEND libs -l${link})
    endif()
  endforeach()
  set(include_cflags "")
  foreach(dir ${ARG_INCLUDE})
    string(APPEND include_cflags " -I${dir}")
  endforeach()
  string(TOLOWER "tarvo-${exported}" module)
  string(REPLACE ";" " " requires "${requires}")
  string(REPLACE ";" " " libs "${libs}")
  string(REPLACE ";" " " sanitizer_cflags "${TARVO_SANITIZER_COMPILE_FLAGS}")
  # The whole set again: a compiler that compiles and links in one command
  # reads the flags in order, and -fsanitize=undefined alone after the
  # exceptions would turn the null check back on.
  string(REPLACE ";" " " sanitizer_libs "${TARVO_SANITIZER_COMPILE_FLAGS}")
  set(library $<TARGET_FILE_BASE_NAME:${name}>)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tarvo.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${module}.pc.in @ONLY)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/pkgconfig/${module}.pc
       INPUT ${CMAKE_BINARY_DIR}/pkgconfig/${module}.pc.in)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${module}.pc DESTINATION ${TARVO_PKGCONFIG_DIR})
endfunction()

# The package itself, once every library is known: the exported targets,
# the package file that finds their outside dependencies, and the
# frameworks' resources (their module libraries install with their targets;
# a framework whose module is not installed is named in the global property
# TARVO_FRAMEWORKS_NOT_INSTALLED and left out whole).
function(tarvo_install_package)
  get_property(left_out GLOBAL PROPERTY TARVO_FRAMEWORKS_NOT_INSTALLED)
  set(excluded "")
  foreach(framework ${left_out})
    list(APPEND excluded PATTERN ${framework}.framework EXCLUDE)
  endforeach()
  install(EXPORT TarvoTargets NAMESPACE Tarvo:: DESTINATION ${TARVO_PACKAGE_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/TarvoConfig.cmake DESTINATION ${TARVO_PACKAGE_DIR})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/Frameworks/ DESTINATION Frameworks PATTERN "*.so" EXCLUDE ${excluded})
  # The page a newcomer starts from, built and run against this tree
  # installed in a temporary prefix, with CMake and with pkg-config. A
  # ThreadSanitizer tree holds only the tests that use threads.
  if(TARVO_TESTS AND NOT TARVO_TSAN)
    add_test(NAME GettingStartedPage
             COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/package_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                     ${CMAKE_CXX_COMPILER})
    # Among the longest tests, so CTest starts it first (COST, about its
    # seconds on two cores).
    set_tests_properties(GettingStartedPage PROPERTIES TIMEOUT 300 COST 12)
  endif()
endfunction()
