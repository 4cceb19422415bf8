// The tick clock: a 32-bit millisecond counter that wraps, and a sleep. The
// players pass the system clock; renders and tests drive a manual one.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace veldra {

class TTickClock {
 public:
  virtual ~TTickClock() = default;
  virtual uint32_t GetTickCount() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// Time moves only when told to; Sleep advances it by the time asked.
class TManualClock : public TTickClock {
 public:
  explicit TManualClock(uint32_t start = 0) : FTick(start) {}
  uint32_t GetTickCount() override { return FTick; }
  void Sleep(uint32_t ms) override { FTick += ms; }
  void Advance(uint32_t ms) { FTick += ms; }

 private:
  uint32_t FTick;
};

// The real clock: milliseconds of the monotonic clock, wrapping at 32 bits.
class TSystemClock : public TTickClock {
 public:
  uint32_t GetTickCount() override {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
  }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Elapsed milliseconds from an earlier tick, correct across a wrap of the counter.
inline uint32_t TicksSince(uint32_t earlier, uint32_t now) { return now - earlier; }

// The players' frame period: one turn per 32 ms at the most.
inline constexpr uint32_t kTurnPeriodMs = 32;

// Ends a turn: sleeps for what is left of the period since lastTurnTick (a
// turn that took longer does not sleep), then records the tick after the sleep.
inline void PaceTurn(TTickClock& clock, uint32_t& lastTurnTick) {
  const uint32_t elapsed = TicksSince(lastTurnTick, clock.GetTickCount());
  if (elapsed < kTurnPeriodMs) clock.Sleep(kTurnPeriodMs - elapsed);
  lastTurnTick = clock.GetTickCount();
}

}  // namespace veldra
