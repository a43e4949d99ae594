# tavlen-textutil: the office converter the engine runs where the system converter is absent.
# It is installed beside the engine in the bundle, and links only the base and the platform.
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
file(GLOB KIVO_CONVERTER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/converter/*.cpp)
tavlen_include_root(converter KIVO_CONVERTER_ROOT)
add_executable(tavlen-textutil ${KIVO_CONVERTER_SOURCES})
target_include_directories(tavlen-textutil PRIVATE ${KIVO_CONVERTER_ROOT})
target_compile_options(tavlen-textutil PRIVATE ${KIVO_WARNINGS})
target_link_libraries(tavlen-textutil PRIVATE tavlen_base tavlen_platform PkgConfig::PLIST
                      PkgConfig::LIBZIP PkgConfig::EXPAT OpenSSL::Crypto)
set_target_properties(tavlen-textutil PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIVO_BIN_DIR})
