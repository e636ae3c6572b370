# How test programs are compiled: they are most of the code the build
# compiles, and they run for seconds, so they build without heavy
# optimisation and parse GoogleTest and the system headers once per
# program family through a precompiled header. The libraries they test
# keep the build type's optimisation.
find_package(GTest REQUIRED)

set(TETHYRA_TEST_HEADERS
  <gtest/gtest.h> <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib>
  <cstring> <filesystem> <fstream> <functional> <map> <memory> <random>
  <sstream> <string> <vector> <unistd.h> <GL/gl.h> <GL/glu.h>)

# ccache may reuse results of precompiled-header builds only when told
# that macros defined on the command line and __TIME__ are accounted for.
if(CCACHE_PROGRAM)
  set(TETHYRA_TEST_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
endif()

# Test sources are compiled a few to a unity file: each then pays the
# precompiled header's load and GoogleTest's common instantiations once
# per batch instead of once per file. Names a test file keeps to itself
# must therefore be unique in its folder (helpers in anonymous namespaces
# included). X11's Button1..3 macros, which a test that draws brings in,
# are dropped after each file so that the next can use the event codes of
# those names.
set(TETHYRA_TEST_UNITY_BATCH 4 CACHE STRING "Test sources compiled together in one unity file")

# Compile options of every test program: no optimisation, and line tables
# only (failures and sanitizer reports still name file and line).
function(tethyra_test_options target)
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-O0;-g1>"
    # GCC takes a test file included into a unity file for a header, and
    # would warn of every fixture in an anonymous namespace.
    "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE ${TETHYRA_TEST_UNITY_BATCH}
    UNITY_BUILD_CODE_AFTER_INCLUDE "#undef Button1\n#undef Button2\n#undef Button3")
  if(TETHYRA_TEST_LAUNCHER)
    set_target_properties(${target} PROPERTIES
      C_COMPILER_LAUNCHER "${TETHYRA_TEST_LAUNCHER}"
      CXX_COMPILER_LAUNCHER "${TETHYRA_TEST_LAUNCHER}")
  endif()
endfunction()
