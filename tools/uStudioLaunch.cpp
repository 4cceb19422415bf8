/*
 * Starts the studio: turns the command-line argument into a scene folder, finds the page's files,
 * and runs a local web server until it is told to stop. A folder holding scene.ini is used as it
 * is; a picture gets a new folder with the picture and a minimal scene.ini; any other file is
 * unpacked as a built scene into a new folder beside it. RunStudioServer blocks the stop signals
 * before the server is made, so that the watcher thread takes them. It then listens, prints the
 * address, may open a browser, and returns once the server stops.
 */
#include "uStudioLaunch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/uPaths.h"
#include "objects/uPictureDecoder.h"
#include "platform/uFileSys.h"
#include "platform/uFsPath.h"
#include "uPng.h"
#include "uSceneUnpack.h"
#include "uStudioServer.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h: it needs the types windows.h declares.
#include <shellapi.h>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace veldra {

namespace fs = std::filesystem;

namespace {

std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A picture becomes a scene of its own: the picture and the keys the format
// requires. A scene's picture is a PNG or a JPEG, so a BMP is made a PNG.
std::string SceneFromPicture(const std::string& picture) {
  const std::string folder = NewSceneFolderBeside(picture);
  if (std::string reason; !MakeFolder(folder, &reason))
    throw std::runtime_error("cannot make " + folder + ": " + reason);
  const std::string dir = IncludeTrailingDelimiter(folder);
  std::string name = ExtractFileName(picture);
  // The stem is the name up to its last dot. With no dot, rfind gives npos and substr keeps the
  // whole name.
  const std::string stem = name.substr(0, name.rfind('.'));
  if (LowerFileExt(name) == ".bmp") {
    name = stem + ".png";
    // A BMP is decoded and written as a PNG under the same stem. Other pictures are copied byte
    // for byte, up to 64 MiB.
    WritePng(dir + name, DecodePictureFile(picture));
  } else {
    const auto bytes = ReadWholeFile(picture, size_t{64} << 20);
    if (!bytes) throw std::runtime_error("cannot read " + picture);
    if (!ReplaceFileAtomically(dir + name, *bytes)) throw std::runtime_error("cannot write into " + folder);
  }
  // "sunset.jpg" gives Title=sunset and Picture=sunset.jpg.
  const std::string ini = "[Scene]\nTitle=" + stem + "\nPicture=" + name + "\n";
  if (!ReplaceFileAtomically(dir + "scene.ini", std::vector<uint8_t>(ini.begin(), ini.end())))
    throw std::runtime_error("cannot write into " + folder);
  return folder;
}

// The page's files: beside the program in a build, in the shared data folder
// when installed.
std::optional<std::string> FindStudioAssets(const std::string& programPath) {
  const fs::path folder = Utf8Path(programPath).parent_path();
  // The build layout is tried first, then the installed share layout relative to the program's
  // folder; the first that holds index.html is used.
  for (const fs::path& candidate : {folder / "studio", folder / ".." / "share" / "veldra" / "studio"}) {
    std::error_code error;
    if (fs::is_regular_file(candidate / "index.html", error)) return PathText(candidate);
  }
  return std::nullopt;
}

void OpenInBrowser(const std::string& url) {
#ifdef _WIN32
  // The first call measures the wide length including the terminator; the second converts into a
  // buffer of that size.
  const int length = MultiByteToWideChar(CP_UTF8, 0, url.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, url.c_str(), -1, wide.data(), length);
  ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
  // The address goes to the desktop's opener as one argument, never through a shell.
  const pid_t child = fork();
  if (child == 0) {
    // The child becomes xdg-open. If exec fails, the child leaves with 127 through _exit, which
    // skips the parent's atexit handlers and stdio flushes.
    execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
#endif
}

#ifdef _WIN32
// Lets the console handler reach the server; it is set only while Run is in progress.
TStudioServer* gConsoleServer = nullptr;

BOOL WINAPI ConsoleStop(DWORD) {
  if (gConsoleServer) gConsoleServer->Stop();
  // Returning TRUE marks the event as handled, so the process is not ended at once and Run can
  // return.
  return TRUE;
}
#endif

}  // namespace

std::string NewSceneFolderBeside(const std::string& path) {
  const fs::path file = fs::absolute(Utf8Path(path));
  const std::string stem = PathText(file.stem());
  // Tries "photo scene", then "photo scene 2", "photo scene 3" and so on. It returns the first
  // name under which nothing exists, a dangling link included.
  for (int n = 1;; ++n) {
    std::string name = stem;  // built by appends: GCC 12 warns falsely on a chain of +
    name.append(" scene");
    if (n > 1) name.append(" ").append(std::to_string(n));
    const fs::path candidate = file.parent_path() / Utf8Path(name);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(candidate, error))) return PathText(candidate);
  }
}

