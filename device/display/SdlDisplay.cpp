// The screen's window: an SDL2 window on a thread of its own, showing the pixels the
// system library draws, scaled up, and turning the host's keys into the phone's.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/system/screen/DisplayModule.h"

namespace {

// How often the window fetches the screen anew, in milliseconds.
constexpr Uint32 kRefresh = 200;

std::optional<int> PhoneKeyOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_F1:
      return kCorvDisplaySoft1;
    case SDLK_F2:
      return kCorvDisplaySoft2;
    case SDLK_ESCAPE:
      return kCorvDisplayBack;
    case SDLK_UP:
      return kCorvDisplayUp;
    case SDLK_DOWN:
      return kCorvDisplayDown;
    case SDLK_LEFT:
      return kCorvDisplayLeft;
    case SDLK_RIGHT:
      return kCorvDisplayRight;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kCorvDisplayAction;
    default:
      return std::nullopt;
  }
}

class Display {
 public:
  Display(const CorvDisplayHooks& hooks, int width, int height, int scale)
      : hooks(hooks),
        width(width),
        height(height),
        scale(scale),
        pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

  // Opens the window on the display's thread and reports how that went.
  bool Start(char* error, int errorSize) {
    std::atomic<int> state{0};
    std::string reason;
    thread = std::thread([&] {
      if (!OpenWindow(reason)) {
        state = -1;
        state.notify_one();
        return;
      }
      state = 1;
      state.notify_one();
      Run();
      CloseWindow();
    });
    state.wait(0);
    if (state == 1) return true;
    thread.join();
    std::snprintf(error, static_cast<std::size_t>(errorSize), "%s", reason.c_str());
    return false;
  }

  void Stop() {
    stopping = true;
    if (thread.joinable()) thread.join();
  }

 private:
  bool OpenWindow(std::string& reason) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      reason = SDL_GetError();
      return false;
    }
    window = SDL_CreateWindow("Corvane device", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              width * scale, height * scale, 0);
    if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer != nullptr) {
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
    }
    if (texture == nullptr) {
      reason = SDL_GetError();
      CloseWindow();
      return false;
    }
    SDL_StartTextInput();
    return true;
  }

  void CloseWindow() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    // Only the screen's window uses SDL in the process: all of it goes with the
    // window.
    SDL_Quit();
  }

  void Run() {
    Show();
    Uint32 shown = SDL_GetTicks();
    while (!stopping) {
      SDL_Event event;
      bool changed = false;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(kRefresh)) != 0) {
        do {
          if (event.type == SDL_QUIT) return;
          changed |= Handle(event);
        } while (SDL_PollEvent(&event) != 0);
      }
      if (changed || SDL_GetTicks() - shown >= kRefresh) {
        Show();
        shown = SDL_GetTicks();
      }
    }
  }

  // A key or typed text for the phone; true when the screen may have changed.
  bool Handle(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
      std::optional<int> key = PhoneKeyOf(event.key.keysym.sym);
      if (!key) return false;
      hooks.key(hooks.context, *key, nullptr);
      return true;
    }
    if (event.type == SDL_TEXTINPUT) {
      hooks.key(hooks.context, kCorvDisplayText, event.text.text);
      return true;
    }
    return event.type == SDL_WINDOWEVENT;
  }

  void Show() {
    hooks.draw(hooks.context, pixels.data());
    SDL_UpdateTexture(texture, nullptr, pixels.data(), width * static_cast<int>(sizeof(Uint32)));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }

  CorvDisplayHooks hooks;
  int width;
  int height;
  int scale;
  std::vector<Uint32> pixels;
  std::atomic<bool> stopping{false};
  std::thread thread;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* CorvDisplayOpen(
    const CorvDisplayHooks* hooks, int width, int height, int scale, char* error, int errorSize) {
  auto display = std::make_unique<Display>(*hooks, width, height, scale);
  if (!display->Start(error, errorSize)) return nullptr;
  // The system library holds it from now on, and gives it back to CorvDisplayClose.
  return display.release();
}

extern "C" __attribute__((visibility("default"))) void CorvDisplayClose(void* display) {
  std::unique_ptr<Display> owned(static_cast<Display*>(display));
  owned->Stop();
}
