find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(GTest REQUIRED)
find_package(OpenMP REQUIRED)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# The SHA-256 script hashes of the embedded pages' policy.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The desktop on Linux: keyboard events, synthetic keys, windows and accessibility.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xi xtst x11-xcb)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0 glib-2.0)
# The visualizer's drawing, its shaped window and the compositing manager it watches; toasts
# through the notification server.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext xfixes)
pkg_check_modules(NOTIFY REQUIRED IMPORTED_TARGET libnotify)
# Tests only: an independent Ogg Opus reader checks the files we write.
pkg_check_modules(OPUSFILE REQUIRED IMPORTED_TARGET opusfile)

# whisper.cpp and ggml, built once into a cache by scripts/build-whisper. That build is a step
# of ours, so our files compile beside it (they need only its public headers, the same files in
# its source tree) and only the links wait for its libraries. A prefix given here is used as it is.
set(VELLORAN_WHISPER_PREFIX "" CACHE PATH "Install prefix of a whisper.cpp build to use instead of building one")
set(_whisper_src ${CMAKE_CURRENT_SOURCE_DIR}/third_party/whisper.cpp)
if(VELLORAN_WHISPER_PREFIX)
  set(_whisper_prefix ${VELLORAN_WHISPER_PREFIX})
  set(_whisper_headers ${_whisper_prefix}/include)
else()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env VELLORAN_VULKAN=${VELLORAN_VULKAN}
            ${CMAKE_CURRENT_SOURCE_DIR}/scripts/build-whisper --prefix
    OUTPUT_VARIABLE _whisper_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _whisper_rc)
  if(NOT _whisper_rc EQUAL 0)
    message(FATAL_ERROR "whisper.cpp's source is missing; run scripts/setup, then configure again")
  endif()
  set(_whisper_headers ${_whisper_src}/include ${_whisper_src}/ggml/include)
  # Another source means another prefix.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_whisper_src}/.velloran-integrity)
endif()

set(_ggml_libs ggml ggml-cpu)
if(VELLORAN_VULKAN)
  find_package(Vulkan REQUIRED)
  list(APPEND _ggml_libs ggml-vulkan)
endif()
list(APPEND _ggml_libs ggml-base)

if(VELLORAN_WHISPER_PREFIX)
  set(_wlib ${_whisper_prefix}/lib)
else()
  # The links read the libraries through links in this build folder, so that cleaning it never
  # deletes the shared build.
  set(_wlib ${CMAKE_BINARY_DIR}/whisper-libs)
endif()
set(_whisper_link ${_wlib}/libwhisper.a)
foreach(l IN LISTS _ggml_libs)
  list(APPEND _whisper_link ${_wlib}/lib${l}.a)
endforeach()
set(VELLORAN_WHISPER_CLI ${_whisper_prefix}/bin/whisper-cli)
if(NOT VELLORAN_WHISPER_PREFIX)
  # Quick when the cache holds the build already; clones building at once take turns.
  add_custom_command(
    OUTPUT ${_whisper_link}
    COMMAND ${CMAKE_COMMAND} -E env VELLORAN_VULKAN=${VELLORAN_VULKAN}
            ${CMAKE_CURRENT_SOURCE_DIR}/scripts/build-whisper --libs-into ${_wlib}
    COMMENT "Building whisper.cpp and ggml into ${_whisper_prefix} unless it is there"
    # Its progress lines reach the terminal as they come, not all at once when it ends.
    USES_TERMINAL
    VERBATIM)
  add_custom_target(velloran_whisper_build ALL DEPENDS ${_whisper_link})
endif()

add_library(velloran_whisper INTERFACE)
target_include_directories(velloran_whisper SYSTEM INTERFACE ${_whisper_headers})
# Static archives refer to each other, so the group resolves them in any order.
target_link_libraries(velloran_whisper INTERFACE
  -Wl,--start-group ${_whisper_link} -Wl,--end-group
  OpenMP::OpenMP_CXX Threads::Threads ${CMAKE_DL_LIBS})
if(VELLORAN_VULKAN)
  target_link_libraries(velloran_whisper INTERFACE Vulkan::Vulkan)
  target_compile_definitions(velloran_whisper INTERFACE VELLORAN_HAS_VULKAN=1)
endif()
