# Fuzz targets: each a LLVMFuzzerTestOneInput over one of the engine's or the updater's parsers,
# with a seed corpus in <folder>/corpus/<name> (past failures kept there as well). In a fuzzer
# build (KIVO_SANITIZE=fuzzer, scripts/fuzz) they are libFuzzer programs; in every other build
# they replay their corpus once, as the test fuzz.replay.<name>, and the plain build's test
# fuzz.libfuzzer runs every one under libFuzzer for a short while.
add_library(kivo_fuzz_support STATIC ${CMAKE_SOURCE_DIR}/engine/fuzz/fuzz_support.cpp)
target_include_directories(kivo_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/engine/fuzz)
target_compile_options(kivo_fuzz_support PRIVATE ${KIVO_WARNINGS})
add_custom_target(kivo_fuzzers)

function(kivo_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES")
  set(folder ${CMAKE_CURRENT_LIST_DIR})
  set(target fuzz_${name})
  add_executable(${target} ${folder}/${name}_fuzz.cpp)
  target_compile_options(${target} PRIVATE ${KIVO_WARNINGS})
  target_compile_definitions(${target} PRIVATE KIVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE kivo_fuzz_support ${arg_LIBRARIES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(KIVO_SANITIZE STREQUAL "fuzzer")
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/engine/fuzz/replay_main.cpp)
    add_test(NAME fuzz.replay.${name} COMMAND ${target} ${folder}/corpus/${name})
  endif()
  add_dependencies(kivo_fuzzers ${target})
endfunction()

kivo_fuzz_target(connection LIBRARIES tavlen_server)
kivo_fuzz_target(paths LIBRARIES tavlen_base)
kivo_fuzz_target(text LIBRARIES tavlen_store)
kivo_fuzz_target(json_bodies LIBRARIES tavlen_edit)
kivo_fuzz_target(docx LIBRARIES tavlen_store PkgConfig::LIBZIP)
kivo_fuzz_target(cards LIBRARIES tavlen_store)
kivo_fuzz_target(view_shim LIBRARIES tavlen_server)
kivo_fuzz_target(mime_sniff LIBRARIES tavlen_base)

# 15 s per target, two at a time, in a clang build tree inside this one (its corpus grows from
# run to run there). It takes both cores of a small machine while it runs.
if(KIVO_SANITIZE STREQUAL "")
  add_test(NAME fuzz.libfuzzer
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz --seconds 15 --jobs 2 --tree ${CMAKE_BINARY_DIR}/libfuzzer)
  set_tests_properties(fuzz.libfuzzer PROPERTIES TIMEOUT 3600 PROCESSORS 2)
endif()
