# Warnings and sanitizers for our own targets only, set in one place.
function(scribolta_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(SCRIBOLTA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(SCRIBOLTA_SANITIZE)
  add_compile_options(-fsanitize=${SCRIBOLTA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${SCRIBOLTA_SANITIZE})
endif()

# Fuzz builds instrument every target for coverage, not only the fuzz
# executables: libFuzzer is guided by the edges it sees in the code under test.
if(SCRIBOLTA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# scribolta_module(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One library per module, exported as scribolta::<name>; headers are included
# as "<module>/<File>.h" from src/.
function(scribolta_module name)
  cmake_parse_arguments(M "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  add_library(scribolta::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_PUBLIC_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  scribolta_target_options(${name})
endfunction()

# scribolta_tests(<module> SOURCES ... [DEPS ...]): one GoogleTest executable
# per module, every test case registered with CTest under the module's label.
function(scribolta_tests module)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  set(exe ${module}_tests)
  add_executable(${exe} ${T_SOURCES})
  target_link_libraries(${exe} PRIVATE scribolta::${module} ${T_DEPS} GTest::gmock GTest::gtest_main)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  scribolta_target_options(${exe})
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${module}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# scribolta_feature(<name> [DEPS ...]): a desktop feature's interface, a
# header-only library exported as scribolta::<name>, for features whose
# implementation has not landed yet.
function(scribolta_feature name)
  cmake_parse_arguments(F "" "" "DEPS" ${ARGN})
  add_library(${name} INTERFACE)
  add_library(scribolta::${name} ALIAS ${name})
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} INTERFACE ${F_DEPS})
endfunction()
