include(${CMAKE_CURRENT_LIST_DIR}/unity_build.cmake)

# Flags for our own code only; third-party code keeps its own warnings.
function(velloran_target_options target)
  # A dropped result (Expected is [[nodiscard]]) stays an error even where -Werror is relaxed.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Werror=unused-result)
  if(VELLORAN_UNITY)
    velloran_unity_exclusions(${target})
  endif()
  if(VELLORAN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    # The checks of support/invariant.h abort here, where the tests run, and are gone from the program.
    target_compile_definitions(${target} PRIVATE VELLORAN_CHECKS)
    # Position-dependent test programs: a sanitized program's million relative relocations took
    # a third of each test's start.
    target_link_options(${target} PRIVATE -fsanitize=address,undefined $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  endif()
endfunction()
