// The studio's server on a real port, driven as its page drives it: the
// gate, the draft's names and size cap, the preview, save, pack and install
// into temporary folders, and the event stream whose end stops the server.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "uPng.h"
#include "uScenePack.h"
#include "uStudioLaunch.h"
#include "uStudioServer.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string AsText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A scene folder "Sea" with a picture and a file of the user's, a page, a
// stand-in Linux player, and the server on a free port with a 1 KiB upload cap.
class TStudioRig {
 public:
  // The 300 ms default becomes the server's StreamGrace. Every file is written before the server
  // is built, so the first request already sees the whole scene. Listen runs before Run starts on
  // its own thread, so Port() has a value when the client is made.
  explicit TStudioRig(std::chrono::milliseconds grace = std::chrono::milliseconds(300)) {
    fs::create_directories(Scene());
    fs::create_directories(FTemp / "page");
    // The 16x12 picture is the Picture that scene.ini names, so the draft packs without errors
    // from the start.
    TBitmap32 picture(16, 12);
    picture.Clear(0xFF336699u);
    WritePng(Scene() + "/sea.png", picture);
    WriteText(Scene() + "/scene.ini", "[Scene]\nTitle=Sea\nPicture=sea.png\n");
    // keep.txt stands for a file of the user's, so the save test can show that deleting it from
    // the draft leaves it in the scene folder.
    WriteText(Scene() + "/keep.txt", "the user's own");
    WriteText(FTemp / "page/index.html", "<p>page</p>");
    // These 16 bytes are the Linux player, so a Linux saver is 16 bytes longer than the package it
    // carries.
    WriteText(Player(), "a player's bytes");
    TStudioOptions options;
    options.AssetFolder = FTemp / "page";
    options.Session.SceneFolder = Scene();
    // With a 1024-byte cap, the 4096-byte upload in the draft test is over the limit.
    options.Session.MaxUploadBytes = 1024;
    // Only a Linux player is set, so the scene facts report windows as false and pack writes no
    // Windows saver.
    options.Session.Players.Linux = Player();
    options.Session.InstallDest = FTemp / "dest";
    options.StreamGrace = grace;
    Server = std::make_unique<TStudioServer>(options);
    EXPECT_TRUE(Server->Listen());
    Running = std::async(std::launch::async, [this] { Server->Run(); });
    Client = std::make_unique<httplib::Client>("127.0.0.1", Server->Port());
    // Every request from rig.Client carries the token. Tests that need a request without it use a
    // separate client.
    Client->set_default_headers({{"X-Veldra-Token", Server->Token()}});
  }
  // The server is stopped and its thread awaited before the members go. FTemp is declared first,
  // so it is destroyed last, after the server and its thread are gone.
  ~TStudioRig() {
    Server->Stop();
    Running.wait();
  }

  std::string Scene() const { return FTemp / "Sea"; }
  // The draft is a hidden folder inside the scene. The scene listing never shows it.
  std::string Draft() const { return Scene() + "/.studio-draft"; }
  std::string Player() const { return FTemp / "veldra-player"; }
  std::string Temp(const std::string& name) const { return FTemp / name; }

  // Uploads go as raw octet-stream bytes, so a body with zero bytes in it arrives unchanged.
  httplib::Result Put(const std::string& path, const std::string& body) {
    return Client->Put(path.c_str(), body, "application/octet-stream");
  }
  httplib::Result Post(const std::string& path, const std::string& body = "") {
    return Client->Post(path.c_str(), body, "application/json");
  }

  testsupport::TTempFolder FTemp{"veldra-studio-"};
  std::unique_ptr<TStudioServer> Server;
  std::future<void> Running;
  std::unique_ptr<httplib::Client> Client;
};

// Returns the "error" field of a JSON reply, or "" if the reply has none, or "no answer" if no
// reply came. A body that is not JSON makes json::parse throw and fails the test.
std::string ErrorOf(const httplib::Result& result) {
  return result ? json::parse(result->body).value("error", "") : "no answer";
}

