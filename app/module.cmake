# The app's toolkit-free half: the core's decisions (kivo_core), the settings file
# (kivo_settings), and the core's tests against a fake platform. Toolkit targets live in
# app/platform/wx/module.cmake.
file(GLOB KIVO_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/core/*.cpp)
add_library(kivo_core STATIC ${KIVO_CORE_SOURCES})
target_include_directories(kivo_core PUBLIC ${CMAKE_SOURCE_DIR}/app)
target_compile_options(kivo_core PRIVATE ${KIVO_WARNINGS})
target_link_libraries(kivo_core PUBLIC nlohmann_json::nlohmann_json PkgConfig::ICU)

add_library(kivo_settings STATIC ${CMAKE_SOURCE_DIR}/app/platform/settings_file.cpp)
target_include_directories(kivo_settings PUBLIC ${CMAKE_SOURCE_DIR}/app)
target_compile_options(kivo_settings PRIVATE ${KIVO_WARNINGS})
target_link_libraries(kivo_settings PUBLIC nlohmann_json::nlohmann_json)

if(EXISTS ${CMAKE_SOURCE_DIR}/app/platform/wx/module.cmake)
  include(${CMAKE_SOURCE_DIR}/app/platform/wx/module.cmake)
endif()

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB KIVO_CORE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/tests/core_*.cpp)
add_executable(kivo_core_tests ${KIVO_CORE_TEST_SOURCES})
target_compile_options(kivo_core_tests PRIVATE ${KIVO_WARNINGS})
target_link_libraries(kivo_core_tests PRIVATE kivo_core kivo_settings GTest::gtest_main GTest::gmock)
gtest_discover_tests(kivo_core_tests DISCOVERY_MODE PRE_TEST)
