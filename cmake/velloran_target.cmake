include(${CMAKE_CURRENT_LIST_DIR}/unity_build.cmake)

# Flags for our own code only; third-party code keeps its own warnings.
function(velloran_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(VELLORAN_UNITY)
    velloran_unity_exclusions(${target})
  endif()
  if(VELLORAN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    # Position-dependent test programs: a sanitized program's million relative relocations took
    # a third of each test's start.
    target_link_options(${target} PRIVATE -fsanitize=address,undefined $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  endif()
endfunction()
