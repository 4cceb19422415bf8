#include "saver/uPassword.h"

#include "core/uReport.h"
#include "saver/FStndAlneScr.h"

namespace veldra {

bool PasswordCloseQuery(TSystemServices& services, TSaverWindow& window, TSaverProcessState& state) {
  // Only the 95/98/Me family leaves the password question to the saver.
  TWindowsSaverServices* system = services.SaverServices();
  if (!system || !system->IsWin9xFamily()) return true;
  // The mouse moves during and right after the question must not ask again at once.
  state.MouseMovesToIgnore = 5;
  if (!system->OpenDesktopKey()) return true;

  bool result = false;
  try {
    window.ShowCursor(true);
    try {
      const std::optional<int32_t> usePassword = system->ReadScreenSaveUsePassword();
      if (!usePassword || *usePassword == 0) {
        result = true;
      } else {
        const std::optional<bool> verified = system->VerifyScreenSavePassword(window.Handle());
        result = !verified || *verified;
      }
    } catch (...) {
      // An error of the check's own never keeps the saver running.
      ReportCurrentException("password check");
      result = true;
    }
    window.ShowCursor(false);
  } catch (...) {
    ReportCurrentException("password check");
    result = true;
  }
  system->CloseDesktopKey();
  return result;
}

}  // namespace veldra
