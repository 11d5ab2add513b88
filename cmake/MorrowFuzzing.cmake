# The libFuzzer build (MORROW_LIBFUZZER=ON, the "fuzz" preset, `make fuzz`).
#
# libFuzzer steers by the coverage of the code an input reaches, so every library a fuzz target
# links must carry the coverage instrumentation, not only the target's own file: everything is
# compiled with -fsanitize=fuzzer-no-link (coverage counters, comparison tracing) plus
# AddressSanitizer and UBSan, and only the fuzz targets link libFuzzer itself (morrow_fuzz adds
# -fsanitize=fuzzer). Programs that are not fuzz targets (the seed generators) link the
# sanitizer runtimes, whose no-op coverage callbacks satisfy the instrumentation.
#
# Without MORROW_LIBFUZZER (GCC, the test preset) nothing here applies: each fuzz target links
# a small runner and replays its seeds as a regression test.
option(MORROW_LIBFUZZER "Build the fuzz targets with libFuzzer, every library instrumented (clang only)" OFF)

if(MORROW_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MORROW_LIBFUZZER needs clang for C and C++ (the \"fuzz\" preset sets it); "
                        "this is ${CMAKE_CXX_COMPILER_ID}")
  endif()
  if(MORROW_SANITIZE OR MORROW_TSAN)
    message(FATAL_ERROR "MORROW_LIBFUZZER brings its own sanitizers; leave MORROW_SANITIZE and MORROW_TSAN off")
  endif()
  # -fno-sanitize=function: with the coverage instrumentation, clang 14 cannot emit the
  # function-type check's prologue data for some sources ("Cannot represent a difference across
  # sections", FileUtils.cpp and ConfigFile.cpp); it is the one UBSan check left out.
  add_compile_options(
    -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize=function
    -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Set by morrow_fuzz, one element per fuzz target: "<name>|<seed folder>|<seed folder>...".
set_property(GLOBAL PROPERTY MORROW_FUZZ_TARGETS "")

# After the fuzz folders: the list of targets that scripts/fuzz.sh reads, and the target that
# builds them all ("fuzzers").
function(morrow_fuzz_manifest)
  get_property(entries GLOBAL PROPERTY MORROW_FUZZ_TARGETS)
  set(lines "")
  set(targets "")
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(APPEND targets ${name})
    string(APPEND lines "${name}\t$<TARGET_FILE:${name}>")
    list(LENGTH fields count)
    if(count GREATER 1)
      list(SUBLIST fields 1 -1 seeds)
      foreach(seed IN LISTS seeds)
        string(APPEND lines "\t${seed}")
      endforeach()
    endif()
    string(APPEND lines "\n")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzz-targets.tsv" CONTENT "${lines}")
  if(targets)
    add_custom_target(fuzzers DEPENDS ${targets})
  endif()
endfunction()
