# Project-wide compiler settings and the helpers every folder uses.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# The linker from LLVM links the test programs' debug information several
# times faster than the default one.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ORVIX_HAVE_LLD)
if(ORVIX_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra)
if(ORVIX_LINE_TABLES)
  add_compile_options(-g1)
endif()
if(ORVIX_WERROR)
  add_compile_options(-Werror)
endif()
if(ORVIX_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVIX_FUZZ needs clang (libFuzzer)")
  endif()
  # Every object carries the fuzzer's coverage counters, so inputs that reach
  # new code in the channel model count as well as those in the SCPI core.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVIX_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# Adds every source file of the calling folder to TARGET.
function(orvix_folder_sources target)
  file(GLOB _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  if(_srcs)
    target_sources(${target} PRIVATE ${_srcs})
  endif()
endfunction()

# A shared library from the calling folder's sources, exporting only what its
# export macro marks.
function(orvix_shared_library name)
  add_library(${name} SHARED)
  orvix_folder_sources(${name})
  orvix_ensure_sources(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  # Header-only helpers of platform/ (little-endian records) are shared.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  string(TOUPPER ${name} _up)
  target_compile_definitions(${name} PRIVATE ${_up}_BUILDING=1)
endfunction()

# One GoogleTest program for the calling test folder: every .cpp in it. CTest
# runs each test case as a process of its own, but the cases whose names
# match ONE_PROCESS (a GoogleTest filter) together as the one test
# NAME.SUFFIX, SUFFIX being the pattern without its stars: cases that share
# a costly helper process (scikit-rf) start it once.
#   orvix_test(NAME LIBS lib... [LABELS label...] [ONE_PROCESS pattern])
function(orvix_test name)
  cmake_parse_arguments(T "" "ONE_PROCESS" "LIBS;LABELS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  if(ORVIX_TSAN)
    list(APPEND _srcs ${CMAKE_SOURCE_DIR}/tests/tsan_suppressions.cpp)
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  if(NOT T_LABELS)
    set(T_LABELS ${name})
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen;ORVIX_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ORVIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  set(_filter "")
  if(T_ONE_PROCESS)
    set(_filter TEST_FILTER "-${T_ONE_PROCESS}")
    string(REPLACE "*" "" _suffix "${T_ONE_PROCESS}")
    add_test(NAME ${name}.${_suffix} COMMAND ${name} --gtest_filter=${T_ONE_PROCESS})
    set_tests_properties(${name}.${_suffix} PROPERTIES
      LABELS "${T_LABELS}" ENVIRONMENT "${_env}" WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    ${_filter}
    PROPERTIES LABELS "${T_LABELS}"
               ENVIRONMENT "${_env}")
endfunction()

# A Google Benchmark program from the given sources; CTest runs it once,
# briefly, to show that it builds and runs (timings are read by people, not
# asserted).
function(orvix_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(BUILD_TESTING)
    add_test(NAME ${name}_runs COMMAND ${name} --benchmark_min_time=0.001)
    set_tests_properties(${name}_runs PROPERTIES LABELS bench)
  endif()
endfunction()

# A library whose folder has no source yet still builds (as an empty one).
function(orvix_ensure_sources target)
  get_target_property(_s ${target} SOURCES)
  if(NOT _s)
    set(_empty ${CMAKE_BINARY_DIR}/orvix_empty.cpp)
    if(NOT EXISTS ${_empty})
      file(WRITE ${_empty} "")
    endif()
    target_sources(${target} PRIVATE ${_empty})
  endif()
endfunction()

# One folder of the program as a static library: every source of the folder,
# linking only the folders below it (their order is in docs/architecture.md;
# scripts/check-layers holds every folder to it).
#   orvix_layer(NAME LINKS target...)
function(orvix_layer name)
  cmake_parse_arguments(L "" "" "LINKS" ${ARGN})
  add_library(orvix_${name} STATIC)
  orvix_folder_sources(orvix_${name})
  orvix_ensure_sources(orvix_${name})
  target_include_directories(orvix_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  set_target_properties(orvix_${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(orvix_${name} PUBLIC ${L_LINKS})
endfunction()