TEST(StudioRoutes, RequestsFromElsewhereAreRefused) {
  TStudioRig rig;
  // This client has no default token header, so each case sends exactly the headers listed.
  httplib::Client bare("127.0.0.1", rig.Server->Port());
  const std::string token = rig.Server->Token();
  struct TCase {
    const char* What;
    httplib::Headers Headers;
  };
  const TCase cases[] = {
      {"no token", {}},
      {"a foreign origin", {{"X-Veldra-Token", token}, {"Origin", "http://example.com"}}},
      {"another host name", {{"X-Veldra-Token", token}, {"Host", "localhost:" + std::to_string(rig.Server->Port())}}},
  };
  for (const TCase& c : cases) {
    const auto result = bare.Get("/api/scene", c.Headers);
    ASSERT_TRUE(result) << c.What;
    EXPECT_EQ(result->status, 403) << c.What;
    EXPECT_NE(ErrorOf(result).find("Refused"), std::string::npos) << c.What;
  }
  // The same bare client with only the token is served. This shows that each refusal above came
  // from the extra or missing header.
  const auto served = bare.Get("/api/scene", {{"X-Veldra-Token", token}});
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
}

TEST(StudioRoutes, SceneFactsNameTheDraftAndWhatPackCanWrite) {
  TStudioRig rig;
  const auto result = rig.Client->Get("/api/scene");
  ASSERT_TRUE(result);
  const json scene = json::parse(result->body);
  EXPECT_EQ(scene["folder"], rig.Scene());
  EXPECT_EQ(scene["name"], "Sea");
  std::vector<std::string> names;
  for (const json& file : scene["files"]) names.push_back(file["name"]);
  // The hidden .studio-draft folder is absent from the list, and the names come back in this
  // order.
  EXPECT_EQ(names, (std::vector<std::string>{"keep.txt", "scene.ini", "sea.png"}));
  EXPECT_EQ(scene["targets"], json::parse(R"({"scn": true, "linux": true, "windows": false})"));
  EXPECT_EQ(scene["canInstall"], true);
  EXPECT_EQ(scene["maxUpload"], 1024);
  EXPECT_EQ(scene["platform"], "linux");
  // The draft folder's mode is exactly owner read, write and execute, with nothing for group or
  // others.
  EXPECT_EQ(fs::status(rig.Draft()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(StudioRoutes, DraftNamesStayPlainFilesInTheDraft) {
  TStudioRig rig;
  WriteText(rig.Temp("secret.txt"), "secret");
  // The link sits inside the draft but points outside it. Reading it through /draft must give 404,
  // not the secret.
  fs::create_symlink(rig.Temp("secret.txt"), rig.Draft() + "/out.txt");
  // Each name is refused with 400: an encoded or plain dot-dot, a leading dot, a backslash, an
  // encoded slash, an empty name and a colon.
  for (const char* path :
       {"/draft/..%2Fx", "/draft/../x", "/draft/.hidden", "/draft/a%5Cb", "/draft/sub%2Fx", "/draft/", "/draft/a:b"}) {
    const auto result = rig.Put(path, "x");
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 400) << path;
    EXPECT_FALSE(ErrorOf(result).empty()) << path;
  }
  EXPECT_FALSE(fs::exists(rig.Temp("x")));
  EXPECT_FALSE(fs::exists(rig.Scene() + "/x"));
  const auto link = rig.Client->Get("/draft/out.txt");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->status, 404);

  // 4096 bytes is over the rig's 1024-byte cap. The reply is 413 and no partial file is left
  // behind.
  const auto big = rig.Put("/draft/big.wav", std::string(4096, 'x'));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  EXPECT_FALSE(ErrorOf(big).empty());
  EXPECT_FALSE(fs::exists(rig.Draft() + "/big.wav"));

  // The length argument keeps the embedded zero, giving 20 bytes. The reply's size must count all
  // of them.
  const std::string bytes("two words\0and a zero", 20);
  const auto put = rig.Put("/draft/Two words.txt", bytes);
  ASSERT_TRUE(put);
  EXPECT_EQ(json::parse(put->body), json::parse(R"({"ok": true, "size": 20})"));
  EXPECT_EQ(rig.Client->Get("/draft/Two%20words.txt")->body, bytes);
  EXPECT_EQ(rig.Client->Delete("/draft/Two%20words.txt")->status, 200);
  EXPECT_EQ(rig.Client->Get("/draft/Two%20words.txt")->status, 404);
  EXPECT_EQ(rig.Client->Delete("/draft/Two%20words.txt")->status, 200);  // gone already is gone
}

TEST(StudioRoutes, PreviewPacksTheDraftOrSaysWhyNot) {
  TStudioRig rig;
  // The POST preview and the GET /scene both reply with the draft packed, byte for byte the same
  // as PackSceneFolder on the draft folder.
  for (const auto& result : {rig.Post("/api/preview"), rig.Client->Get("/scene")}) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, AsText(PackSceneFolder(rig.Draft())));
    // The client decodes the percent-encoded header.
    EXPECT_EQ(json::parse(result->get_header_value("X-Veldra-Notes")), json::array());
  }
  // This scene.ini names an AreaMap file that the draft does not hold, so packing must fail.
  rig.Put("/draft/scene.ini", "[Scene]\nPicture=sea.png\nAreaMap=missing.png\n");
  std::string message;
  // The packer's own message is taken here. The server's 422 error must repeat it word for word.
  // If no exception came, message stays empty and the final check fails.
  try {
    PackSceneFolder(rig.Draft());
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  const auto broken = rig.Post("/api/preview");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 422);
  EXPECT_EQ(ErrorOf(broken), message);
  EXPECT_NE(message.find("scene.ini [Scene] AreaMap"), std::string::npos) << message;
}

