// The worker of one object: it steps the object, then waits one object step,
// for as long as it runs. The players give every object a thread of its own;
// renders and tests step the workers by hand on their own clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace veldra {

class TAnimObject;

// The pause after each step of a worker. Whatever steps objects by hand on a
// clock (the render tool) steps them once per this many milliseconds, so
// objects move at the players' pace.
inline constexpr uint32_t kObjectStepMs = 5;

// It starts paused; a pause takes effect between two steps (Pause waits for a
// step in progress to finish), and an error that escapes Step is reported and
// ends the worker. By hand (no thread) the collection steps running objects
// itself.
class TObjectThread {
 public:
  TObjectThread(TAnimObject& object, bool threaded);
  ~TObjectThread();  // End
  TObjectThread(const TObjectThread&) = delete;
  TObjectThread& operator=(const TObjectThread&) = delete;

  void Resume();
  void Pause();
  // Asks the worker to end, wakes it and waits for it.
  void End();
  bool Paused() const;
  bool Ended() const;
  // By hand: one step now, when running; an error ends the worker as on a thread.
  void StepByHand();

 private:
  void Run();
  void RunStep();

  TAnimObject& FObject;
  const bool FThreaded;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  bool FPaused = true;
  bool FEnding = false;
  bool FEnded = false;
  bool FStepping = false;
  std::thread FThread;
};

}  // namespace veldra
