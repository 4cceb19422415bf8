// The studio's local web server: the page's own assets and one scene, served
// on the loopback address only, to a browser that shows the token it was
// given. Another web site open in the same browser cannot drive it: requests
// with a foreign Origin or Host are refused, and the token travels in a
// same-site cookie after the first page load.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace veldra {

inline constexpr uint64_t kStudioMaxUploadBytes = 64ull << 20;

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
  std::string AssetFolder;  // index.html, the bundled script, the engine module
  std::string ScenePath;    // the package (a .scn or a built saver) the page opens
  int Port = 0;             // 0: a free port
};

class TStudioServer {
 public:
  explicit TStudioServer(TStudioOptions options);
  ~TStudioServer();
  TStudioServer(const TStudioServer&) = delete;
  TStudioServer& operator=(const TStudioServer&) = delete;

  // Binds 127.0.0.1; false when no port could be had.
  bool Listen();
  int Port() const { return FPort; }
  // The address to open, with the token.
  std::string Url() const;
  // Serves until Stop (from another thread or a signal's watcher).
  void Run();
  void Stop();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  TStudioOptions FOptions;
  std::string FToken;
  int FPort = 0;
};

// `veldra studio`: serves the scene file with the page's assets found beside
// the program, prints the address, opens the default browser when asked, and
// serves until interrupted (Ctrl+C) or terminated. Returns the exit code.
int RunStudioServer(const std::string& scene, bool openBrowser, const std::string& programPath);

}  // namespace veldra