TEST(StudioRoutes, SaveWritesOnlyChangedFilesAndDeletesNone) {
  TStudioRig rig;
  rig.Put("/draft/scene.ini", "[Scene]\nTitle=Calm Sea\nPicture=sea.png\n");
  // These are the same bytes the scene already holds, so sea.png must not appear in "written".
  rig.Put("/draft/sea.png", ReadText(rig.Scene() + "/sea.png"));  // the same bytes again
  rig.Put("/draft/new.txt", "new");
  rig.Client->Delete("/draft/keep.txt");
  const auto saved = rig.Post("/api/save");
  ASSERT_TRUE(saved);
  // Only the changed and the new files are written, in this order. keep.txt was deleted from the
  // draft but stays in the scene.
  EXPECT_EQ(json::parse(saved->body), json::parse(R"({"ok": true, "written": ["new.txt", "scene.ini"]})"));
  EXPECT_EQ(ReadText(rig.Scene() + "/scene.ini"), "[Scene]\nTitle=Calm Sea\nPicture=sea.png\n");
  EXPECT_EQ(ReadText(rig.Scene() + "/keep.txt"), "the user's own");
  // A second save with nothing changed writes nothing.
  EXPECT_EQ(json::parse(rig.Post("/api/save")->body)["written"], json::array());
}

