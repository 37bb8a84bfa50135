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
