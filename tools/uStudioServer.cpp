#include "uStudioServer.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace veldra {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTokenCookie = "veldra_token=";

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a guessed token was right.
bool SameToken(const std::string& given, const std::string& token) {
  if (given.size() != token.size() || token.empty()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  return difference == 0;
}

std::string CookieToken(const std::string& cookie) {
  size_t at = 0;
  while ((at = cookie.find(kTokenCookie, at)) != std::string::npos) {
    if (at == 0 || cookie[at - 1] == ' ' || cookie[at - 1] == ';') {
      const size_t begin = at + std::char_traits<char>::length(kTokenCookie);
      return cookie.substr(begin, cookie.find(';', begin) - begin);
    }
    ++at;
  }
  return {};
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ContentType(const std::string& path) {
  const std::string ext = fs::path(path).extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".png") return "image/png";
  return "application/octet-stream";
}

}  // namespace

std::optional<std::string> StudioRequestRefusal(const TStudioRequestFacts& request, const std::string& expectedHost,
                                                const std::string& token) {
  // A page of another site can make the browser send requests here; the
  // browser names that site in Origin, and a rebinding name in Host.
  if (request.Host != expectedHost) return "the request names another host: " + request.Host;
  if (!request.Origin.empty() && request.Origin != "http://" + expectedHost)
    return "the request comes from another site: " + request.Origin;
  if (SameToken(request.QueryToken, token) || SameToken(request.HeaderToken, token) ||
      SameToken(CookieToken(request.Cookie), token))
    return std::nullopt;
  return std::string("the request carries no valid token");
}

std::optional<std::string> ResolveServedPath(const std::string& folder, const std::string& urlPath) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(urlPath);
  while (std::getline(in, part, '/')) {
    if (part.empty() && parts.empty()) continue;  // the leading slash
    if (part.empty() || part == "." || part == ".." || part.find_first_of("\\:\0", 0, 3) != std::string::npos)
      return std::nullopt;
    parts.push_back(part);
  }
  if (parts.empty()) return std::nullopt;
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error) return std::nullopt;
  fs::path candidate = root;
  for (const std::string& p : parts) candidate /= p;
  // The real path, links followed, must still lie inside the folder.
  const fs::path real = fs::canonical(candidate, error);
  if (error || !fs::is_regular_file(real, error)) return std::nullopt;
  const auto [rootEnd, realAt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (rootEnd != root.end()) return std::nullopt;
  return real.string();
}

std::string MakeStudioToken() {
  std::random_device device;
  static const char* kHex = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 8; ++i) {
    const uint32_t word = device();
    for (int k = 0; k < 4; ++k) {
      token += kHex[(word >> (k * 8 + 4)) & 15];
      token += kHex[(word >> (k * 8)) & 15];
    }
  }
  return token;
}

struct TStudioServer::TImpl {
  httplib::Server Server;
};

TStudioServer::TStudioServer(TStudioOptions options)
    : FImpl(std::make_unique<TImpl>()), FOptions(std::move(options)), FToken(MakeStudioToken()) {}

TStudioServer::~TStudioServer() = default;

bool TStudioServer::Listen() {
  httplib::Server& server = FImpl->Server;
  server.set_payload_max_length(kStudioMaxUploadBytes);
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    TStudioRequestFacts facts{request.get_header_value("Host"), request.get_header_value("Origin"),
                              request.get_param_value("t"), request.get_header_value("X-Veldra-Token"),
                              request.get_header_value("Cookie")};
    if (const auto refusal = StudioRequestRefusal(facts, "127.0.0.1:" + std::to_string(FPort), FToken)) {
      response.status = 403;
      response.set_content("Refused: " + *refusal + "\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Nothing here may be read by another site's page or framed by it.
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Cache-Control", "no-store");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto serveFile = [](httplib::Response& response, const std::optional<std::string>& path) {
    const auto bytes = path ? ReadWhole(*path) : std::nullopt;
    if (!bytes) {
      response.status = 404;
      response.set_content("Not found\n", "text/plain; charset=utf-8");
      return;
    }
    response.set_content(*bytes, ContentType(*path).c_str());
  };
  server.Get("/", [this, serveFile](const httplib::Request&, httplib::Response& response) {
    // The page's later requests carry the token in this cookie; a strict
    // same-site cookie is never sent with another site's requests.
    response.set_header("Set-Cookie", std::string(kTokenCookie) + FToken + "; Path=/; SameSite=Strict; HttpOnly");
    serveFile(response, ResolveServedPath(FOptions.AssetFolder, "index.html"));
  });
  server.Get(R"(/assets/(.+))", [this, serveFile](const httplib::Request& request, httplib::Response& response) {
    serveFile(response, ResolveServedPath(FOptions.AssetFolder, request.matches[1].str()));
  });
  server.Get("/scene", [this, serveFile](const httplib::Request&, httplib::Response& response) {
    serveFile(response, std::optional<std::string>(FOptions.ScenePath));
  });
  FPort = FOptions.Port > 0 ? (server.bind_to_port("127.0.0.1", FOptions.Port) ? FOptions.Port : -1)
                            : server.bind_to_any_port("127.0.0.1");
  return FPort > 0;
}

std::string TStudioServer::Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/?t=" + FToken; }

void TStudioServer::Run() { FImpl->Server.listen_after_bind(); }

void TStudioServer::Stop() { FImpl->Server.stop(); }

}  // namespace veldra

namespace veldra {

namespace {

// The page's files: beside the program in a build, in the shared data folder
// when installed.
std::optional<std::string> FindStudioAssets(const std::string& programPath) {
  const fs::path folder = fs::path(programPath).parent_path();
  for (const fs::path& candidate : {folder / "studio", folder / ".." / "share" / "veldra" / "studio"}) {
    std::error_code error;
    if (fs::is_regular_file(candidate / "index.html", error)) return candidate.string();
  }
  return std::nullopt;
}

}  // namespace

int RunStudioServer(const std::string& scene, bool openBrowser, const std::string& programPath) {
  const auto assets = FindStudioAssets(programPath);
  if (!assets)
    return std::fprintf(stderr, "veldra: the studio's page is not installed beside %s\n", programPath.c_str()), 1;

  // Interrupts are taken by a watcher thread, which stops the server in
  // order; a handler could not.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TStudioServer server({*assets, fs::absolute(scene).string(), 0});
  if (!server.Listen()) return std::fprintf(stderr, "veldra: no port on 127.0.0.1 could be had\n"), 1;
  std::printf("Veldra Studio: %s\n", server.Url().c_str());
  std::fflush(stdout);
  std::thread watcher([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  if (openBrowser) {
    // The address goes to the desktop's opener as one argument, never through a shell.
    const pid_t child = fork();
    if (child == 0) {
      const std::string url = server.Url();
      execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  server.Run();
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  return 0;
}

}  // namespace veldra
