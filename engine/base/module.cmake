# The foundation layer: results, UTF-8 and GB18030, paths and file reading, the JSON writer,
# logging, HTTP types and writers, content types, sniffing, random tokens, the `server` record.
# It links nothing of ours.
tavlen_layer(base)
target_link_libraries(tavlen_base PUBLIC Threads::Threads)

# The GB18030 tables are generated at build time from the standard's indexes: the copy
# committed under engine/base/data is preferred, the shared data folder beside the
# checkout is the fallback.
set(KIVO_GB_DATA ${CMAKE_SOURCE_DIR}/engine/base/data)
if(NOT EXISTS ${KIVO_GB_DATA}/index-gb18030.txt)
  set(KIVO_GB_DATA ${CMAKE_SOURCE_DIR}/../shared/data/whatwg-encoding)
endif()
set(KIVO_GB_INDEX ${KIVO_GB_DATA}/index-gb18030.txt)
set(KIVO_GB_RANGES ${KIVO_GB_DATA}/index-gb18030-ranges.txt)
set(KIVO_GB_TABLES ${KIVO_GEN_DIR}/base/gb18030_tables.inc)
file(MAKE_DIRECTORY ${KIVO_GEN_DIR}/base)

add_executable(gb18030_tablegen ${CMAKE_SOURCE_DIR}/engine/base/tools/gb18030_tablegen.cpp)
target_compile_options(gb18030_tablegen PRIVATE ${KIVO_WARNINGS})
set_target_properties(gb18030_tablegen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

add_custom_command(
  OUTPUT ${KIVO_GB_TABLES}
  COMMAND gb18030_tablegen ${KIVO_GB_INDEX} ${KIVO_GB_RANGES} ${KIVO_GB_TABLES}
  DEPENDS gb18030_tablegen ${KIVO_GB_INDEX} ${KIVO_GB_RANGES}
  COMMENT "Generating the GB18030 tables"
  VERBATIM)
target_sources(tavlen_base PRIVATE ${KIVO_GB_TABLES})
target_include_directories(tavlen_base PRIVATE ${KIVO_GEN_DIR})

# Prints our decoding of every one- and two-byte sequence and of the four-byte ranges, for
# the browser test that compares it with an independent decoder. Not part of the bundle.
add_executable(gb18030_dump ${CMAKE_SOURCE_DIR}/engine/base/tools/gb18030_dump.cpp)
target_compile_options(gb18030_dump PRIVATE ${KIVO_WARNINGS})
target_link_libraries(gb18030_dump PRIVATE tavlen_base)
set_target_properties(gb18030_dump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
