# The self-update: the bundle's Info.plist with the update build settings, the library
# kivo_update (feed, verification, staging, install scripts) and its tests.

set(KIVO_FEED_URL_PRIMARY "" CACHE STRING "Address of the update feed asked first (https)")
set(KIVO_FEED_URL_FALLBACK "" CACHE STRING "Address of the update feed asked when the first fails (https)")
set(KIVO_UPDATE_PUBLIC_KEY "" CACHE STRING "Update-signing Ed25519 public key, 44 characters of Base64")
set(KIVO_UPDATE_CA_FILE "" CACHE STRING "PEM file of extra trusted roots for the feed and the download")
set(KIVO_BUILD_NUMBER "1" CACHE STRING "Build number of this release (CFBundleVersion)")
set(KIVO_BUNDLE_IDENTIFIER "org.kivo.reader")

function(kivo_plist_escape out value)
  string(REPLACE "&" "&amp;" value "${value}")
  string(REPLACE "<" "&lt;" value "${value}")
  string(REPLACE ">" "&gt;" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(KIVO_FEED_URL_ITEMS "")
foreach(url "${KIVO_FEED_URL_PRIMARY}" "${KIVO_FEED_URL_FALLBACK}")
  if(NOT url STREQUAL "")
    kivo_plist_escape(url "${url}")
    string(APPEND KIVO_FEED_URL_ITEMS "\n    <string>${url}</string>")
  endif()
endforeach()
kivo_plist_escape(KIVO_UPDATE_PUBLIC_KEY_XML "${KIVO_UPDATE_PUBLIC_KEY}")
kivo_plist_escape(KIVO_UPDATE_CA_FILE_XML "${KIVO_UPDATE_CA_FILE}")
configure_file(${CMAKE_SOURCE_DIR}/app/update/Info.plist.in ${KIVO_BUNDLE}/Info.plist @ONLY)

find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KIVO_UPDATE_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)

file(GLOB KIVO_UPDATE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/update/*.cpp)
add_library(kivo_update STATIC ${KIVO_UPDATE_SOURCES})
target_include_directories(kivo_update PUBLIC ${CMAKE_SOURCE_DIR}/app)
target_compile_options(kivo_update PRIVATE ${KIVO_WARNINGS})
target_link_libraries(kivo_update PUBLIC Threads::Threads
  PRIVATE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto nlohmann_json::nlohmann_json
          PkgConfig::LIBZIP PkgConfig::ICU PkgConfig::KIVO_UPDATE_PLIST)

# The app icon, also the window icon.
configure_file(${CMAKE_SOURCE_DIR}/app/icons/kivo.svg ${KIVO_RES_DIR}/kivo.svg COPYONLY)

find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB KIVO_UPDATE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/tests/update_*.cpp)
list(REMOVE_ITEM KIVO_UPDATE_TEST_SOURCES ${CMAKE_SOURCE_DIR}/app/tests/update_driver.cpp)
add_executable(update_tests ${KIVO_UPDATE_TEST_SOURCES})
target_compile_options(update_tests PRIVATE ${KIVO_WARNINGS})
target_compile_definitions(update_tests PRIVATE
  KIVO_BUNDLE_DIR="${CMAKE_BINARY_DIR}/Kivo.app" KIVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KIVO_UPDATE_DRIVER="$<TARGET_FILE:update_driver>")
target_link_libraries(update_tests PRIVATE kivo_update GTest::gtest_main GTest::gmock
  OpenSSL::Crypto PkgConfig::LIBZIP PkgConfig::KIVO_UPDATE_PLIST)

add_executable(update_driver ${CMAKE_SOURCE_DIR}/app/tests/update_driver.cpp)
target_compile_options(update_driver PRIVATE ${KIVO_WARNINGS})
target_link_libraries(update_driver PRIVATE kivo_update)
add_dependencies(update_tests update_driver)

gtest_discover_tests(update_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# The updater inside the desktop app: its ports over the app's platform (GLib's main loop, GTK's
# question dialog) and the UpdatePort the core calls.
pkg_check_modules(KIVO_UPDATE_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
file(GLOB KIVO_UPDATE_DESKTOP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/update/desktop/*.cpp)
add_library(kivo_update_desktop STATIC ${KIVO_UPDATE_DESKTOP_SOURCES})
target_compile_options(kivo_update_desktop PRIVATE ${KIVO_WARNINGS})
target_link_libraries(kivo_update_desktop PUBLIC kivo_update PRIVATE PkgConfig::KIVO_UPDATE_GTK)
if(TARGET Kivo)
  target_link_libraries(Kivo PRIVATE kivo_update_desktop)
endif()
