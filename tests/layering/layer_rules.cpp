// The table of allowed include directions and the tree walk that checks it.
#include "layering/layer_rules.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <regex>

namespace veldra::layering {

namespace {

// The layers in order, bottom up. A front end's layer is "frontend/<name>".
constexpr std::array<std::string_view, 8> kLayers = {"core",    "platform", "package", "engine",
                                                     "objects", "config",   "saver",   "app"};
constexpr std::string_view kFrontEnds = "frontend/";

// Each front end's composition root: the one file of it that may include every
// layer, because it creates the controllers and hands them to the back end.
constexpr std::array<std::string_view, 4> kCompositionRoots = {
    "frontend/sdl/veldra_player.cpp", "frontend/win32/VeldraPlayer.cpp", "frontend/gtk/veldra_settings.cpp",
    "frontend/web/veldra_web.cpp"};

// The rank of a layer in kLayers; front ends rank above them all.
std::optional<size_t> Rank(std::string_view layer) {
  const auto it = std::find(kLayers.begin(), kLayers.end(), layer);
  if (it != kLayers.end()) return static_cast<size_t>(it - kLayers.begin());
  if (layer.starts_with(kFrontEnds)) return kLayers.size();
  return std::nullopt;
}

}  // namespace

std::string LayerOf(std::string_view path) {
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view top = path.substr(0, slash);
  if (std::find(kLayers.begin(), kLayers.end(), top) != kLayers.end()) return std::string(top);
  if (top == kFrontEnds.substr(0, kFrontEnds.size() - 1)) {
    // frontend/<name>/file: the front end's folder is the layer.
    const size_t next = path.find('/', slash + 1);
    if (next == std::string_view::npos || next == slash + 1) return {};
    return std::string(path.substr(0, next));
  }
  return {};
}

std::optional<std::string> CheckInclude(std::string_view file, std::string_view target) {
  const std::string from = LayerOf(file);
  if (from.empty()) return std::string(file) + " lies in no layer of the table";
  const std::string to = LayerOf(target);
  const std::string quoted = "\"" + std::string(target) + "\"";
  if (to.empty()) return quoted + " names no layer: include by the path under src/";
  if (to == from) return std::nullopt;

  const std::string arrow = "wrong arrow " + from + " -> " + to + " (" + quoted + ")";
  const bool fromFrontEnd = from.starts_with(kFrontEnds);
  if (to.starts_with(kFrontEnds)) {
    // Nothing includes a front end but the front end itself.
    return arrow + ": only a front end's own files include it";
  }
  if (fromFrontEnd) {
    const bool root = std::find(kCompositionRoots.begin(), kCompositionRoots.end(), file) != kCompositionRoots.end();
    if (root || to == "core" || to == "platform") return std::nullopt;
    return arrow + ": a back end includes platform and core only; its composition root wires the controllers";
  }
  if (*Rank(to) < *Rank(from)) return std::nullopt;
  return arrow + ": a layer includes only the layers below it";
}

std::string TViolation::ToString() const { return File + ":" + std::to_string(Line) + ": " + Message; }

TTreeResult CheckTree(const std::filesystem::path& srcRoot) {
  namespace fs = std::filesystem;
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  TTreeResult result;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(srcRoot)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".h" || ext == ".cpp" || ext == ".hpp" || ext == ".cc" || ext == ".c") files.push_back(entry.path());
  }
  // In path order, so the report reads the same on every run.
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    const std::string relative = path.lexically_relative(srcRoot).generic_string();
    ++result.FilesRead;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::smatch match;
      if (!std::regex_search(line, match, kInclude)) continue;
      if (auto why = CheckInclude(relative, match[1].str())) result.Violations.push_back({relative, number, *why});
    }
  }
  return result;
}

}  // namespace veldra::layering
