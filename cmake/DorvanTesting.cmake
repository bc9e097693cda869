# dorvan_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
#
# One GoogleTest executable; its cases are registered with CTest one by one, so
# `ctest -j` spreads them and `ctest -L concurrency` picks the ThreadSanitizer set.
function(dorvan_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT DORVAN_BUILD_TESTS)
    return()
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    DORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    DORVAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
  if("concurrency" IN_LIST T_LABELS AND TARGET concurrency-tests)
    add_dependencies(concurrency-tests ${name})
  endif()
endfunction()
