/*
 * Plays short sounds through SDL_mixer, loading each file once and picking a channel per play.
 * Open acquires the audio subsystem and then the device; the destructor releases them in reverse,
 * after the chunks.
 */
#include "platform/desktop/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

#include "platform/core/log.h"

namespace engine {

std::shared_ptr<MixerAudio> MixerAudio::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("No audio device, the game runs silent: ") + SDL_GetError());
        return nullptr;
    }
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Log::Warning(std::string("Audio device did not open, the game runs silent: ") + Mix_GetError());
        // Balances the SDL_InitSubSystem above, as no object exists yet whose destructor would.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(kChannels);
    return std::shared_ptr<MixerAudio>(new MixerAudio());
}

MixerAudio::~MixerAudio() {
    // Sounds stop first, so no channel still plays a chunk being freed; the chunks go before the
    // device closes.
    Mix_HaltChannel(-1);
    for (auto& [path, chunk] : chunks_)
        if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudio::PlayOneShot(const AudioClip& clip, float volume) {
    if (clip.path.empty()) return;
    Mix_Chunk* chunk = Chunk(clip.path);
    if (!chunk) return;
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) channel = Mix_GroupOldest(-1);
    if (channel < 0) return;
    // The volume is set on the channel before it starts, so the first samples are already right.
    float v = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    // Set on every play because a channel keeps the volume of its last sound; 0.5 gives 64 of 128.
    Mix_Volume(channel, int(std::lround(v * MIX_MAX_VOLUME)));
    if (Mix_PlayChannel(channel, chunk, 0) < 0)
        Log::Warning("Sound did not play: " + clip.name + " (" + Mix_GetError() + ")");
}

Mix_Chunk* MixerAudio::Chunk(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk)
        Log::Warning("Sound file could not be loaded, the clip stays silent: " + path + " (" +
                     Mix_GetError() + ")");
    // A failed load is stored as null too, so the file is tried and reported only once.
    chunks_.emplace(path, chunk);
    return chunk;
}

}  // namespace engine
