# The page template goes into the bundle's Resources/web; the page libraries into
# Resources/vendor. Until the libraries are installed, a placeholder marked.min.js lets the
# engine's asset search find the bundle.
add_custom_target(kivo_web ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/engine/web/index.html
          ${KIVO_RES_DIR}/web/index.html
  COMMAND ${CMAKE_COMMAND} -E touch ${KIVO_VENDOR_DIR}/marked.min.js
  COMMENT "Copying the reader page into the bundle")
add_dependencies(tavlen-engine kivo_web)
