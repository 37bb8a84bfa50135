# One CTest test per GoogleTest test suite of a program (`<program>:<suite>`, run with
# --gtest_filter=<suite>.*), found after each build like gtest_discover_tests does for single
# tests. A sanitized test process takes about half a second to start and end, so the unit suites'
# thousand cases cost a third of their time just in processes; run suite by suite, the cases of
# a suite share one. Cases whose full name matches ALONE (the Vulkan cases, which run without the
# leak check) remain tests of their own, under their own name.
set(_velloran_suites_script ${CMAKE_CURRENT_LIST_DIR}/gtest_suites_list.cmake)

# velloran_add_suite_tests(<target> [ALONE <regex>] [PROPERTIES <name> <value>...])
function(velloran_add_suite_tests target)
  cmake_parse_arguments(arg "" "ALONE" "PROPERTIES" ${ARGN})
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_TARGET=${target} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
            -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D CTEST_FILE=${ctest_file}
            -D "ALONE=${arg_ALONE}" -D "TEST_PROPERTIES=${arg_PROPERTIES}" -P ${_velloran_suites_script}
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
