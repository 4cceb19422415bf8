#include "objects/uObjectThread.h"

#include <chrono>

#include "core/uReport.h"
#include "objects/uObject.h"

namespace veldra {

TObjectThread::TObjectThread(TAnimObject& object, bool threaded) : FObject(object), FThreaded(threaded) {}

TObjectThread::~TObjectThread() { End(); }

void TObjectThread::Resume() {
  std::unique_lock<std::mutex> lock(FLock);
  if (FEnded || FEnding) return;
  FPaused = false;
  // The thread starts with the first run: an object that is never started
  // costs no thread.
  if (FThreaded && !FThread.joinable()) FThread = std::thread([this] { Run(); });
  FWake.notify_all();
}

void TObjectThread::Pause() {
  std::unique_lock<std::mutex> lock(FLock);
  FPaused = true;
  // A step in progress finishes first, so the caller may touch the object.
  FWake.wait(lock, [this] { return !FStepping; });
}

void TObjectThread::End() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FEnding = true;
  }
  FWake.notify_all();
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
  std::lock_guard<std::mutex> lock(FLock);
  FEnded = true;
}

bool TObjectThread::Paused() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FPaused;
}

bool TObjectThread::Ended() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FEnded;
}

void TObjectThread::RunStep() {
  bool failed = false;
  try {
    FObject.Step();
  } catch (...) {
    // A re-initialisation that cannot load its picture: the object keeps its
    // last state and its worker ends.
    ReportCurrentException("object worker");
    failed = true;
  }
  std::lock_guard<std::mutex> lock(FLock);
  FStepping = false;
  if (failed) FEnded = true;
  FWake.notify_all();
}

void TObjectThread::StepByHand() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FThreaded || FPaused || FEnded || FEnding) return;
    FStepping = true;
  }
  RunStep();
}

void TObjectThread::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FEnding || !FPaused; });
      if (FEnding || FEnded) return;
      FStepping = true;
    }
    RunStep();
    std::unique_lock<std::mutex> lock(FLock);
    if (FEnded) return;
    FWake.wait_for(lock, std::chrono::milliseconds(kObjectStepMs), [this] { return FEnding; });
  }
}

}  // namespace veldra
