# Shared build helpers.

set(EVK_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

function(evk_target_defaults target)
  target_compile_options(${target} PRIVATE ${EVK_WARNINGS})
  if(EVK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(EVK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${EVK_SANITIZE} -fno-omit-frame-pointer
                                             -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${EVK_SANITIZE})
    # Instrumented loops cannot always take the vector form that a simd
    # pragma asks for; clang reports each one, which is no fault of the code.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE -Wno-pass-failed)
    endif()
  endif()
endfunction()

# evk_platform_library(<role> SOURCES <files...> [DEPS <targets...>])
# Declares the shared library evkp_<role> for one platform stand-in.
function(evk_platform_library role)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target evkp_${role})
  # Sources not written yet are skipped, so that a folder under construction
  # does not stop the rest of the tree from configuring.
  set(sources)
  foreach(src ${ARG_SOURCES})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src} OR IS_ABSOLUTE ${src})
      list(APPEND sources ${src})
    else()
      message(WARNING "${target}: missing source ${src}")
    endif()
  endforeach()
  if(NOT sources)
    message(WARNING "${target}: no sources yet; not built")
    return()
  endif()
  add_library(${target} SHARED ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform)
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  evk_target_defaults(${target})
  set_property(GLOBAL APPEND PROPERTY EVK_PLATFORM_LIBS ${target})
endfunction()

function(evk_get_platform_libs out)
  get_property(libs GLOBAL PROPERTY EVK_PLATFORM_LIBS)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# evk_add_test(<name> SOURCES <files...> [LIBS <targets...>])
function(evk_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  # Every test program runs in a home folder of its own (tests/support/test_home.cpp).
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/test_home.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} evkp_prefs GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/tests)
  evk_target_defaults(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "EVK_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
endfunction()
