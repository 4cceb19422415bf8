// The application's message loop, written once for every platform: pending
// messages first, then the idle handler; when the handler is done (or there
// is none) the loop waits for the next message.
#pragma once

#include <functional>

#include "platform/uPlatform.h"

namespace veldra {

class TApplication {
 public:
  using TIdleHandler = std::function<void(bool& done)>;

  explicit TApplication(TMessagePump& pump) : FPump(pump) {}

  void SetOnIdle(TIdleHandler handler) { FOnIdle = std::move(handler); }
  void ClearOnIdle() { FOnIdle = nullptr; }
  bool HasOnIdle() const { return static_cast<bool>(FOnIdle); }

  // Ends the loop once the current message or idle turn returns.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }

  // Runs until Terminate. The idle handler is called again at once while it
  // reports done = false, and only after the next message otherwise.
  void Run();

 private:
  TMessagePump& FPump;
  TIdleHandler FOnIdle;
  bool FTerminated = false;
};

}  // namespace veldra
