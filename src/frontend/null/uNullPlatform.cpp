/*
 * The headless window runs posted messages one turn at a time and asks its events to close it when
 * a turn or a wait finds nothing queued. A change of bounds reports a resize only when the size
 * really changes, and each painted frame goes to the sink if one is set. Sound does nothing, and
 * every music call but Close and IsOpen throws.
 */
#include "frontend/null/uNullPlatform.h"

#include <stdexcept>

namespace veldra {

TInstanceGuard TNullSystem::AcquireInstanceGuard(const std::string& name) {
  (void)name;
  return TInstanceGuard::Acquired;
}

TNullWindow::TNullWindow(int32_t screenWidth, int32_t screenHeight)
    : FScreenWidth(screenWidth), FScreenHeight(screenHeight), FClientWidth(screenWidth), FClientHeight(screenHeight) {}

void TNullWindow::PostClose() {
  Post([this] {
    if (FEvents) FEvents->WindowCloseRequested();
  });
}

void TNullWindow::ProcessMessages() {
  if (FPending.empty()) {
    // The driver posted nothing after the last turn: nothing ever will come.
    if (FEvents) FEvents->WindowCloseRequested();
    return;
  }
  // Only what was queued before this call: a message's own posting waits for the next turn.
  for (size_t count = FPending.size(); count > 0 && !FPending.empty(); --count) {
    // Taken off the queue before it runs, so that anything it posts lands behind the messages this
    // turn still has to run.
    std::function<void()> message = std::move(FPending.front());
    FPending.pop_front();
    message();
  }
}

// Nothing will ever be posted while the driver waits, so an empty queue closes the window instead
// of blocking; with messages queued it returns at once.
void TNullWindow::WaitMessage() {
  if (FPending.empty() && FEvents) FEvents->WindowCloseRequested();
}

void TNullWindow::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  (void)left;
  (void)top;
  // The position is dropped, since there is no screen to place on: SetBounds(0, 0, 800, 600) on an
  // 800 x 600 window raises no event.
  const bool resized = width != FClientWidth || height != FClientHeight;
  FClientWidth = width;
  FClientHeight = height;
  if (resized && FEvents) FEvents->WindowResized();
}

void TNullWindow::PaintFrame(const TBitmap32& frame, int32_t x, int32_t y) {
  if (FPaintSink) FPaintSink(frame, x, y);
}

void TNullSoundOutput::SimplePlay(const std::optional<std::string>& path, uint32_t flags) {
  (void)path;
  (void)flags;
}

void TNullMusicDevice::Open(const std::string& path, bool notify) {
  (void)notify;
  // Open fails with the path named, so the caller reports why the music cannot start.
  throw std::runtime_error("No music device plays " + path);
}

void TNullMusicDevice::Play(bool notify) {
  (void)notify;
  throw std::runtime_error("No music device is open");
}

int64_t TNullMusicDevice::Position() { throw std::runtime_error("No music device is open"); }

int64_t TNullMusicDevice::Length() { throw std::runtime_error("No music device is open"); }

}  // namespace veldra
