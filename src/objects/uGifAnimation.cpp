// Playing a decoded GIF into a picture: the frame composition, the schedule of
// which frame is due when, and the animation that runs the schedule on a timer
// thread (or by hand) and paints on the render thread.
#include "objects/uGifAnimation.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace veldra {

namespace {

// The graphic control a frame plays by: the last one before it (a later block
// overrides an earlier one, as the first-frame decoder reads them), or the
// defaults of a frame without any (opaque, disposal 0, delay 0 which counts as 10).
TGifGraphicControl FrameControl(const TGifFrame& frame) {
  return frame.Controls.empty() ? TGifGraphicControl{} : frame.Controls.back();
}

// Rounds a / b to the nearest integer, halves away from zero; b > 0.
int64_t RoundedDivide(int64_t a, int64_t b) {
  if (a >= 0) return (2 * a + b) / (2 * b);
  return -((2 * -a + b) / (2 * b));
}

// The highest speed the "AnimSpeed" key can give. Higher requests count as it,
// which keeps every nominal wait at 4 ms or more (3 hundredths * 12 * 100 /
// 1000 = 3.6, rounded) so a catch-up burst always ends.
constexpr int32_t kMaxGifSpeed = 1000;

// How late a wait may count at most. Only a stalled machine comes near it; the
// cap keeps the wait arithmetic far from overflow.
constexpr int64_t kMaxLate = int64_t{1} << 32;

}  // namespace

int32_t GifAnimationSpeed(int32_t animSpeed) {
  if (animSpeed <= 10) return std::max(animSpeed, 0) * 10;
  return static_cast<int32_t>(std::min<int64_t>(int64_t{animSpeed} * 50 - 400, kMaxGifSpeed));
}

// ---------------------------------------------------------------------------
// TGifComposer

TGifComposer::TGifComposer(std::shared_ptr<const TGifImage> gif) : FGif(std::move(gif)) {}

TGifComposer::TClip TGifComposer::ClipFrame(const TGifFrame& frame, const TBitmap32& picture) {
  // 64-bit sums: a damaged file may give a position and size that overflow 32 bits.
  TClip clip;
  clip.X0 = static_cast<int32_t>(std::max<int64_t>(frame.Left, 0));
  clip.Y0 = static_cast<int32_t>(std::max<int64_t>(frame.Top, 0));
  clip.X1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{frame.Left} + frame.Width, 0, picture.Width()));
  clip.Y1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{frame.Top} + frame.Height, 0, picture.Height()));
  if (clip.X0 >= clip.X1 || clip.Y0 >= clip.Y1) return TClip{};
  return clip;
}

void TGifComposer::FillRect(TBitmap32& picture, const TClip& clip, uint32_t color) {
  for (int32_t y = clip.Y0; y < clip.Y1; ++y) std::fill(picture.Row(y) + clip.X0, picture.Row(y) + clip.X1, color);
}

void TGifComposer::DisposePrevious(TBitmap32& picture) {
  if (FPrevious < 0) return;
  const TClip clip = FPreviousClip;
  FPrevious = -1;
  // A rectangle clipped to another, smaller picture no longer applies.
  if (clip.X1 > picture.Width() || clip.Y1 > picture.Height()) return;
  if (FPreviousDisposal == 2) {
    FillRect(picture, clip, kGifBackdrop);
  } else if (FPreviousDisposal == 3 && FSaved.Width() == clip.X1 - clip.X0 && FSaved.Height() == clip.Y1 - clip.Y0) {
    for (int32_t y = clip.Y0; y < clip.Y1; ++y) {
      const uint32_t* src = FSaved.Row(y - clip.Y0);
      std::copy(src, src + FSaved.Width(), picture.Row(y) + clip.X0);
    }
  }
}

