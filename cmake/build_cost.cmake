# Cheaper builds of the same programs. lld links the many test programs in a fraction of the
# default linker's time; line tables alone are enough for stack traces and sanitizer reports,
# and take much less to compile and link than full debug information.
option(VELLORAN_LINE_TABLES "Debug information as line tables only (-g1)" OFF)
if(VELLORAN_LINE_TABLES)
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELLORAN_HAVE_LLD)
if(VELLORAN_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# A whole build compiles our files in batches: each batch parses the shared headers and
# instantiates the shared templates once instead of once a file (about 2.5 times less CPU at -O0).
# Files whose file-local names clash with another file's are compiled alone (unity_exclusions).
# Bigger batches cost less in all but use fewer cores; the sanitizer build, which runs beside
# the tests, takes bigger ones.
option(VELLORAN_UNITY "Compile our own code in batches of files (faster whole builds, slower edits)" OFF)
set(VELLORAN_UNITY_BATCH 8 CACHE STRING "Files in one batch of VELLORAN_UNITY")
if(VELLORAN_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELLORAN_UNITY_BATCH})
endif()
