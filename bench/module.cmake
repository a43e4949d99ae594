# Benchmarks: each bench/*_bench.cpp is a Google Benchmark program linked with the engine
# library. They are built with the bundle but never run by the tests; the side-by-side
# runs against peers are the shell scripts beside them.
find_package(benchmark REQUIRED)
file(GLOB KIVO_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench.cpp)
foreach(src ${KIVO_BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE ${KIVO_WARNINGS})
  target_link_libraries(${name} PRIVATE tavlen_server benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endforeach()
