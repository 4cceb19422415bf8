#include "uStudioServer.h"

#include <httplib.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "uJson.h"

namespace veldra {

namespace fs = std::filesystem;

namespace {

// The name together with its '=', so one find matches both the name and the separator.
constexpr const char* kTokenCookie = "veldra_token=";

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a guessed token was right.
bool SameToken(const std::string& given, const std::string& token) {
  // Mismatched lengths return at once, so timing can reveal only the length. An empty token never
  // matches, so a server without a token accepts no request.
  if (given.size() != token.size() || token.empty()) return false;
  unsigned char difference = 0;
  // Each pair's XOR is ORed into one byte, so every position is compared, and any nonzero bit
  // means a mismatch.
  for (size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  return difference == 0;
}

// Returns the value of veldra_token only where the name starts the header or follows a space or
// ';'. For example, "a=1; veldra_token=abc; b=2" gives "abc", while "xveldra_token=abc" is passed
// over.
std::string CookieToken(const std::string& cookie) {
  size_t at = 0;
  while ((at = cookie.find(kTokenCookie, at)) != std::string::npos) {
    if (at == 0 || cookie[at - 1] == ' ' || cookie[at - 1] == ';') {
      const size_t begin = at + std::char_traits<char>::length(kTokenCookie);
      // When no ';' follows, find gives npos and substr takes the rest of the header.
      return cookie.substr(begin, cookie.find(';', begin) - begin);
    }
    ++at;
  }
  return {};
}

// Every byte but the unreserved ones as %XX, so any text travels in a header.
std::string PercentEncoded(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low: a space, 0x20, becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void SetJson(httplib::Response& response, const TStudioReply& reply) {
  response.status = reply.Status;
  response.set_content(reply.Json, "application/json; charset=utf-8");
}

void SetError(httplib::Response& response, int status, const std::string& message) {
  SetJson(response, {status, StudioErrorJson(message)});
}

// Reads in binary mode. The result is nullopt only when the file cannot be opened.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The match on the extension is case-sensitive, so "photo.JPG" is served as
// application/octet-stream.
std::string ContentType(const std::string& path) {
  const std::string ext = fs::path(path).extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".bmp") return "image/bmp";
  if (ext == ".wav") return "audio/wav";
  if (ext == ".mid") return "audio/midi";
  if (ext == ".ini" || ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

std::optional<std::string> StudioRequestRefusal(const TStudioRequestFacts& request, const std::string& expectedHost,
                                                const std::string& token) {
  // A page of another site can make the browser send requests here; the
  // browser names that site in Origin, and a rebinding name in Host.
  if (request.Host != expectedHost) return "the request names another host: " + request.Host;
  // A request without Origin, such as opening the printed address, passes this check but still
  // needs a token below.
  if (!request.Origin.empty() && request.Origin != "http://" + expectedHost)
    return "the request comes from another site: " + request.Origin;
  // A token in any one of three places is enough: the ?t= of the printed address, the
  // X-Veldra-Token header, or the cookie that "/" sets.
  if (SameToken(request.QueryToken, token) || SameToken(request.HeaderToken, token) ||
      SameToken(CookieToken(request.Cookie), token))
    return std::nullopt;
  return std::string("the request carries no valid token");
}

// Splits the URL path on '/' and builds the candidate under the canonical folder. A missing
// folder, a missing file or a directory all give nothing.
std::optional<std::string> ResolveServedPath(const std::string& folder, const std::string& urlPath) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(urlPath);
  while (std::getline(in, part, '/')) {
    // Only the first empty part is skipped, so "a//b" or a trailing slash is refused below.
    if (part.empty() && parts.empty()) continue;  // the leading slash
    // The explicit length 3 makes the NUL character part of the set, next to backslash and colon.
    if (part.empty() || part == "." || part == ".." || part.find_first_of("\\:\0", 0, 3) != std::string::npos)
      return std::nullopt;
    parts.push_back(part);
  }
  // A path such as "/" names no file.
  if (parts.empty()) return std::nullopt;
  std::error_code error;
  // The root is made canonical too, so the prefix test below compares resolved paths on both
  // sides.
  const fs::path root = fs::canonical(folder, error);
  if (error) return std::nullopt;
  fs::path candidate = root;
  for (const std::string& p : parts) candidate /= p;
  // The real path, links followed, must still lie inside the folder.
  const fs::path real = fs::canonical(candidate, error);
  if (error || !fs::is_regular_file(real, error)) return std::nullopt;
  // The prefix test works component by component. Unlike a string prefix, this does not count
  // "/a/assets2/x" as lying inside "/a/assets".
  const auto [rootEnd, realAt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (rootEnd != root.end()) return std::nullopt;
  return real.string();
}

// Eight 32-bit words each give eight hex digits, making 64 in all.
std::string MakeStudioToken() {
  std::random_device device;
  static const char* kHex = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 8; ++i) {
    const uint32_t word = device();
    for (int k = 0; k < 4; ++k) {
      // Bytes are taken low first, each as two digits with the high nibble first: word 0x1234ABCD
      // gives "cdab3412".
      token += kHex[(word >> (k * 8 + 4)) & 15];
      token += kHex[(word >> (k * 8)) & 15];
    }
  }
  return token;
}

// Holding the library's server here keeps httplib.h out of the header. Server is declared last, so
// it is destroyed before Session.
struct TStudioServer::TImpl {
  explicit TImpl(TStudioSessionOptions options) : Session(std::move(options)) {}
  TStudioSession Session;
  httplib::Server Server;
};

// FImpl is declared before FOptions, so options.Session is copied into the session before options
// is moved away.
TStudioServer::TStudioServer(TStudioOptions options)
    : FImpl(std::make_unique<TImpl>(options.Session)), FOptions(std::move(options)), FToken(MakeStudioToken()) {}

TStudioServer::~TStudioServer() = default;

bool TStudioServer::Listen() {
#ifndef _WIN32
  // A page that goes away mid-answer must not end the server by its signal.
  signal(SIGPIPE, SIG_IGN);
#endif
  httplib::Server& server = FImpl->Server;
  // Larger bodies are refused by the library with 413, which the error handler below words.
  server.set_payload_max_length(FOptions.Session.MaxUploadBytes);
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    TStudioRequestFacts facts{request.get_header_value("Host"), request.get_header_value("Origin"),
                              request.get_param_value("t"), request.get_header_value("X-Veldra-Token"),
                              request.get_header_value("Cookie")};
    // FPort is read when a request arrives, so the expected Host carries the port actually bound,
    // including one picked by bind_to_any_port. Handled stops the request before any route.
    if (const auto refusal = StudioRequestRefusal(facts, "127.0.0.1:" + std::to_string(FPort), FToken)) {
      SetError(response, 403, "Refused: " + *refusal);
      return httplib::Server::HandlerResponse::Handled;
    }
    // Nothing here may be read by another site's page or framed by it.
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Cache-Control", "no-store");
    // Unhandled lets routing go on to the matching route.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Failures the library answers itself (an upload over the cap, no such
  // route) carry the same JSON body as the studio's own.
  server.set_error_handler([this](const httplib::Request&, httplib::Response& response) {
    // Errors a route already gave a body, such as its own JSON, are left as they are.
    if (!response.body.empty()) return;
    const std::string message =
        response.status == 413
            ? "the upload is larger than " + std::to_string(FOptions.Session.MaxUploadBytes) + " bytes"
        : response.status == 404 ? std::string("not found")
                                 : "the request failed (" + std::to_string(response.status) + ")";
    SetError(response, response.status, message);
  });
  AddSceneRoutes();
  AddDraftRoutes();
  AddEventRoute();
  // A positive Port must bind exactly, else FPort is -1. Port 0 takes whatever free port the
  // library finds, or -1 when none is found. Either way, FPort > 0 means the bind succeeded.
  FPort = FOptions.Port > 0 ? (server.bind_to_port("127.0.0.1", FOptions.Port) ? FOptions.Port : -1)
                            : server.bind_to_any_port("127.0.0.1");
  return FPort > 0;
}

void TStudioServer::AddSceneRoutes() {
  httplib::Server& server = FImpl->Server;
  TStudioSession& session = FImpl->Session;
  // A missing path or an unreadable file gives a 404 with the JSON error body.
  auto serveFile = [](httplib::Response& response, const std::optional<std::string>& path) {
    const auto bytes = path ? ReadWhole(*path) : std::nullopt;
    if (!bytes) return SetError(response, 404, "not found");
    response.set_content(*bytes, ContentType(*path).c_str());
  };
  server.Get("/", [this, serveFile](const httplib::Request&, httplib::Response& response) {
    // The page's later requests carry the token in this cookie; a strict
    // same-site cookie is never sent with another site's requests.
    response.set_header("Set-Cookie", std::string(kTokenCookie) + FToken + "; Path=/; SameSite=Strict; HttpOnly");
    // The page is always index.html from the asset folder, checked like any other asset.
    serveFile(response, ResolveServedPath(FOptions.AssetFolder, "index.html"));
  });
  server.Get(R"(/assets/(.+))", [this, serveFile](const httplib::Request& request, httplib::Response& response) {
    // The captured rest of the path is resolved inside the asset folder. ResolveServedPath refuses
    // a ".." part in it.
    serveFile(response, ResolveServedPath(FOptions.AssetFolder, request.matches[1].str()));
  });
  server.Get("/api/scene", [&session](const httplib::Request&, httplib::Response& response) {
    SetJson(response, session.SceneJson());
  });
  // Packs the draft for the page to play. The body is the package bytes, so the notes go as a JSON
  // array in a percent-encoded header. A pack failure answers 422 with its message.
  auto preview = [&session](const httplib::Request&, httplib::Response& response) {
    const TStudioPreview packed = session.Preview();
    if (!packed.Ok) return SetError(response, 422, packed.Error);
    TJsonWriter notes;
    notes.BeginArray();
    for (const std::string& note : packed.Notes) notes.String(note);
    notes.EndArray();
    response.set_header("X-Veldra-Notes", PercentEncoded(notes.Text()));
    response.set_content(std::string(packed.Package.begin(), packed.Package.end()), "application/octet-stream");
  };
  server.Get("/scene", preview);
  server.Post("/api/preview", preview);
  server.Post("/api/save",
              [&session](const httplib::Request&, httplib::Response& response) { SetJson(response, session.Save()); });
  server.Post("/api/pack", [&session](const httplib::Request& request, httplib::Response& response) {
    // An empty body asks for the .scn only, as ParsePackRequest decides.
    SetJson(response, session.Pack(ParsePackRequest(request.body)));
  });
  server.Post("/api/install", [&session](const httplib::Request&, httplib::Response& response) {
    SetJson(response, session.Install());
  });
}

void TStudioServer::AddDraftRoutes() {
  httplib::Server& server = FImpl->Server;
  TStudioSession& session = FImpl->Session;
  // The name is matched whole and checked again by the draft: one plain file
  // name, never a path (the library has already decoded %2F to a slash).
  server.Get(R"(/draft/(.*))", [&session](const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1].str();
    // The name is checked before the draft is read. PUT and DELETE leave the check to the session.
    if (!IsStudioFileName(name)) return SetError(response, 400, "'" + name + "' is not a file name the studio takes");
    const auto bytes = session.ReadDraft(name);
    if (!bytes) return SetError(response, 404, name + " is not in the draft");
    response.set_content(std::string(bytes->begin(), bytes->end()), ContentType(name).c_str());
  });
  server.Put(R"(/draft/(.*))", [&session](const httplib::Request& request, httplib::Response& response) {
    const std::vector<uint8_t> bytes(request.body.begin(), request.body.end());
    SetJson(response, session.WriteDraft(request.matches[1].str(), bytes));
  });
  server.Delete(R"(/draft/(.*))", [&session](const httplib::Request& request, httplib::Response& response) {
    SetJson(response, session.RemoveDraft(request.matches[1].str()));
  });
}

// The page keeps one event stream open while it is shown; a comment line
// twice a second finds a closed page, whose write fails.
void TStudioServer::AddEventRoute() {
  FImpl->Server.Get("/api/events", [this](const httplib::Request&, httplib::Response& response) {
    StreamOpened();
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, opened = false](size_t, httplib::DataSink& sink) mutable {
          // The first call sends the reconnect delay and an opening comment. std::exchange returns
          // false only on that call.
          if (!std::exchange(opened, true)) {
            const std::string hello = "retry: 1000\n: open\n\n";
            return sink.write(hello.data(), hello.size());
          }
          // Five 100 ms waits make about half a second between pings, and the wait ends early once
          // Stop is called.
          for (int i = 0; i < 5 && !FStopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
          if (FStopping) {
            sink.done();
            return true;
          }
          const std::string ping = ": ping\n\n";
          // A failed write returns false. The library then ends the stream, and the release
          // callback below calls StreamClosed.
          return sink.is_writable() && sink.write(ping.data(), ping.size());
        },
        [this](bool) { StreamClosed(); });
  });
}

void TStudioServer::StreamOpened() {
  std::lock_guard lock(FStreamLock);
  ++FOpenStreams;
  // Before any page has opened a stream, StreamsGone stays false, so the server does not stop
  // while the browser is still starting.
  FHadStream = true;
}

void TStudioServer::StreamClosed() {
  std::lock_guard lock(FStreamLock);
  --FOpenStreams;
  // The grace period is counted from the latest close.
  FLastClose = std::chrono::steady_clock::now();
}

bool TStudioServer::StreamsGone() {
  std::lock_guard lock(FStreamLock);
  // Only true once a stream has been opened, none is open now, and the last one closed at least
  // StreamGrace ago. With the default of 3000 ms, the watcher's next 100 ms check after that stops
  // the server.
  return FHadStream && FOpenStreams == 0 && std::chrono::steady_clock::now() - FLastClose >= FOptions.StreamGrace;
}

std::string TStudioServer::Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/?t=" + FToken; }

void TStudioServer::Run() {
  // The page closing its last stream ends the server as an interrupt does.
  std::thread watcher([this] {
    while (!FStopping) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (StreamsGone()) Stop();
    }
  });
  // Blocks until the server is stopped.
  FImpl->Server.listen_after_bind();
  // Sets FStopping even when listening ended on its own, so the watcher's loop ends and join
  // returns.
  Stop();
  watcher.join();
}

void TStudioServer::Stop() {
  // FStopping is set first, so open event streams end with sink.done and the watcher loop exits.
  FStopping = true;
  FImpl->Server.stop();
}

}  // namespace veldra
