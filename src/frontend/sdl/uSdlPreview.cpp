// The preview host: window questions go to our own X connection, the drawing
// goes through SDL's software renderer on the borrowed window.
#include "frontend/sdl/uSdlPreview.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "frontend/sdl/uPosixProcess.h"

namespace veldra {

bool TSdlPreviewHost::IsWindow(TWindowHandle window) {
  // Asked to end while waiting for the window: the wait gives up as it does
  // for a window that went away, and the temporary file is removed.
  if (CloseSignalReceived() != 0 || DisplayLost()) return false;
  TX11WindowInfo info;
  return FDisplay.Query(window, info);
}

bool TSdlPreviewHost::IsWindowVisible(TWindowHandle window) {
  TX11WindowInfo info;
  return FDisplay.Query(window, info) && info.Viewable;
}

void TSdlPreviewHost::ProcessMessages() {
  // This process has no window of its own to serve; a short pause keeps the
  // wait for the window to appear from spinning on the X server.
  SDL_PumpEvents();
  SDL_Delay(5);
}

void TSdlPreviewHost::WindowSize(TWindowHandle window, int32_t& width, int32_t& height) {
  TX11WindowInfo info;
  width = height = 0;
  if (FDisplay.Query(window, info)) {
    width = info.Width;
    height = info.Height;
  }
}

void TSdlPreviewHost::DrawStretched(TWindowHandle window, const TBitmap32& picture, int32_t width, int32_t height) {
  if (picture.Empty() || width <= 0 || height <= 0) return;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_Window* w = SDL_CreateWindowFrom(reinterpret_cast<const void*>(window));
  if (!w) throw std::runtime_error("Cannot use window " + WindowIdText(window) + ": " + SDL_GetError());
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* t =
      r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, picture.Width(), picture.Height())
        : nullptr;
  if (t) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_UpdateTexture(t, nullptr, picture.Bits(), picture.Width() * 4);
    // The whole window, whatever the picture's proportions.
    const SDL_Rect target{0, 0, width, height};
    SDL_RenderCopy(r, t, nullptr, &target);
    SDL_RenderPresent(r);
    SDL_DestroyTexture(t);
  }
  if (r) SDL_DestroyRenderer(r);
  // Lets go of the window without destroying it; the drawing stays until its owner repaints.
  SDL_DestroyWindow(w);
}

}  // namespace veldra
