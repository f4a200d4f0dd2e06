# The game's own assets, made at build time into VELMORA_ASSET_DIR:
#   suits/<Suit>.png, suits_contrast/<Suit>.png, avatars/0..9.png, sounds/0..6.wav  drawn and synthesised by velmora_make_assets
#   adverts/video.png, adverts/rewardedVideo.png          the backup advert network's own adverts
#   voices/rank_1..13.wav, voices/suit_0..3.wav          spoken by espeak-ng, levelled by velmora_make_assets
#   bot_names.txt                                        copied from assets/
# Each file is a custom command output, so a build only remakes what its inputs changed.

set(VELMORA_ASSET_OUTPUTS)

# Bot names: hand-made, copied as they are.
get_filename_component(_velmora_bot_names ${CMAKE_CURRENT_LIST_DIR}/../assets/bot_names.txt ABSOLUTE)
add_custom_command(
  OUTPUT ${VELMORA_ASSET_DIR}/bot_names.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_ASSET_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${_velmora_bot_names} ${VELMORA_ASSET_DIR}/bot_names.txt
  DEPENDS ${_velmora_bot_names}
  COMMENT "Copying the bot names"
  VERBATIM)
list(APPEND VELMORA_ASSET_OUTPUTS ${VELMORA_ASSET_DIR}/bot_names.txt)

# Pictures and effect sounds: a host tool drawing with SDL2_gfx and saving with SDL2_image.
if(NOT TARGET SDL2::SDL2)
  find_package(SDL2 CONFIG QUIET)
endif()
if(NOT TARGET SDL2_image::SDL2_image)
  find_package(SDL2_image CONFIG QUIET)
endif()
if(NOT TARGET PkgConfig::SDL2GFX)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(SDL2GFX QUIET IMPORTED_TARGET SDL2_gfx)
  endif()
endif()

if(TARGET SDL2::SDL2 AND TARGET SDL2_image::SDL2_image AND TARGET PkgConfig::SDL2GFX)
  add_executable(velmora_make_assets
    ${CMAKE_CURRENT_LIST_DIR}/make_assets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/canvas.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound.cpp)
  target_link_libraries(velmora_make_assets PRIVATE SDL2::SDL2 SDL2_image::SDL2_image PkgConfig::SDL2GFX)

  set(_velmora_made)
  foreach(_suit Spade Club Heart Diamond)
    list(APPEND _velmora_made ${VELMORA_ASSET_DIR}/suits/${_suit}.png ${VELMORA_ASSET_DIR}/suits_contrast/${_suit}.png)
  endforeach()
  foreach(_i RANGE 0 9)
    list(APPEND _velmora_made ${VELMORA_ASSET_DIR}/avatars/${_i}.png)
  endforeach()
  foreach(_i RANGE 0 6)
    list(APPEND _velmora_made ${VELMORA_ASSET_DIR}/sounds/${_i}.wav)
  endforeach()
  list(APPEND _velmora_made ${VELMORA_ASSET_DIR}/adverts/video.png ${VELMORA_ASSET_DIR}/adverts/rewardedVideo.png)
  add_custom_command(
    OUTPUT ${_velmora_made}
    COMMAND velmora_make_assets ${VELMORA_ASSET_DIR}
    DEPENDS velmora_make_assets
    COMMENT "Drawing suit tiles, avatars and adverts, synthesising effect sounds"
    VERBATIM)
  list(APPEND VELMORA_ASSET_OUTPUTS ${_velmora_made})
else()
  message(WARNING "SDL2, SDL2_image or SDL2_gfx not found: suit pictures, avatars and effect sounds are not built.")
endif()

# Card voices: ranks ace to king, then the suits by suit index.
find_program(ESPEAK_NG_EXECUTABLE espeak-ng)
if(ESPEAK_NG_EXECUTABLE)
  set(_velmora_words
    rank_1 Ace rank_2 Two rank_3 Three rank_4 Four rank_5 Five rank_6 Six rank_7 Seven
    rank_8 Eight rank_9 Nine rank_10 Ten rank_11 Jack rank_12 Queen rank_13 King
    suit_0 "of spades" suit_1 "of clubs" suit_2 "of hearts" suit_3 "of diamonds")
  list(LENGTH _velmora_words _n)
  math(EXPR _last "${_n} - 1")
  foreach(_i RANGE 0 ${_last} 2)
    math(EXPR _j "${_i} + 1")
    list(GET _velmora_words ${_i} _file)
    list(GET _velmora_words ${_j} _word)
    set(_out ${VELMORA_ASSET_DIR}/voices/${_file}.wav)
    # Levelled like the effects (one loudness, no silence after the word) where the tool is built.
    set(_level)
    if(TARGET velmora_make_assets)
      set(_level COMMAND velmora_make_assets --level ${_out})
    endif()
    add_custom_command(
      OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_ASSET_DIR}/voices
      # A clear, unhurried caller voice.
      COMMAND ${ESPEAK_NG_EXECUTABLE} -v en-us -s 140 -w ${_out} ${_word}
      ${_level}
      DEPENDS $<TARGET_NAME_IF_EXISTS:velmora_make_assets>
      COMMENT "Speaking \"${_word}\""
      VERBATIM)
    list(APPEND VELMORA_ASSET_OUTPUTS ${_out})
  endforeach()
else()
  message(WARNING "espeak-ng not found: the card voices are not built, so the game calls cards out silently. "
                  "Install espeak-ng and re-run CMake to get them.")
endif()

add_custom_target(velmora_assets ALL DEPENDS ${VELMORA_ASSET_OUTPUTS})
