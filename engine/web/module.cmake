# The reader page in the bundle: the template into Resources/web, the page libraries from
# node_modules into Resources/vendor (scripts/vendor.mjs), then the page's own sources bundled
# beside them by engine/web/build.mjs. Each step reruns when its inputs change.
find_program(KIVO_NODE node REQUIRED)

add_custom_command(
  OUTPUT ${KIVO_RES_DIR}/web/index.html
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/engine/web/index.html
          ${KIVO_RES_DIR}/web/index.html
  DEPENDS ${CMAKE_SOURCE_DIR}/engine/web/index.html
  COMMENT "Copying the page template into the bundle")

set(KIVO_VENDOR_STAMP ${CMAKE_BINARY_DIR}/kivo_vendor.stamp)
add_custom_command(
  OUTPUT ${KIVO_VENDOR_STAMP}
  COMMAND ${KIVO_NODE} ${CMAKE_SOURCE_DIR}/scripts/vendor.mjs ${KIVO_VENDOR_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${KIVO_VENDOR_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/vendor.mjs ${CMAKE_SOURCE_DIR}/scripts/codemirror-entry.mjs
          ${CMAKE_SOURCE_DIR}/engine/web/libraries.json ${CMAKE_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Copying the page libraries into the bundle")
set(KIVO_WEB_OUTPUTS ${KIVO_RES_DIR}/web/index.html ${KIVO_VENDOR_STAMP})

# The page's own bundle, once its build script exists (a new file reruns the configure step).
file(GLOB KIVO_PAGE_BUILD CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/web/build.mjs)
if(KIVO_PAGE_BUILD)
  file(GLOB_RECURSE KIVO_PAGE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/engine/web/src/* ${CMAKE_SOURCE_DIR}/engine/web/styles/*
    ${CMAKE_SOURCE_DIR}/engine/web/shim/*)
  set(KIVO_PAGE_STAMP ${CMAKE_BINARY_DIR}/kivo_page.stamp)
  add_custom_command(
    OUTPUT ${KIVO_PAGE_STAMP}
    COMMAND ${KIVO_NODE} ${KIVO_PAGE_BUILD} ${KIVO_VENDOR_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${KIVO_PAGE_STAMP}
    DEPENDS ${KIVO_PAGE_BUILD} ${KIVO_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/engine/web/libraries.json
            ${CMAKE_SOURCE_DIR}/package-lock.json
            ${KIVO_VENDOR_STAMP}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Bundling the reader page's own scripts and styles")
  list(APPEND KIVO_WEB_OUTPUTS ${KIVO_PAGE_STAMP})
endif()

add_custom_target(kivo_web ALL DEPENDS ${KIVO_WEB_OUTPUTS})
add_dependencies(tavlen-engine kivo_web)

# The page's own code keeps the committed style: prettier and eslint in check mode
# (npm run format:page applies the formatter).
find_program(KIVO_NPM npm REQUIRED)
add_test(NAME web.style COMMAND ${KIVO_NPM} run --silent lint:page)
set_tests_properties(web.style PROPERTIES WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} TIMEOUT 300)