void TGifComposer::PaintFrame(TBitmap32& picture, int32_t index) {
  if (!FGif || index < 0 || static_cast<size_t>(index) >= FGif->Frames.size()) return;
  const TGifFrame& frame = FGif->Frames[static_cast<size_t>(index)];
  const TGifGraphicControl control = FrameControl(frame);
  // A frame with disposal 4..7 is skipped entirely: it is not drawn, and the
  // disposal of the frame drawn before it stays due until the next frame that
  // is drawn, as if the skipped frame were not in the file.
  if (control.Disposal >= 4) return;
  DisposePrevious(picture);

  const TClip clip = ClipFrame(frame, picture);
  if (index == 0) FillRect(picture, clip, kGifBackdrop);
  if (control.Disposal == 3) {
    FSaved.SetSize(clip.X1 - clip.X0, clip.Y1 - clip.Y0);
    for (int32_t y = clip.Y0; y < clip.Y1; ++y) {
      const uint32_t* src = picture.Row(y) + clip.X0;
      std::copy(src, src + (clip.X1 - clip.X0), FSaved.Row(y - clip.Y0));
    }
  }
  FPrevious = index;
  FPreviousDisposal = control.Disposal;
  FPreviousClip = clip;

  // One packed colour per possible index: indices beyond the active table
  // paint black, so no pixel can read outside the table.
  const std::vector<TGifColor>& colors = frame.ActiveColors(FGif->GlobalColors);
  uint32_t palette[256] = {};
  const size_t colorCount = std::min<size_t>(colors.size(), 256);
  for (size_t i = 0; i < colorCount; ++i) palette[i] = colors[i].Rgb();
  // A transparent index beyond the active table counts as 0.
  const int transparent =
      !control.TransparentFlag ? -1 : (control.TransparentIndex < colors.size() ? control.TransparentIndex : 0);

  // Pixels beyond the stored ones (a frame whose pixel count disagrees with its
  // size) are left as they are, as if transparent.
  const int64_t stored = static_cast<int64_t>(frame.Pixels.size());
  for (int32_t y = clip.Y0; y < clip.Y1; ++y) {
    const int64_t rowStart = (int64_t{y} - frame.Top) * frame.Width + (int64_t{clip.X0} - frame.Left);
    if (rowStart >= stored) break;
    const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(clip.X1, clip.X0 + (stored - rowStart)));
    const uint8_t* src = frame.Pixels.data() + rowStart;
    uint32_t* dst = picture.Row(y);
    for (int32_t x = clip.X0; x < x1; ++x, ++src) {
      if (*src != transparent) dst[x] = palette[*src];
    }
  }
}

// ---------------------------------------------------------------------------
// TGifSchedule

TGifSchedule::TGifSchedule(const TGifImage& gif, int32_t speedPercent, uint32_t startTick)
    : FSpeed(std::clamp(speedPercent, 0, kMaxGifSpeed)), FWaitBegin(startTick) {
  const size_t count = std::min<size_t>(gif.Frames.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  FDelays.reserve(count);
  FHasLoop.reserve(count);
  FLoopCounts.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const TGifFrame& frame = gif.Frames[i];
    uint16_t delay = FrameControl(frame).Delay;
    if (delay == 0) delay = 10;
    if (delay < 3) delay = 3;
    FDelays.push_back(delay);
    FHasLoop.push_back(frame.HasLoop ? 1 : 0);
    FLoopCounts.push_back(frame.LoopCount);
  }
  if (count == 0) return;
  // The first frame is shown at the start; the first wait counts as planned to
  // be 0 ms long and beginning at the start, so it is not late.
  Show(0);
  FRunning = FSpeed > 0 && count > 1;
  if (FRunning) FPlanned = PlanWait(0, 0);
}

int64_t TGifSchedule::PlanWait(int32_t frame, int64_t late) const {
  // (d * 12 - e div 2) * 100 / speed; div truncates toward zero as C++ does.
  const int64_t d = FDelays[static_cast<size_t>(frame)];
  const int64_t e = std::clamp<int64_t>(late, -kMaxLate, kMaxLate);
  return RoundedDivide((d * 12 - e / 2) * 100, FSpeed);
}

int32_t TGifSchedule::NextFrame() const {
  const auto count = static_cast<int32_t>(FDelays.size());
  if (FCurrent + 1 < count) return FCurrent + 1;
  if (FLoopStart >= 0 && FPassesLeft != 0) return FLoopStart;
  return -1;
}

// Makes a frame the current one. Only the first loop extension met counts:
// meeting it again on a later pass, or meeting another one, changes nothing,
// so a count n really ends after n passes.
void TGifSchedule::Show(int32_t frame) {
  FCurrent = frame;
  const auto i = static_cast<size_t>(frame);
  if (FLoopStart < 0 && FHasLoop[i]) {
    FLoopStart = frame;
    FPassesLeft = FLoopCounts[i] == 0 ? -1 : FLoopCounts[i] - 1;
  }
}

