# Helpers that keep each folder's CMakeLists.txt short.
#
#   morrow_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#     A static library. The repository root is its public include directory, so
#     headers are included by their path: #include "framework/config/ConfigFile.h".
#
#   morrow_test(<target> SOURCES ... [DEPS ...] [LABELS unit|integration|slow])
#     A GoogleTest executable under tests/; every test case becomes its own ctest test.
#
#   morrow_fuzz(<target> SOURCES ... [DEPS ...] CORPUS <dir> [SEED_GENERATOR <source>])
#     A fuzz entry point (LLVMFuzzerTestOneInput). With MORROW_LIBFUZZER it links libFuzzer and
#     joins the list scripts/fuzz.sh runs (cmake/MorrowFuzzing.cmake). Otherwise it links a small
#     runner that feeds every file of the seed corpus, registered as a regression test. With
#     SEED_GENERATOR, that program (built with the same DEPS) writes further seeds into the
#     build folder at build time — binary seeds are never committed — replayed as
#     <test>.generated.

function(morrow_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

function(morrow_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} morrow_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # The shared precompiled header is built -fPIC (a library); the test executable must match.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIC)
  target_precompile_headers(${target} REUSE_FROM morrow_test_pch)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300
    DISCOVERY_MODE PRE_TEST)
endfunction()

function(morrow_fuzz target)
  cmake_parse_arguments(ARG "" "CORPUS;SEED_GENERATOR" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  set(generated "")
  if(ARG_SEED_GENERATOR)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/corpus)
    add_executable(${target}_seeds ${ARG_SEED_GENERATOR})
    target_link_libraries(${target}_seeds PRIVATE ${ARG_DEPS})
    add_custom_command(
      OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/corpus.stamp
      COMMAND ${target}_seeds ${generated}
      COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_CURRENT_BINARY_DIR}/corpus.stamp
      DEPENDS ${target}_seeds
      COMMENT "Generating the ${target} seeds")
    add_custom_target(${target}_corpus ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/corpus.stamp)
    add_dependencies(${target} ${target}_corpus)
  endif()
  if(MORROW_LIBFUZZER)
    # The libraries carry the coverage instrumentation already (MorrowFuzzing.cmake); this
    # links libFuzzer's main.
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set(seeds ${ARG_CORPUS})
    if(generated)
      list(APPEND seeds ${generated})
    endif()
    list(JOIN seeds "|" seeds)
    set_property(GLOBAL APPEND PROPERTY MORROW_FUZZ_TARGETS "${target}|${seeds}")
  else()
    target_link_libraries(${target} PRIVATE morrow_fuzz_runner)
    add_test(NAME fuzz.${target} COMMAND ${target} ${ARG_CORPUS})
    set_tests_properties(fuzz.${target} PROPERTIES LABELS unit TIMEOUT 300)
    if(generated)
      add_test(NAME fuzz.${target}.generated COMMAND ${target} ${generated})
      set_tests_properties(fuzz.${target}.generated PROPERTIES LABELS unit TIMEOUT 300)
    endif()
  endif()
endfunction()
