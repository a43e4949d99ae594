# Kivo on wxWidgets 3.2 and WebKitGTK: the platform (kivo_platform_wx), the app executable in
# the bundle, and the window tests under Xvfb. The native WebKitGTK calls link webkit2gtk-4.0,
# the one wxWebView itself uses.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview core base)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.0)

file(GLOB KIVO_WX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/platform/wx/*.cpp)
list(REMOVE_ITEM KIVO_WX_SOURCES ${CMAKE_SOURCE_DIR}/app/platform/wx/main.cpp)
add_library(kivo_platform_wx STATIC ${KIVO_WX_SOURCES})
target_include_directories(kivo_platform_wx PUBLIC ${CMAKE_SOURCE_DIR}/app)
target_include_directories(kivo_platform_wx SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(kivo_platform_wx PRIVATE ${wxWidgets_DEFINITIONS})
target_compile_options(kivo_platform_wx PRIVATE ${KIVO_WARNINGS} ${wxWidgets_CXX_FLAGS})
target_link_libraries(kivo_platform_wx PUBLIC kivo_settings ${wxWidgets_LIBRARIES}
  PkgConfig::WEBKITGTK)

add_executable(Kivo ${CMAKE_SOURCE_DIR}/app/platform/wx/main.cpp)
target_include_directories(Kivo SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(Kivo PRIVATE ${wxWidgets_DEFINITIONS})
target_compile_options(Kivo PRIVATE ${KIVO_WARNINGS} ${wxWidgets_CXX_FLAGS})
target_link_libraries(Kivo PRIVATE kivo_core kivo_platform_wx)
set_target_properties(Kivo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIVO_BIN_DIR})
add_dependencies(Kivo tavlen-engine)

# The window tests: the bundle's Kivo under Xvfb, observed through its state log, /proc and X,
# and its engine through the engine tests' HTTP client.
pkg_check_modules(XTEST REQUIRED IMPORTED_TARGET x11 xtst)
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB KIVO_WINDOW_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/tests/window_*.cpp)
add_executable(kivo_window_tests ${KIVO_WINDOW_TEST_SOURCES}
  ${CMAKE_SOURCE_DIR}/engine/tests/harness.cpp)
target_include_directories(kivo_window_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(kivo_window_tests PRIVATE ${KIVO_WARNINGS})
target_compile_definitions(kivo_window_tests PRIVATE KIVO_BUNDLE_DIR="${KIVO_BUNDLE}"
  KIVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(kivo_window_tests PRIVATE PkgConfig::XTEST PkgConfig::LIBZIP GTest::gtest_main
  GTest::gmock)
add_dependencies(kivo_window_tests Kivo tavlen-engine)
gtest_discover_tests(kivo_window_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 240)

# A second program to drag from in the drop tests.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(kivo_drag_source ${CMAKE_SOURCE_DIR}/app/tests/drag_source.cpp)
target_compile_options(kivo_drag_source PRIVATE ${KIVO_WARNINGS})
target_link_libraries(kivo_drag_source PRIVATE PkgConfig::GTK3)
target_compile_definitions(kivo_window_tests PRIVATE
  KIVO_DRAG_SOURCE="$<TARGET_FILE:kivo_drag_source>")
add_dependencies(kivo_window_tests kivo_drag_source)
