# find_package(Tarvo): the libraries of an installed tree as imported
# targets Tarvo::runtime, Tarvo::Keelson, Tarvo::OVControl, Tarvo::OVAccess,
# Tarvo::Lexorin and Tarvo::Velora (with Tarvo::portemul and
# Tarvo::registry beneath them), Tarvo::sqlstandin, the database client
# stand-ins' engine, and Tarvo::informixclient and Tarvo::oraclecall on it,
# and Tarvo::javavm, the Java virtual machine's older interface (its
# headers include jni.h, whose folders it carries; libjvm it finds itself).
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(PkgConfig)
if(NOT TARGET PkgConfig::FFI)
  pkg_check_modules(FFI REQUIRED IMPORTED_TARGET libffi)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/TarvoTargets.cmake)
