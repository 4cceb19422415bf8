// Starting `veldra studio`: the scene folder its argument gives (a new one
// for a picture or a built scene), the page's files, the address printed and
// opened in the default browser, and the server run until it is interrupted
// or its page is closed.
#pragma once

#include <string>

namespace veldra {

// A folder beside path that does not exist yet: "STEM scene", else
// "STEM scene 2", "STEM scene 3", ...
std::string NewSceneFolderBeside(const std::string& path);

// The scene folder the studio edits for its argument: a folder as it is; a
// picture (.jpg, .jpeg, .png, .bmp) copied into a new folder with a scene.ini
// naming it; a package or built saver unpacked into a new folder; no argument,
// the current folder when it holds scene.ini. Throws std::runtime_error with
// the message for the user.
std::string StudioSceneFolder(const std::string& argument);

// `veldra studio`: returns the exit code.
int RunStudioServer(const std::string& argument, bool openBrowser, const std::string& programPath);

}  // namespace veldra
