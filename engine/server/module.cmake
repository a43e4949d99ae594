# The server layer on top: command line, start-up, the gate and its route table, the
# connection loop, background tasks, the page and its routes, standalone views. main.cpp is
# the composition root of tavlen-engine.
tavlen_layer(server EXCLUDE main.cpp LAYERS base platform store edit
  LIBRARIES Boost::headers ${CMAKE_DL_LIBS})

add_executable(tavlen-engine ${CMAKE_SOURCE_DIR}/engine/server/main.cpp)
target_compile_options(tavlen-engine PRIVATE ${KIVO_WARNINGS})
target_link_libraries(tavlen-engine PRIVATE tavlen_server)
# -rdynamic keeps function names in the stack traces that the failure guard logs.
target_link_options(tavlen-engine PRIVATE -rdynamic)
set_target_properties(tavlen-engine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIVO_BIN_DIR})

# The view shim's scripts (engine/web/shim) bundled into a header the server compiles in.
find_program(KIVO_NODE node REQUIRED)
file(GLOB KIVO_SHIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/web/shim/*)
set(KIVO_SHIM_HEADER ${KIVO_GEN_DIR}/server/view_shim_block.h)
add_custom_command(
  OUTPUT ${KIVO_SHIM_HEADER}
  COMMAND ${KIVO_NODE} ${CMAKE_SOURCE_DIR}/engine/web/shim/embed.mjs ${KIVO_SHIM_HEADER}
  DEPENDS ${KIVO_SHIM_SOURCES} ${CMAKE_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Building the view shim's scripts into the engine"
  VERBATIM)
target_sources(tavlen_server PRIVATE ${KIVO_SHIM_HEADER})
target_include_directories(tavlen_server PRIVATE ${KIVO_GEN_DIR})
