# Shared build settings for every target of the project.
add_library(tarnwick_options INTERFACE)
target_compile_options(tarnwick_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(TARNWICK_WERROR)
  target_compile_options(tarnwick_options INTERFACE -Werror)
endif()
if(TARNWICK_SANITIZE)
  target_compile_options(tarnwick_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tarnwick_options INTERFACE -fsanitize=address,undefined)
endif()

# tarnwick_library(<name> SOURCES ... [DEPS ...]): a static library named tw_<name> rooted at src/.
function(tarnwick_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tw_${name} STATIC ${ARG_SOURCES})
  target_include_directories(tw_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tw_${name} PUBLIC tarnwick_options ${ARG_DEPS})
endfunction()

# tarnwick_test(<name> SOURCES ... [DEPS ...]): a GoogleTest executable registered with CTest.
function(tarnwick_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE tarnwick_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Listing the tests when CTest runs, not after each link: a rebuilt binary is ready as soon as it is linked.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
