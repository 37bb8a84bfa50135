# Builds the web pages into src-ui/dist whenever their sources change. The asset table generator
# depends on the target velloran_pages and its stamp VELLORAN_PAGES_STAMP, and reads
# VELLORAN_PAGES_DIST. The program cannot be built without its pages, so a missing Node.js
# toolchain stops the configuration.
set(VELLORAN_PAGES_DIR ${CMAKE_SOURCE_DIR}/src-ui)
set(VELLORAN_PAGES_DIST ${VELLORAN_PAGES_DIR}/dist)

find_program(VELLORAN_NODE node)
find_program(VELLORAN_NPM npm)
if(NOT VELLORAN_NODE OR NOT VELLORAN_NPM)
  message(FATAL_ERROR "The pages need Node.js and npm, which were not found: run scripts/setup")
endif()
if(NOT EXISTS ${VELLORAN_PAGES_DIR}/node_modules)
  message(FATAL_ERROR "src-ui/node_modules is missing: run scripts/setup")
endif()

file(GLOB_RECURSE velloran_page_sources CONFIGURE_DEPENDS
  ${VELLORAN_PAGES_DIR}/src/*
  ${VELLORAN_PAGES_DIR}/build/*.ts
  ${VELLORAN_PAGES_DIR}/*.html)
set(VELLORAN_PAGES_STAMP ${CMAKE_BINARY_DIR}/velloran-pages.stamp)
# Every build folder writes the one src-ui/dist, which the build empties first: builds of several
# folders, and the page tests reading it (scripts/test-pages), take turns through one lock.
set(VELLORAN_PAGES_LOCK ${VELLORAN_PAGES_DIR}/.dist.lock)
add_custom_command(
  OUTPUT ${VELLORAN_PAGES_STAMP}
  COMMAND flock ${VELLORAN_PAGES_LOCK} ${VELLORAN_NPM} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${VELLORAN_PAGES_STAMP}
  WORKING_DIRECTORY ${VELLORAN_PAGES_DIR}
  DEPENDS ${velloran_page_sources}
    ${VELLORAN_PAGES_DIR}/package.json
    ${VELLORAN_PAGES_DIR}/package-lock.json
    ${VELLORAN_PAGES_DIR}/vite.config.ts
    ${VELLORAN_PAGES_DIR}/tsconfig.json
  COMMENT "Building the web pages into src-ui/dist"
  VERBATIM)
add_custom_target(velloran_pages ALL DEPENDS ${VELLORAN_PAGES_STAMP})
