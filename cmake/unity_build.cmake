# Batches of files compiled as one (VELLORAN_UNITY) must not define the same file-local name
# twice in one namespace, nor see another file's macros. Each file's file-scope names (constants
# `kName`, types, aliases, functions defined at the start of a line) are read here, keyed by the
# namespaces the file opens; files are then packed into batches in which no key repeats, so that
# the many `kTarget`s of one namespace land in different batches. A file that includes the X11
# headers (their macros None, Bool, Status... break later files) compiles alone, as do the
# files below: names this cannot see, and files that two libraries both compile, so that a
# program takes each from one of them only.
set(VELLORAN_UNITY_ALONE
  shell/src/framework/asset_table.cpp
  shell/src/framework/page_response.cpp
  apps/desktop/src/core/whisper/whisper_context.cpp
  apps/desktop/src/core/whisper/whisper_library.cpp
  apps/desktop/src/settings/settings_file.cpp
  apps/desktop/src/os/linux/pulse_endpoint_volume.cpp
  tests/single_instance/single_instance_test.cpp
  tests/core/whisper/transcription_test.cpp
  tests/framework/updater/page_commands_test.cpp
  tests/framework/updater/updater_test.cpp
)

# The names that the lines of a file matching `line` define, each taken out by `name`.
function(_velloran_unity_names path line name replacement out)
  file(STRINGS ${path} _lines REGEX "${line}")
  list(TRANSFORM _lines REPLACE "${name}" "${replacement}")
  # A line's ';' splits it in two; only the names are kept.
  list(FILTER _lines INCLUDE REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
  set(${out} "${_lines}" PARENT_SCOPE)
endfunction()

# The keys of the file-scope names of one source file, or "alone" when it must compile alone.
function(_velloran_unity_keys path out)
  file(RELATIVE_PATH _relative ${PROJECT_SOURCE_DIR} ${path})
  file(STRINGS ${path} _x11 REGEX "^#include [<\"](X11/|gdk/gdkx|x11_desktop_fixture|xclip)")
  file(STRINGS ${path} _macros REGEX "^#define ")
  if(_relative IN_LIST VELLORAN_UNITY_ALONE OR _x11 OR _macros)
    set(${out} alone PARENT_SCOPE)
    return()
  endif()
  _velloran_unity_names(${path} "^(static )?(inline )?(constexpr|const) [^=({]* k[A-Z][A-Za-z0-9_]*(\\[[^]]*\\])? ?[={]"
    "^[^=({]* (k[A-Z][A-Za-z0-9_]*)(\\[[^]]*\\])? ?[={].*$" "\\1" _constants)
  # A declaration alone ends in ';'.
  _velloran_unity_names(${path} "^(struct|class|enum class|enum|union) [A-Za-z_][A-Za-z0-9_]*[^;]*$"
    "^(struct|class|enum class|enum|union) ([A-Za-z_][A-Za-z0-9_]*).*$" "\\2" _types)
  _velloran_unity_names(${path} "^using [A-Za-z_][A-Za-z0-9_]* = " "^using ([A-Za-z_][A-Za-z0-9_]*) = .*$" "\\1" _aliases)
  # Functions defined at the start of a line; members (`Type::name(`) are not file-local.
  _velloran_unity_names(${path} "^[A-Za-z_][A-Za-z0-9_:<>,*& ]* [*&]?[a-z_][A-Za-z0-9_]*\\([^;]*$"
    "^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]([a-z_][A-Za-z0-9_]*)\\(.*$" "\\1" _functions)
  set(_names ${_constants} ${_types} ${_aliases} ${_functions})
  list(REMOVE_DUPLICATES _names)
  file(STRINGS ${path} _namespaces REGEX "^namespace [A-Za-z_][A-Za-z0-9_:]* {")
  list(TRANSFORM _namespaces REPLACE "^namespace ([A-Za-z0-9_:]*) {.*$" "\\1")
  # A file that opens no named namespace defines its names globally. (A file that opens one and
  # also defines names outside it is keyed by its namespaces only: a clash shows as a compile
  # error of the batch, and the file goes on the list above.)
  if(NOT _namespaces)
    set(_namespaces global)
  endif()
  list(REMOVE_DUPLICATES _namespaces)
  set(_keys "")
  foreach(namespace IN LISTS _namespaces)
    foreach(name IN LISTS _names)
      string(MAKE_C_IDENTIFIER "${namespace}__${name}" _key)
      list(APPEND _keys ${_key})
    endforeach()
  endforeach()
  set(${out} "${_keys}" PARENT_SCOPE)
endfunction()

function(velloran_unity_exclusions target)
  # A type of a batched file is, to the compiler, a type of an included file: the warning about
  # such types holding file-local ones is meant for headers.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_groups 0)
  foreach(src IN LISTS _sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${_dir} NORMALIZE OUTPUT_VARIABLE path)
    _velloran_unity_keys(${path} _keys)
    if(_keys STREQUAL "alone")
      continue()
    endif()
    # The first batch with room and none of the file's keys, else a new one.
    set(_chosen "")
    set(_group 0)
    while(_group LESS _groups AND _chosen STREQUAL "")
      if(_size_${_group} LESS CMAKE_UNITY_BUILD_BATCH_SIZE)
        set(_free ON)
        foreach(key IN LISTS _keys)
          if(DEFINED _taken_${_group}_${key})
            set(_free OFF)
            break()
          endif()
        endforeach()
        if(_free)
          set(_chosen ${_group})
        endif()
      endif()
      math(EXPR _group "${_group} + 1")
    endwhile()
    if(_chosen STREQUAL "")
      set(_chosen ${_groups})
      set(_size_${_chosen} 0)
      math(EXPR _groups "${_groups} + 1")
    endif()
    math(EXPR _size_${_chosen} "${_size_${_chosen}} + 1")
    foreach(key IN LISTS _keys)
      set(_taken_${_chosen}_${key} ON)
    endforeach()
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${_chosen}")
  endforeach()
endfunction()