std::string StudioSceneFolder(const std::string& argument) {
  std::error_code error;
  if (argument.empty()) {
    const fs::path here = fs::current_path(error);
    // With no argument, the current folder must already be a scene.
    if (!error && fs::is_regular_file(here / "scene.ini", error)) return PathText(here);
    throw std::runtime_error("no scene given, and the current folder holds no scene.ini");
  }
  const fs::path path = fs::absolute(Utf8Path(argument), error);
  if (fs::is_directory(path, error)) {
    if (!fs::is_regular_file(path / "scene.ini", error)) throw std::runtime_error(argument + " holds no scene.ini");
    // canonical resolves links and dot segments, so the folder is used and printed in one
    // spelling.
    return PathText(fs::canonical(path, error));
  }
  if (!fs::is_regular_file(path, error)) throw std::runtime_error(argument + ": no such file or folder");
  const std::string ext = LowerFileExt(argument);
  // The extension decides, compared through LowerFileExt. Any other file is taken as a built
  // scene, and UnpackSceneToFolder throws when it holds no package.
  if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp") return SceneFromPicture(PathText(path));
  const std::string folder = NewSceneFolderBeside(PathText(path));
  const TSceneUnpack unpacked = UnpackSceneToFolder(PathText(path), folder);
  // The unpack notes are printed before the server's address.
  for (const std::string& note : unpacked.Notes) std::printf("%s\n", note.c_str());
  return folder;
}

int RunStudioServer(const std::string& argument, bool openBrowser, const std::string& programPath) {
  const auto assets = FindStudioAssets(programPath);
  // The comma expression prints the message and returns 1 in one statement.
  if (!assets)
    return std::fprintf(stderr, "veldra: the studio's page is not installed beside %s\n", programPath.c_str()), 1;
  TStudioOptions options;
  options.AssetFolder = *assets;
  options.Session.SceneFolder = StudioSceneFolder(argument);
  options.Session.Players = FindStudioPlayers(programPath);
  if (const char* dest = std::getenv("VELDRA_STUDIO_INSTALL_DEST")) options.Session.InstallDest = dest;

#ifndef _WIN32
  // Interrupts are taken by a watcher thread, which stops the server in
  // order; a handler could not.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  // The signals are blocked in this thread before the server or the watcher exists, so threads
  // started later inherit the mask. The signals then wait for sigwait rather than ending the
  // process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
#endif

  TStudioServer server(options);
  if (!server.Listen()) return std::fprintf(stderr, "veldra: no port on 127.0.0.1 could be had\n"), 1;
  std::printf("Veldra Studio: %s\nScene folder: %s\n", server.Url().c_str(), options.Session.SceneFolder.c_str());
  std::fflush(stdout);
#ifdef _WIN32
  // The console's handler runs on a thread of its own, so it may stop the server.
  gConsoleServer = &server;
  SetConsoleCtrlHandler(ConsoleStop, TRUE);
  if (openBrowser) OpenInBrowser(server.Url());
  server.Run();
  SetConsoleCtrlHandler(ConsoleStop, FALSE);
  gConsoleServer = nullptr;
#else
  // stopSignals is captured by value, so the watcher waits on the same set.
  std::thread watcher([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  if (openBrowser) OpenInBrowser(server.Url());
  server.Run();
  // When Run returns for another reason, the watcher is still in sigwait. A SIGTERM sent to it
  // wakes it, it calls Stop on the finished server, and join can return.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
#endif
  return 0;
}

}  // namespace veldra
