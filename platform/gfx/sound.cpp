// The run-time library's speaker tone and millisecond wait for the graphics
// program (sound, nosound, delay). The tone is a square wave played through
// SDL2 audio, as the PC speaker driven by timer channel 2 sounds; with no audio
// device it is silent. The time of a delay is kept either way, and while it
// waits the window stays responsive: events are handled and frames presented.
// Reads and writes no files.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

#include "graphics.h"
#include "kit.h"
#include "platform/dos.h"

namespace platform::gfx {
namespace {

constexpr int kRate = 44100;
constexpr int16_t kLevel = 6000;  // a quiet click, well below full scale

std::atomic<unsigned> tone_hz{0};
SDL_AudioDeviceID device = 0;
bool audio_tried = false;
bool audio_subsystem = false;
double phase = 0.0;  // audio thread only

void fill(void* /*user*/, Uint8* stream, int length) {
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  int samples = length / 2;
  unsigned hz = tone_hz.load(std::memory_order_relaxed);
  for (int i = 0; i < samples; ++i) {
    if (hz == 0) {
      out[i] = 0;
      continue;
    }
    out[i] = phase < 0.5 ? kLevel : static_cast<int16_t>(-kLevel);
    phase += static_cast<double>(hz) / kRate;
    if (phase >= 1.0) phase -= 1.0;
  }
  if (hz == 0) phase = 0.0;
}

// True when the machine has a sound card ALSA could open. SDL2 tries ALSA
// after the sound servers, and on a machine without a card ALSA's library
// prints its complaints on standard error before SDL2 gives up on it.
bool sound_card_present() {
  FILE* cards = std::fopen("/proc/asound/cards", "r");
  if (!cards) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, cards))
    found = std::strstr(line, "no soundcards") == nullptr && line[0] != '\n';
  std::fclose(cards);
  return found;
}

}  // namespace

// With no audio device at all the click is silent and its time is kept. The
// operator's own SDL_AUDIODRIVER is used as given.
void open_audio() {
  if (audio_tried) return;
  audio_tried = true;
  if (!std::getenv("SDL_AUDIODRIVER"))
    SDL_SetHint(SDL_HINT_AUDIODRIVER,
                sound_card_present() ? "pipewire,pulseaudio,alsa" : "pipewire,pulseaudio");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  audio_subsystem = true;
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = fill;
  SDL_AudioSpec have{};
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) SDL_PauseAudioDevice(device, 0);
}

void close_audio() {
  tone_hz = 0;
  if (device != 0) SDL_CloseAudioDevice(device);
  device = 0;
  if (audio_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_subsystem = false;
  audio_tried = false;
}

}  // namespace platform::gfx

using namespace platform::gfx;

void sound(unsigned frequency_hz) {
  ++counters().tones;
  if (kit().graphics) open_audio();
  tone_hz = frequency_hz;
}

void nosound() { tone_hz = 0; }

// A delay ends a fixed time after the previous one ended when it follows that
// one closely (the key click's 25 ms on, 25 ms off, the steps of a colour
// cycle): the time spent between them, drawing a character or presenting a
// frame to a large window, comes out of this delay instead of adding to the
// show's times. After a longer gap it counts from now.
void delay(unsigned milliseconds) {
  Kit& k = kit();
  counters().delayed_ms += milliseconds;
  if (!k.graphics) {
    if (!k.virtual_clock) platform::delay_ms(milliseconds);
    return;
  }
  constexpr uint64_t kFollowsNs = 50'000'000;
  const uint64_t length = static_cast<uint64_t>(milliseconds) * 1'000'000;
  const uint64_t start = now_ns();
  const bool follows = k.delay_end_ns != 0 && start >= k.delay_end_ns &&
                       start - k.delay_end_ns <= kFollowsNs;
  const uint64_t end = (follows ? k.delay_end_ns : start) + length;
  k.delay_end_ns = end;
  if (k.virtual_clock) {
    handle_events();
    present_now();
    if (k.virtual_ns < end) k.virtual_ns = end;
    return;
  }
  for (;;) {
    present_now();
    handle_events();
    const uint64_t now = now_ns();
    if (now >= end) break;
    // short naps keep keys and window events answered within a few ms
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<uint64_t>(end - now, 4'000'000)));
  }
}

namespace platform {
unsigned gfx_tone_hz() { return gfx::tone_hz.load(); }
}  // namespace platform
