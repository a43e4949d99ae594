# tavlen-textutil: the office converter the engine runs where the system converter is absent.
# It is installed beside the engine in the bundle. Its modules are a library above the base
# and the platform only (so the unit tests link them too); main.cpp is the program.
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
tavlen_layer(converter EXCLUDE main.cpp LAYERS base platform
  LIBRARIES PkgConfig::PLIST PkgConfig::LIBZIP PkgConfig::EXPAT OpenSSL::Crypto)
add_executable(tavlen-textutil ${CMAKE_SOURCE_DIR}/engine/converter/main.cpp)
target_compile_options(tavlen-textutil PRIVATE ${KIVO_WARNINGS})
target_link_libraries(tavlen-textutil PRIVATE tavlen_converter)
set_target_properties(tavlen-textutil PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIVO_BIN_DIR})
