# Builds the web pages into src-ui/dist whenever their sources change. The asset table generator
# depends on the target velloran_pages and reads VELLORAN_PAGES_DIST.
set(VELLORAN_PAGES_DIR ${CMAKE_SOURCE_DIR}/src-ui)
set(VELLORAN_PAGES_DIST ${VELLORAN_PAGES_DIR}/dist)
set(VELLORAN_PAGES_BUILT OFF)

find_program(VELLORAN_NPM npm)
if(NOT VELLORAN_NPM OR NOT EXISTS ${VELLORAN_PAGES_DIR}/node_modules)
  message(WARNING "src-ui/node_modules is missing (run scripts/setup): the pages are not built")
  return()
endif()

file(GLOB_RECURSE velloran_page_sources CONFIGURE_DEPENDS
  ${VELLORAN_PAGES_DIR}/src/*
  ${VELLORAN_PAGES_DIR}/build/*.ts
  ${VELLORAN_PAGES_DIR}/*.html)
set(velloran_page_stamp ${CMAKE_BINARY_DIR}/velloran-pages.stamp)
add_custom_command(
  OUTPUT ${velloran_page_stamp}
  COMMAND ${VELLORAN_NPM} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${velloran_page_stamp}
  WORKING_DIRECTORY ${VELLORAN_PAGES_DIR}
  DEPENDS ${velloran_page_sources}
    ${VELLORAN_PAGES_DIR}/package.json
    ${VELLORAN_PAGES_DIR}/package-lock.json
    ${VELLORAN_PAGES_DIR}/vite.config.ts
    ${VELLORAN_PAGES_DIR}/tsconfig.json
  COMMENT "Building the web pages into src-ui/dist"
  VERBATIM)
add_custom_target(velloran_pages ALL DEPENDS ${velloran_page_stamp})
set(VELLORAN_PAGES_BUILT ON)
