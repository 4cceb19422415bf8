// What the studio does for its page, apart from HTTP: the draft of one scene
// folder, packing it for the preview, saving it, writing the packed scene and
// its savers into the scene folder, and installing the last one packed. Each
// answer is a status and the JSON body the page reads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "uStudioDraft.h"
#include "uStudioOutputs.h"

namespace veldra {

inline constexpr uint64_t kStudioMaxUploadBytes = 64ull << 20;

struct TStudioSessionOptions {
  std::string SceneFolder;  // absolute
  uint64_t MaxUploadBytes = kStudioMaxUploadBytes;
  TStudioPlayers Players;
  std::string InstallDest;  // install below this folder, as `veldra install --dest`
};

struct TStudioReply {
  int Status = 200;
  std::string Json;
};

// The packer's answer for the draft: the package, or the message of why not.
struct TStudioPreview {
  bool Ok = false;
  std::vector<uint8_t> Package;
  std::vector<std::string> Notes;
  std::string Error;
};

// The error body every failure carries: {"error": message}.
std::string StudioErrorJson(const std::string& message);

// The asked targets of a Pack request's body {"scn": true, "linux": true,
// "windows": false}; an empty body asks for the package alone.
std::vector<TStudioTarget> ParsePackRequest(const std::string& body);

// Safe to call from the server's threads at once: one request works at a time.
class TStudioSession {
 public:
  // Makes the draft; throws std::runtime_error when it cannot.
  explicit TStudioSession(TStudioSessionOptions options);

  const TStudioSessionOptions& Options() const { return FOptions; }
  bool CanInstall() const;

  TStudioReply SceneJson();
  std::optional<std::vector<uint8_t>> ReadDraft(const std::string& name);
  TStudioReply WriteDraft(const std::string& name, const std::vector<uint8_t>& bytes);
  TStudioReply RemoveDraft(const std::string& name);
  TStudioPreview Preview();
  TStudioReply Save();
  TStudioReply Pack(const std::vector<TStudioTarget>& asked);
  TStudioReply Install();

 private:
  TStudioReply SaveLocked();

  TStudioSessionOptions FOptions;
  std::mutex FLock;
  TStudioDraft FDraft;
  std::string FLastScn;  // the package Pack wrote last, for Install
};

}  // namespace veldra
