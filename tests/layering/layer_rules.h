// The layering of src/: which folder may include which, and a checker that
// reads every quoted #include of a source tree against that table. Layers,
// bottom up:
//
//   core <- platform <- package <- engine <- objects <- config <- saver <- app <- frontend/*
//
// A layer may include itself and every layer below it. config sits under
// saver: the saver reads config's settings file, and the settings dialog uses
// no saver code. A front end (frontend/sdl, frontend/win32, frontend/gtk,
// frontend/null) may include only platform, core and its own folder, so a
// back end never knows a controller; its composition root (the file holding
// its main) may include every layer and wires the controllers to the back
// end. The headless back end (frontend/null) has no root under src/: the
// tool's render, outside this table, drives it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldra::layering {

// The layer of a path relative to src/ ("saver/FStndAlneScr.h" is in saver,
// "frontend/sdl/uSdlPlatform.cpp" in frontend/sdl); empty when the path names
// no layer of the table.
std::string LayerOf(std::string_view path);

// Why the file (relative to src/) may not include the target as written in
// its #include "..."; no value when the include is allowed.
std::optional<std::string> CheckInclude(std::string_view file, std::string_view target);

struct TViolation {
  std::string File;  // relative to src/
  int Line = 0;
  std::string Message;
  // "file:line: message", as a compiler would say it.
  std::string ToString() const;
};

struct TTreeResult {
  int FilesRead = 0;
  std::vector<TViolation> Violations;
};

// Reads every C++ source and header under srcRoot.
TTreeResult CheckTree(const std::filesystem::path& srcRoot);

}  // namespace veldra::layering
