#include "app/uEntry.h"

#include <limits>

#include "core/uPaths.h"

namespace veldra {
namespace {

bool IsOneOf(const std::string& word, char letter) {
  return word == std::string{'/', letter} || word == std::string{'-', letter} || word == std::string{letter};
}

}  // namespace

TEntryDecision DecideMode(const std::vector<std::string>& args, const std::string& programPath) {
  TEntryDecision d;
  // Only two characters count: "/c:4711" is "/C", while the bare letter forms
  // match only an argument of exactly one character.
  if (!args.empty()) d.ModeWord = UpperAscii(args[0]).substr(0, 2);
  if (args.size() > 1) d.WindowArg = UpperAscii(args[1]);
  d.Windowed = UpperAscii(ExtractFileExt(ExtractFileName(programPath))) == ".EXE";

  if (IsOneOf(d.ModeWord, 'A'))
    d.Mode = TRunMode::PasswordChange;
  else if (IsOneOf(d.ModeWord, 'P'))
    d.Mode = TRunMode::Preview;
  else if (IsOneOf(d.ModeWord, 'S') || d.Windowed)
    d.Mode = TRunMode::Saver;
  else if (d.ModeWord.empty() || IsOneOf(d.ModeWord, 'C'))
    d.Mode = TRunMode::Config;
  else
    d.Mode = TRunMode::None;
  return d;
}

int32_t StrToInt(const std::string& text) {
  const auto fail = [&]() -> int32_t { throw EConvertError("'" + text + "' is not a valid integer value"); };
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return fail();
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return fail();
    value = value * 10 + (text[i] - '0');
    // Past the 32-bit range by more than the sign allows: stop before the
    // 64-bit value could overflow too.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return fail();
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return fail();
  return static_cast<int32_t>(value);
}

int RunEntry(const std::vector<std::string>& args, const std::string& programPath, TSystemServices& system,
             const TEntryActions& actions) {
  const TEntryDecision d = DecideMode(args, programPath);
  if (d.Mode == TRunMode::PasswordChange) {
    // The window argument is read only once the system's entry point exists.
    TWindowsSaverServices* saver = system.SaverServices();
    if (saver && saver->HasPasswordChange()) saver->ChangePassword(StrToInt(d.WindowArg));
    return 0;
  }
  // The preview stays in its little window while the system's dialog runs
  // the saver's settings or the saver itself, so it takes no guard, and it
  // unpacks into a folder of its own.
  if (d.Mode == TRunMode::Preview) {
    if (actions.RunPreview) actions.RunPreview(d.WindowArg);
    return 0;
  }
  // Holding the guard is the whole of it: it is never waited on or released,
  // and the system drops it when the process ends.
  if (system.AcquireInstanceGuard(kInstanceGuardName) == TInstanceGuard::AlreadyRunning) return 0;
  switch (d.Mode) {
    case TRunMode::Saver:
      if (actions.RunSaver) actions.RunSaver();
      break;
    case TRunMode::Config:
      if (actions.RunConfig) actions.RunConfig();
      break;
    case TRunMode::Preview:
    case TRunMode::PasswordChange:
    case TRunMode::None:
      break;
  }
  return 0;
}

}  // namespace veldra
