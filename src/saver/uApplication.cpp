#include "saver/uApplication.h"

namespace veldra {

void TApplication::Run() {
  while (!FTerminated) {
    FPump.ProcessMessages();
    if (FTerminated) break;
    bool done = true;
    if (FOnIdle) {
      // A copy: the handler may remove itself (the window closing in mid-turn).
      const TIdleHandler handler = FOnIdle;
      handler(done);
    }
    if (FTerminated) break;
    if (done) FPump.WaitMessage();
  }
}

}  // namespace veldra
