# Build helpers shared by every folder of the tree.

# Flags of every project target: warnings, and narrow literals in code page 949
# (the plain CP949 form cannot compile the C++20 standard library).
function(tarvelo_apply_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra "-fexec-charset=CP949//TRANSLIT")
endfunction()

# tarvelo_library(<name> [DEPS <targets>...])
# A static library from every .cpp of the calling folder (an interface library while
# the folder has no source yet). The target is tarvelo_<name>; src/ is the include root.
function(tarvelo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target tarvelo_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
    tarvelo_apply_flags(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()
endfunction()

# tarvelo_test(<name> [DEPS <targets>...])
# One GoogleTest program from every .cpp of the calling test folder; each test case is
# registered with CTest and runs in its own process.
function(tarvelo_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${name})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tarvelo_testsupport GTest::gtest_main GTest::gmock)
  tarvelo_apply_flags(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARVELO_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 300)
endfunction()

# tarvelo_benchmark(<name> <sources> [DEPS <targets>...]): a Google Benchmark program,
# built with the tests and run by hand or by scripts/bench.
function(tarvelo_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  set(target bench_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  tarvelo_apply_flags(${target})
endfunction()