TEST(StudioRoutes, PackWritesThePackageAndTheSaversItHasPlayersFor) {
  TStudioRig rig;
  // Install is refused with 409 before any pack. After the pack below, it succeeds.
  EXPECT_EQ(rig.Post("/api/install")->status, 409);
  rig.Put("/draft/scene.ini", "[Scene]\nTitle=Packed Sea\nPicture=sea.png\n");
  // Windows is asked for, but the rig has no Windows player, so only two outputs come back.
  const auto packed = rig.Post("/api/pack", R"({"scn": true, "linux": true, "windows": true})");
  ASSERT_TRUE(packed);
  ASSERT_EQ(packed->status, 200) << packed->body;
  // The expected package is packed from the scene folder itself. It can only match Sea.scn if the
  // draft's edited scene.ini reached the folder.
  const std::string package = AsText(PackSceneFolder(rig.Scene()));
  const json expected = {{"ok", true},
                         {"notes", json::array()},
                         {"outputs",
                          {{{"kind", "scn"}, {"file", "Sea.scn"}, {"bytes", package.size()}},
                           {{"kind", "linux"}, {"file", "sea"}, {"bytes", package.size() + 16}}}}};
  EXPECT_EQ(json::parse(packed->body), expected);
  EXPECT_EQ(ReadText(rig.Scene() + "/Sea.scn"), package);
  EXPECT_EQ(ReadText(rig.Scene() + "/sea"), "a player's bytes" + package);
  EXPECT_NE(fs::status(rig.Scene() + "/sea").permissions() & fs::perms::owner_exec, fs::perms::none);

  const auto installed = rig.Post("/api/install");
  ASSERT_TRUE(installed);
  ASSERT_EQ(installed->status, 200) << installed->body;
  const json messages = json::parse(installed->body)["messages"];
  ASSERT_FALSE(messages.empty());
  // Every install message must begin with the rig's dest folder, so the install writes nowhere
  // else.
  for (const json& line : messages) EXPECT_EQ(line.get<std::string>().rfind(rig.Temp("dest"), 0), 0u) << line;

  // The picture named here is missing, so pack gives 422 and the error names the file.
  rig.Put("/draft/scene.ini", "[Scene]\nPicture=gone.png\n");
  const auto refused = rig.Post("/api/pack", R"({"scn": true})");
  EXPECT_EQ(refused->status, 422);
  EXPECT_NE(ErrorOf(refused).find("gone.png"), std::string::npos);
}

TEST(StudioRoutes, ClosingTheLastEventStreamEndsTheServer) {
  auto rig = std::make_unique<TStudioRig>();
  std::string received;
  // Returning false from the first chunk ends the read, as a page that closes would.
  rig->Client->Get("/api/events", [&](const char* data, size_t length) {
    received.append(data, length);
    return false;  // the page goes away
  });
  // The stream opens with ": open", a comment line of the event-stream format.
  EXPECT_NE(received.find(": open"), std::string::npos);
  // With no stream left, the server's Run returns by itself after the grace, well within 5 s.
  EXPECT_EQ(rig->Running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The path is taken before reset, because the rig that knows it is gone afterwards.
  const std::string draft = rig->Draft();
  rig.reset();
  EXPECT_FALSE(fs::exists(draft));
}

// The folder an argument gives: a picture gets a new folder each time, a
// folder is taken as it is, and a folder without scene.ini is refused.
TEST(StudioRoutes, TheArgumentGivesTheSceneFolder) {
  // A picture gives a new "<name> scene" folder each time, numbered from 2 once the first exists.
  // Its scene.ini names the picture and packs at once. A folder is returned as it is. A folder
  // without scene.ini, or a missing picture, throws.
  testsupport::TTempFolder temp("veldra-studio-");
  TBitmap32 picture(8, 6);
  picture.Clear(0xFF204060u);
  WritePng(temp / "Bay.png", picture);
  EXPECT_EQ(StudioSceneFolder(temp / "Bay.png"), temp / "Bay scene");
  EXPECT_EQ(StudioSceneFolder(temp / "Bay.png"), temp / "Bay scene 2");
  EXPECT_EQ(ReadText(temp / "Bay scene/scene.ini"), "[Scene]\nTitle=Bay\nPicture=Bay.png\n");
  EXPECT_NO_THROW(PackSceneFolder(temp / "Bay scene"));
  EXPECT_EQ(StudioSceneFolder(temp / "Bay scene"), temp / "Bay scene");
  EXPECT_THROW(StudioSceneFolder(temp.Path()), std::runtime_error);
  EXPECT_THROW(StudioSceneFolder(temp / "missing.png"), std::runtime_error);
}

}  // namespace
}  // namespace veldra
