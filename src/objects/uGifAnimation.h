// Playing a decoded GIF into an object's picture. The composition follows the
// GIF89a rules over a transparent backdrop; the schedule decides which frame is
// due when; the animation ties them to a clock. In the players a timer thread
// waits out the delays and queues each frame paint, and the render thread
// carries the paints out between two frames, so the picture is never painted
// while it is drawn. Renders and tests drive the same animation by hand.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uClock.h"
#include "objects/uGifImage.h"

namespace veldra {

// The fill of a GIF object's picture; pixels equal to it are never drawn.
inline constexpr uint32_t kGifBackdrop = 0x00FFFF00;

// Animation speed in percent of the GIF's own timing from the "AnimSpeed" key:
// a * 10 up to 10 (negative counts as 0), then a * 50 - 400, at most 1000.
int32_t GifAnimationSpeed(int32_t animSpeed);

// Paints frames into a picture of the logical screen's size by the GIF89a
// rules: each frame at its position, clipped, with transparency when its
// graphic control says so; the previous frame's disposal is applied first
// (0 and 1 keep it, 2 restores its rectangle to the backdrop, 3 restores what
// was there before it); frames with disposal 4..7 are not drawn; frame 0's
// rectangle is restored to the backdrop before it is drawn. Colours are
// painted with alpha 0. An index beyond the active colour table paints black.
class TGifComposer {
 public:
  explicit TGifComposer(std::shared_ptr<const TGifImage> gif);
  void PaintFrame(TBitmap32& picture, int32_t index);

 private:
  // A frame's rectangle clipped to the picture; empty when X0 >= X1 or Y0 >= Y1.
  struct TClip {
    int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  };
  static TClip ClipFrame(const TGifFrame& frame, const TBitmap32& picture);
  static void FillRect(TBitmap32& picture, const TClip& clip, uint32_t color);
  void DisposePrevious(TBitmap32& picture);

  std::shared_ptr<const TGifImage> FGif;
  int32_t FPrevious = -1;  // the frame painted last, whose disposal is still due
  uint8_t FPreviousDisposal = 0;
  TClip FPreviousClip;
  TBitmap32 FSaved;  // the picture under FPreviousClip before FPrevious, for disposal 3
};

// Which frame is due when. The first frame is shown at the start tick; after
// frame k the nominal delay d is its graphic control's delay (1 and 2 count as
// 3; 0 or no graphic control count as 10), and the wait is
// round((d * 12 - e div 2) * 100 / speed) ms, halves away from zero, where e is
// how late the previous wait ended (for the first wait, the time since the
// start). Loops follow the "NETSCAPE2.0" extension: passes restart at the frame
// that carries it; count 0 repeats for good, n > 0 gives n passes in all.
// Without it the frames play once. Speed 0 never advances past the first frame;
// a single frame never advances.
class TGifSchedule {
 public:
  TGifSchedule(const TGifImage& gif, int32_t speedPercent, uint32_t startTick);
  // Appends the frames that became due up to now, in order. A wait of 0 or
  // less makes the next frame due at once.
  void Advance(uint32_t now, std::vector<int32_t>& due);
  // False once no frame will ever become due again.
  bool Running() const;
  // Milliseconds from now until the next frame is due (0 when due already);
  // meaningless when not Running.
  uint32_t WaitFrom(uint32_t now) const;

 private:
  int64_t PlanWait(int32_t frame, int64_t late) const;
  int32_t NextFrame() const;
  void Show(int32_t frame);

  std::vector<uint16_t> FDelays;  // nominal delay after each frame, hundredths, already raised
  std::vector<uint8_t> FHasLoop;
  std::vector<uint16_t> FLoopCounts;
  int32_t FSpeed;
  int32_t FCurrent = 0;     // frame shown last
  int32_t FLoopStart = -1;  // frame the loop extension was met at
  int32_t FPassesLeft = 0;  // passes still to play after this one; -1 for good
  bool FRunning = false;
  uint32_t FWaitBegin = 0;
  int64_t FPlanned = 0;  // planned length of the current wait, never negative
};

// One running animation of a GIF into a picture. Start paints the first frame
// at once on the calling thread (the picture may not be published yet), then,
// when threaded, starts the timer thread. PaintPending runs on the render
// thread: threaded, it carries out the queued paints; by hand, it advances the
// schedule to the clock's now and paints what became due; it answers whether
// it painted anything. Stop ends the timer
// and waits for it; queued paints are dropped and nothing is painted after.
class TGifAnimation {
 public:
  TGifAnimation(std::shared_ptr<const TGifImage> gif, std::shared_ptr<TBitmap32> picture, int32_t speedPercent,
                TTickClock& clock, bool threaded);
  ~TGifAnimation();  // Stop
  TGifAnimation(const TGifAnimation&) = delete;
  TGifAnimation& operator=(const TGifAnimation&) = delete;

  void Start();
  void Stop();
  bool PaintPending();
  bool Threaded() const { return FThreaded; }

 private:
  void TimerLoop();

  std::shared_ptr<const TGifImage> FGif;
  std::shared_ptr<TBitmap32> FPicture;
  TGifComposer FComposer;
  TGifSchedule FSchedule;
  TTickClock& FClock;
  const int32_t FSpeed;
  const bool FThreaded;
  bool FStarted = false;

  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
  std::deque<int32_t> FQueue;
  std::vector<int32_t> FDue;  // by hand: the frames one PaintPending found due, kept to reuse its room
  std::thread FTimer;
};

}  // namespace veldra
