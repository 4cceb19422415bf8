// The studio's local web server: the page's own assets and one scene, served
// on the loopback address only, to a browser that shows the token it was
// given. Another web site open in the same browser cannot drive it: requests
// with a foreign Origin or Host are refused, and the token travels in a
// same-site cookie after the first page load.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "uStudioSession.h"

namespace veldra {

// What a request says about where it comes from.
struct TStudioRequestFacts {
  std::string Host;         // the Host header
  std::string Origin;       // the Origin header, empty when absent
  std::string QueryToken;   // ?t=
  std::string HeaderToken;  // X-Veldra-Token
  std::string Cookie;       // the Cookie header, whole
};

// Why the server refuses a request, or nothing when it may be served.
// expectedHost is "127.0.0.1:PORT" as printed.
std::optional<std::string> StudioRequestRefusal(const TStudioRequestFacts& request, const std::string& expectedHost,
                                                const std::string& token);

// The file a URL path names inside folder, or nothing when the path leaves it:
// "..", an absolute or empty part, a backslash, or a link anywhere on the way
// that points out of the folder.
std::optional<std::string> ResolveServedPath(const std::string& folder, const std::string& urlPath);

// A fresh random token of 64 hexadecimal digits (256 bits) from the system's generator.
std::string MakeStudioToken();

struct TStudioOptions {
  std::string AssetFolder;        // index.html, the bundled script, the engine module
  TStudioSessionOptions Session;  // the scene folder and what the page may do with it
  int Port = 0;                   // 0: a free port
  // How long the server waits for a page to open an event stream again after
  // the last one closed, before it ends as Ctrl+C ends it.
  std::chrono::milliseconds StreamGrace{3000};
};

class TStudioServer {
 public:
  // Makes the scene folder's draft; throws std::runtime_error when it cannot.
  explicit TStudioServer(TStudioOptions options);
  ~TStudioServer();
  TStudioServer(const TStudioServer&) = delete;
  TStudioServer& operator=(const TStudioServer&) = delete;

  // Binds 127.0.0.1; false when no port could be had.
  bool Listen();
  int Port() const { return FPort; }
  // The address to open, with the token.
  std::string Url() const;
  const std::string& Token() const { return FToken; }
  // Serves until Stop (from another thread or a signal's watcher), or until
  // the page's last event stream has been closed for the grace period.
  void Run();
  void Stop();

 private:
  struct TImpl;
  void AddDraftRoutes();
  void AddSceneRoutes();
  void AddEventRoute();
  void StreamOpened();
  void StreamClosed();
  bool StreamsGone();

  std::unique_ptr<TImpl> FImpl;
  TStudioOptions FOptions;
  std::string FToken;
  int FPort = 0;
  std::atomic<bool> FStopping{false};
  std::mutex FStreamLock;
  int FOpenStreams = 0;
  bool FHadStream = false;
  std::chrono::steady_clock::time_point FLastClose;
};

}  // namespace veldra
