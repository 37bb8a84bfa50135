# Batches of files compiled as one (VELLORAN_UNITY) must not define the same file-local name
# twice. A file whose file-scope constant (`constexpr ... kName = `) is also defined by another
# file of the target compiles alone, found here so that new files need no list; the names that
# this cannot see (file-local functions and types) are listed by file below.
set(VELLORAN_UNITY_ALONE
  apps/desktop/src/core/whisper/whisper_context.cpp
  apps/desktop/src/core/whisper/whisper_library.cpp
  apps/desktop/src/os/linux/libnotify_toast_notifier.cpp
  apps/desktop/src/settings/settings_file.cpp
  tests/fixtures/https_server.cpp
  tests/fixtures/x11_test_client.cpp
)

function(velloran_unity_exclusions target)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_paths "")
  set(_names "")
  set(_seen "")
  foreach(src IN LISTS _sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${_dir} NORMALIZE OUTPUT_VARIABLE path)
    file(STRINGS ${path} _defs REGEX "^(static )?(inline )?(constexpr|const) [^=(]* k[A-Z][A-Za-z0-9_]* ?=")
    set(_file_names "")
    foreach(def IN LISTS _defs)
      string(REGEX MATCH "k[A-Z][A-Za-z0-9_]* ?=" _name "${def}")
      string(REGEX REPLACE " ?=$" "" _name "${_name}")
      list(APPEND _file_names ${_name})
    endforeach()
    list(REMOVE_DUPLICATES _file_names)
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
