# vidmora_add_test(<name> LABEL <area> SOURCES <files...> [LIBS <targets...>]
#                  [TIMEOUT <seconds>] [SERIAL] [FILTER <gtest filter>])
#
# Builds one GoogleTest executable and registers each of its tests with ctest
# under the area's label. Tests are listed when ctest runs (PRE_TEST), not at
# build time, so tests that need an X server build without one. SERIAL tests
# run alone: a real player on a loaded machine misses its time budget.
# FILTER leaves tests out of the list, e.g. the half of a test that its
# other half runs inside namespaces of its own.
function(vidmora_add_test name)
  cmake_parse_arguments(T "SERIAL" "LABEL;TIMEOUT;FILTER" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "vidmora_add_test(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    VIDMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VIDMORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  set(filter)
  if(T_FILTER)
    set(filter TEST_FILTER ${T_FILTER})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    ${filter}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${serial})
endfunction()

# vidmora_add_test_program(<name> SOURCES <files...> [LIBS <targets...>])
#
# A program the tests run or a developer runs by hand (a demo, a snapshot
# maker, a helper peer): built with the tree's include root, never
# registered with ctest and never installed.
function(vidmora_add_test_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
endfunction()
