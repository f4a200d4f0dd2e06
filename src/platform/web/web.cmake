# The web build's toolchain settings, included by the top CMakeLists.txt under emcmake. The libraries it
# links come from scripts/web/libraries.sh's prefix, passed as CMAKE_PREFIX_PATH.

# The game's own <coroutine> over libc++ 13's experimental one.
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/compat)
# clang 14 warns that it finds the coroutine types through std::experimental.
add_compile_options(-Wno-deprecated-experimental-coroutine)

# Sources the browser replaces: the desktop's frame loop, the in-process server, libcurl, libnotify and the
# loopback sign-in have no place in a page.
set(VELMORA_WEB_EXCLUDED
  ".*/platform/desktop/desktop_runner\\.cpp$" ".*/app/(app|local_server)\\.cpp$"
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

# The page: fetch for the web client, IndexedDB under the data folder, a heap that grows, and the
# fonts and the native build's pictures and sounds packed into velmora.data.
set(VELMORA_WEB_ASSETS "" CACHE PATH "The assets folder of a native build (its <build>/assets)")
set(VELMORA_WEB_LINK_OPTIONS -sFETCH=1 -lidbfs.js -sALLOW_MEMORY_GROWTH=1 -sMINIFY_HTML=0
  --js-library ${CMAKE_CURRENT_LIST_DIR}/web_library.js -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[velmora_web_runtime]
  "-sEXPORTED_RUNTIME_METHODS=[FS,ccall,UTF8ToString]"
  --shell-file ${CMAKE_CURRENT_LIST_DIR}/shell.html
  "--preload-file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
  "--preload-file=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")
# The page is linked again when its shell or script library changes.
set(VELMORA_WEB_LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/shell.html ${CMAKE_CURRENT_LIST_DIR}/web_library.js)
if(VELMORA_WEB_ASSETS)
  list(APPEND VELMORA_WEB_LINK_OPTIONS "--preload-file=${VELMORA_WEB_ASSETS}@/assets")
endif()
