# Helpers that keep every component and test suite built the same way.

add_library(zentor_warnings INTERFACE)
target_compile_options(zentor_warnings INTERFACE -Wall -Wextra $<$<BOOL:${ZENTOR_WERROR}>:-Werror>)

# zentor_add_component(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Makes the static library zentor_<name>; headers are included as "<name>/<file>.h".
function(zentor_add_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(zentor_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zentor_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zentor_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE zentor_warnings ${ARG_PRIVATE_LIBS})
endfunction()

# zentor_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT <seconds>])
# One GoogleTest executable per component; tests are discovered when ctest runs.
# A test's CTest name is its GoogleTest name: parameter values stay out of it,
# each parameterised suite names its cases (see support/cases/case_name.h).
# TIMEOUT (default 120) is the time after which ctest takes a test for hung;
# a sanitizer build runs about three times slower and gets three times as
# long, so that a busy machine does not pass a slow test off as a hung one.
function(zentor_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(ZENTOR_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zentor_warnings ${ARG_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
