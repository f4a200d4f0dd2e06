# The web build's toolchain settings, included by the top CMakeLists.txt under emcmake. The libraries it
# links come from scripts/web/libraries.sh's prefix, passed as CMAKE_PREFIX_PATH.

# The game's own <coroutine> over libc++ 13's experimental one.
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/compat)
# clang 14 warns that it finds the coroutine types through std::experimental.
add_compile_options(-Wno-deprecated-experimental-coroutine)

# Sources the browser replaces: the desktop's frame loop, the in-process server, libcurl, libnotify and the
# loopback sign-in have no place in a page, and the backend client and the push channel have their own
# forms over the browser's fetch and WebSocket.
set(VELMORA_WEB_EXCLUDED
  ".*/platform/desktop/desktop_runner\\.cpp$" ".*/app/(app|local_server)\\.cpp$"
  ".*/platform/net/(backend_transport|push_channel)_offline\\.cpp$"
  ".*/platform/net/(curl_web_client|desktop_google_sign_in|http_exchange|loopback_redirect)\\.cpp$"
  ".*/platform/services/libnotify_notifier\\.cpp$")

# libsodium (the draw check's SHA-256, sign-in's codes), built by scripts/web/libraries.sh.
find_library(VELMORA_WEB_SODIUM sodium REQUIRED)
find_path(VELMORA_WEB_SODIUM_INCLUDE sodium.h REQUIRED)
add_library(velmora_web_sodium INTERFACE)
target_link_libraries(velmora_web_sodium INTERFACE ${VELMORA_WEB_SODIUM})
target_include_directories(velmora_web_sodium SYSTEM INTERFACE ${VELMORA_WEB_SODIUM_INCLUDE})

# SDL and its companions, static only.
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
# Its stb backend decodes JPEG itself, yet its config asks for libjpeg all the same.
if(NOT TARGET JPEG::JPEG)
  add_library(JPEG::JPEG INTERFACE IMPORTED)
endif()
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
# FreeType reads compressed fonts with zlib.
find_package(ZLIB REQUIRED)
set(VELMORA_WEB_SDL_LIBS ZLIB::ZLIB SDL2::SDL2 SDL2_ttf::SDL2_ttf-static SDL2_image::SDL2_image-static
  SDL2_mixer::SDL2_mixer-static)

# The page: fetch for the web client and the room calls, the browser's WebSocket for the room, IndexedDB
# under the data folder, a heap that grows, and the fonts and the native build's pictures and sounds
# packed into velmora.data.
set(VELMORA_WEB_ASSETS "" CACHE PATH "The assets folder of a native build (its <build>/assets)")

# The data made smaller for the wire (docs/web.md): the fonts cut down to the Latin, Greek and Cyrillic
# scripts and the symbols (SDL_ttf here shapes no right-to-left or joined script anyway), the sounds as
# IMA ADPCM. velmora_web_data makes them in <build>/web-data.
find_program(VELMORA_PYFTSUBSET pyftsubset REQUIRED)
find_program(VELMORA_SOX sox REQUIRED)
set(VELMORA_WEB_DATA ${CMAKE_BINARY_DIR}/web-data)
set(VELMORA_WEB_FONT_RANGES
  "U+0000-052F,U+1D00-1FFF,U+2000-22FF,U+2300-23FF,U+2460-24FF,U+25A0-27BF,U+2C60-2C7F,U+A720-A7FF,U+FB00-FB06,U+FFFD")
set(VELMORA_WEB_DATA_FILES)
foreach(_font DejaVuSans DejaVuSans-Bold)
  set(_in /usr/share/fonts/truetype/dejavu/${_font}.ttf)
  set(_out ${VELMORA_WEB_DATA}/fonts/${_font}.ttf)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_WEB_DATA}/fonts
    COMMAND ${VELMORA_PYFTSUBSET} ${_in} --unicodes=${VELMORA_WEB_FONT_RANGES} --layout-features=* --output-file=${_out}
    DEPENDS ${_in}
    COMMENT "Cutting ${_font} down for the page"
    VERBATIM)
  list(APPEND VELMORA_WEB_DATA_FILES ${_out})
endforeach()
if(VELMORA_WEB_ASSETS)
  file(GLOB_RECURSE _velmora_asset_files CONFIGURE_DEPENDS ${VELMORA_WEB_ASSETS}/*)
  add_custom_command(OUTPUT ${VELMORA_WEB_DATA}/assets.stamp
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/web/pack_assets.sh ${VELMORA_WEB_ASSETS}
      ${VELMORA_WEB_DATA}/assets ${VELMORA_SOX}
    COMMAND ${CMAKE_COMMAND} -E touch ${VELMORA_WEB_DATA}/assets.stamp
    DEPENDS ${_velmora_asset_files} ${PROJECT_SOURCE_DIR}/scripts/web/pack_assets.sh
    COMMENT "Packing the pictures and sounds for the page"
    VERBATIM)
  list(APPEND VELMORA_WEB_DATA_FILES ${VELMORA_WEB_DATA}/assets.stamp)
endif()
add_custom_target(velmora_web_data DEPENDS ${VELMORA_WEB_DATA_FILES})
set(VELMORA_WEB_ICONS "" CACHE PATH "The icons a native build drew (its <build>/packaging/icons)")
if(NOT VELMORA_WEB_ICONS)
  message(FATAL_ERROR "VELMORA_WEB_ICONS must name a native build's icons (scripts/setup.sh web sets it)")
endif()
set(VELMORA_WEB_LINK_OPTIONS -sFETCH=1 -lwebsocket.js -lidbfs.js -sALLOW_MEMORY_GROWTH=1 -sMINIFY_HTML=0
  --js-library ${CMAKE_CURRENT_LIST_DIR}/web_library.js -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[velmora_web_runtime]
  "-sEXPORTED_RUNTIME_METHODS=[FS,ccall,UTF8ToString]"
  --shell-file ${CMAKE_CURRENT_LIST_DIR}/shell.html
  "--preload-file=${VELMORA_WEB_DATA}/fonts/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
  "--preload-file=${VELMORA_WEB_DATA}/fonts/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")
if(VELMORA_WEB_ASSETS)
  list(APPEND VELMORA_WEB_LINK_OPTIONS "--preload-file=${VELMORA_WEB_DATA}/assets@/assets")
endif()
