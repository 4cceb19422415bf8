// The program's entry: the mode chosen from the first two characters of the
// first argument and the extension of the program's own file, the
// single-instance guard (for every mode but the preview and the password
// change), and the password change. Front ends pass what runs
// each mode; everything deciding between them lives here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/uBadInput.h"
#include "platform/uPlatform.h"

namespace veldra {

inline constexpr char kInstanceGuardName[] = "QVStndAlneScreenSaverSemaphore";

enum class TRunMode { None, PasswordChange, Preview, Saver, Config };

struct TEntryDecision {
  TRunMode Mode = TRunMode::None;
  std::string ModeWord;   // first argument, upper-cased, first two characters
  std::string WindowArg;  // second argument, upper-cased
  bool Windowed = false;  // the program file's extension is ".EXE" in any case
  bool operator==(const TEntryDecision&) const = default;
};

// A pure function of the arguments (without the program name) and the program file's path.
TEntryDecision DecideMode(const std::vector<std::string>& args, const std::string& programPath);

// The conversion of a window argument: a signed 32-bit decimal integer,
// optionally signed, with nothing else around it. Anything else throws
// EConvertError("'<text>' is not a valid integer value").
class EConvertError : public EBadInput {
 public:
  using EBadInput::EBadInput;
};
int32_t StrToInt(const std::string& text);

struct TEntryActions {
  std::function<void(const std::string& windowArg)> RunPreview;
  std::function<void()> RunSaver;
  std::function<void()> RunConfig;
};

// Runs the mode the arguments ask for. Returns the process's exit code: 0,
// also when a second instance ends at once. EConvertError escapes for the
// front end to report.
int RunEntry(const std::vector<std::string>& args, const std::string& programPath, TSystemServices& system,
             const TEntryActions& actions);

}  // namespace veldra
