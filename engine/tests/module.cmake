# Unit tests and black-box tests (the real engine from the bundle over real sockets) in one
# GoogleTest binary; browser tests (headless Chromium via playwright-core) run under node.
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB KIVO_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/tests/*.cpp)
add_executable(engine_tests ${KIVO_TEST_SOURCES})
target_compile_options(engine_tests PRIVATE ${KIVO_WARNINGS})
target_compile_definitions(engine_tests PRIVATE
  KIVO_BUNDLE_DIR="${KIVO_BUNDLE}" KIVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(engine_tests PRIVATE tavlen_server tavlen_converter GTest::gtest_main GTest::gmock)
add_dependencies(engine_tests tavlen-engine)
if(TARGET tavlen-textutil)
  add_dependencies(engine_tests tavlen-textutil)
endif()
gtest_discover_tests(engine_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

file(GLOB KIVO_BROWSER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/tests/browser/*.test.mjs)
foreach(t ${KIVO_BROWSER_TESTS})
  get_filename_component(name ${t} NAME_WE)
  add_test(NAME browser.${name} COMMAND node --test --test-reporter=spec ${t})
  set_tests_properties(browser.${name} PROPERTIES
    ENVIRONMENT "KIVO_BUNDLE=${KIVO_BUNDLE};KIVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 600)
endforeach()
