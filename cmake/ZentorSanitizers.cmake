# Sanitizer builds (the presets "asan" and "tsan" choose them; run on demand,
# not in CI). Everything of ours is instrumented, test programs included; Qt,
# OpenSSL and the C library are the system's uninstrumented ones.
#
#   address  AddressSanitizer with UndefinedBehaviorSanitizer (leak detection
#            on); undefined behaviour stops the program like a memory error.
#   thread   ThreadSanitizer.
#
# Defines ZENTOR_SANITIZER_REPORT_DIR: the folder where the sanitizer reports
# of the zentor processes that the tests start are written.

set(ZENTOR_SANITIZE "" CACHE STRING "Sanitizer build: address (with undefined), thread, or empty for none")
set_property(CACHE ZENTOR_SANITIZE PROPERTY STRINGS "" address thread)

if(ZENTOR_SANITIZE STREQUAL "address")
  set(sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(ZENTOR_SANITIZE STREQUAL "thread")
  set(sanitizer_flags -fsanitize=thread)
elseif(ZENTOR_SANITIZE)
  message(FATAL_ERROR "ZENTOR_SANITIZE is \"${ZENTOR_SANITIZE}\"; it takes address, thread or nothing")
endif()

if(ZENTOR_SANITIZE)
  # Frame pointers give whole stacks in the reports at little cost. GCC's
  # maybe-uninitialized analysis runs on the instrumented code and reports
  # std::optional members that are always set; the normal build keeps it.
  add_compile_options(${sanitizer_flags} -fno-omit-frame-pointer -Wno-maybe-uninitialized)
  add_link_options(${sanitizer_flags})
  set(ZENTOR_SANITIZER_REPORT_DIR ${PROJECT_BINARY_DIR}/sanitizer-reports)
  file(MAKE_DIRECTORY ${ZENTOR_SANITIZER_REPORT_DIR})
  message(STATUS "Sanitizer build (${ZENTOR_SANITIZE}); reports of started zentor processes go to ${ZENTOR_SANITIZER_REPORT_DIR}")
endif()
