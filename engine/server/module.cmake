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
