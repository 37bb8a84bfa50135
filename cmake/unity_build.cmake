# Batches of files compiled as one (VELLORAN_UNITY) must not define the same file-local name
# twice, nor see another file's macros. A file whose file-scope constant (`constexpr ... kName = `)
# or file-scope type is also defined by another file of the target compiles alone, as does a file
# that includes the X11 headers (their macros None, Bool, Status... break later files); these are
# found here so that new files need no list. The names this cannot see (file-local functions) are listed below, and
# the files that two libraries both compile, so that a program takes each from one of them only.
set(VELLORAN_UNITY_ALONE
  shell/src/framework/asset_table.cpp
  shell/src/framework/page_response.cpp
  apps/desktop/src/core/whisper/whisper_context.cpp
  apps/desktop/src/core/whisper/whisper_library.cpp
  apps/desktop/src/settings/settings_file.cpp
  tests/shell_entry/single_instance_test.cpp
  tests/updater/page_commands_test.cpp
  tests/updater/updater_test.cpp
)

function(velloran_unity_exclusions target)
  # A type of a batched file is, to the compiler, a type of an included file: the warning about
  # such types holding file-local ones is meant for headers.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_paths "")
  set(_names "")
  foreach(src IN LISTS _sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${_dir} NORMALIZE OUTPUT_VARIABLE path)
    file(STRINGS ${path} _defs REGEX "^(static )?(inline )?(constexpr|const) [^=(]* k[A-Z][A-Za-z0-9_]*(\\[[^]]*\\])? ?=")
    set(_file_names "")
    foreach(def IN LISTS _defs)
      string(REGEX MATCH "k[A-Z][A-Za-z0-9_]*(\\[[^]]*\\])? ?=" _name "${def}")
      string(REGEX REPLACE "(\\[[^]]*\\])? ?=$" "" _name "${_name}")
      list(APPEND _file_names ${_name})
    endforeach()
    # File-local types (a table's `struct Case`) the same way; a declaration alone ends in ';'.
    file(STRINGS ${path} _types REGEX "^(struct|class|enum class|enum) [A-Za-z_][A-Za-z0-9_]*[^;]*$")
    foreach(def IN LISTS _types)
      string(REGEX REPLACE "^(struct|class|enum class|enum) ([A-Za-z_][A-Za-z0-9_]*).*$" "type-\\2" _name "${def}")
      list(APPEND _file_names ${_name})
    endforeach()
    list(REMOVE_DUPLICATES _file_names)
    file(STRINGS ${path} _x11 REGEX "^#include [<\"](X11/|gdk/gdkx|x11_desktop_fixture|xclip)")
    if(_x11)
      list(APPEND _file_names "x11-headers")
      set(_times_x11-headers 2)
    endif()
    foreach(name IN LISTS _file_names)
      if(DEFINED _times_${name})
        math(EXPR _times_${name} "${_times_${name}} + 1")
      else()
        set(_times_${name} 1)
      endif()
    endforeach()
    list(APPEND _paths ${path})
    string(REPLACE ";" "," _joined "${_file_names}")
    list(APPEND _names "-${_joined}")
  endforeach()
  foreach(path joined IN ZIP_LISTS _paths _names)
    file(RELATIVE_PATH _relative ${PROJECT_SOURCE_DIR} ${path})
    set(alone OFF)
    if(_relative IN_LIST VELLORAN_UNITY_ALONE)
      set(alone ON)
    endif()
    string(REGEX REPLACE "^-" "" joined "${joined}")
    string(REPLACE "," ";" _file_names "${joined}")
    foreach(name IN LISTS _file_names)
      if(_times_${name} GREATER 1)
        set(alone ON)
      endif()
    endforeach()
    if(alone)
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