void TGifSchedule::Advance(uint32_t now, std::vector<int32_t>& due) {
  while (FRunning) {
    const uint32_t elapsed = TicksSince(FWaitBegin, now);
    if (int64_t{elapsed} < FPlanned) return;
    const int32_t next = NextFrame();
    if (next <= FCurrent && FPassesLeft > 0) --FPassesLeft;  // a new pass begins
    Show(next);
    due.push_back(next);
    if (NextFrame() < 0) {
      FRunning = false;  // the last frame of the last pass stays
      return;
    }
    // A wait of 0 or less is no wait at all, so its planned length is 0. Keeping
    // the negative value would count the next wait as late by it, and below
    // speed 50 that lateness grows from frame to frame and never ends.
    const int64_t late = int64_t{elapsed} - FPlanned;
    FWaitBegin = now;
    FPlanned = std::max<int64_t>(PlanWait(next, late), 0);
  }
}

bool TGifSchedule::Running() const { return FRunning; }

uint32_t TGifSchedule::WaitFrom(uint32_t now) const {
  if (!FRunning) return 0;
  const int64_t left = FPlanned - int64_t{TicksSince(FWaitBegin, now)};
  return static_cast<uint32_t>(std::clamp<int64_t>(left, 0, std::numeric_limits<uint32_t>::max()));
}

// ---------------------------------------------------------------------------
// TGifAnimation

namespace {

// Lets an animation built without a GIF behave as one of no frames.
std::shared_ptr<const TGifImage> OrEmpty(std::shared_ptr<const TGifImage> gif) {
  return gif ? std::move(gif) : std::make_shared<const TGifImage>();
}

}  // namespace

TGifAnimation::TGifAnimation(std::shared_ptr<const TGifImage> gif, std::shared_ptr<TBitmap32> picture,
                             int32_t speedPercent, TTickClock& clock, bool threaded)
    : FGif(OrEmpty(std::move(gif))),
      FPicture(std::move(picture)),
      FComposer(FGif),
      FSchedule(*FGif, speedPercent, 0),
      FClock(clock),
      FSpeed(speedPercent),
      FThreaded(threaded) {}

TGifAnimation::~TGifAnimation() { Stop(); }

// An animation runs once: Start after Start or after Stop does nothing, so
// nothing is ever painted once Stop has returned.
void TGifAnimation::Start() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FStarted || FStopping) return;
    FStarted = true;
    if (FPicture) FComposer.PaintFrame(*FPicture, 0);
    FSchedule = TGifSchedule(*FGif, FSpeed, FClock.GetTickCount());
  }
  // With speed 0, a single frame or no frame the schedule is over already and
  // no timer is needed.
  if (FThreaded && FSchedule.Running()) FTimer = std::thread(&TGifAnimation::TimerLoop, this);
}

void TGifAnimation::Stop() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
    FQueue.clear();
  }
  FWake.notify_all();
  if (FTimer.joinable()) FTimer.join();
}

// The timer only waits and queues; it never waits for the painter, so a Stop
// on the render thread cannot deadlock with it.
void TGifAnimation::TimerLoop() {
  std::unique_lock<std::mutex> lock(FLock);
  std::vector<int32_t> due;
  while (!FStopping && FSchedule.Running()) {
    const uint32_t wait = FSchedule.WaitFrom(FClock.GetTickCount());
    if (wait > 0) {
      FWake.wait_for(lock, std::chrono::milliseconds(wait), [this] { return FStopping; });
      if (FStopping) break;
    }
    due.clear();
    FSchedule.Advance(FClock.GetTickCount(), due);
    FQueue.insert(FQueue.end(), due.begin(), due.end());
  }
}

// Paints under the lock, so a Stop from another thread waits for a paint in
// progress and nothing is painted after it returns. The timer holds the lock
// only briefly to queue, so the paint delays it at most by one paint.
bool TGifAnimation::PaintPending() {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FStarted || FStopping || !FPicture) return false;
  if (FThreaded) {
    const bool painted = !FQueue.empty();
    for (const int32_t index : FQueue) FComposer.PaintFrame(*FPicture, index);
    FQueue.clear();
    return painted;
  }
  FDue.clear();
  FSchedule.Advance(FClock.GetTickCount(), FDue);
  for (const int32_t index : FDue) FComposer.PaintFrame(*FPicture, index);
  return !FDue.empty();
}

}  // namespace veldra
