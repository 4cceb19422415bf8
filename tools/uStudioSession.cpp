/*
 * Holds the studio's one scene: a draft of its files and the operations the server's routes call,
 * each answering with an HTTP status and a JSON body. Each request method that touches the draft
 * or FLastScn takes FLock, so overlapping requests run one at a time. SaveLocked expects that lock
 * to be held already, which is why Pack calls it instead of Save. Install relies on an earlier
 * Pack, since it installs the .scn path Pack last wrote. WriteDraft and RemoveDraft check the
 * name, and WriteDraft also the size, before the lock is taken.
 */
#include "uStudioSession.h"

#include <cstdlib>
#include <exception>
#include <regex>

#include "core/uPaths.h"
#include "uJson.h"
#include "uScenePack.h"
#ifndef _WIN32
#include "uInstall.h"
#endif

namespace veldra {

namespace {

// Builds a reply whose body is {"error": message}.
TStudioReply Failure(int status, const std::string& message) { return {status, StudioErrorJson(message)}; }

void WriteNotes(TJsonWriter& json, const std::vector<std::string>& notes) {
  json.Key("notes").BeginArray();
  for (const std::string& note : notes) json.String(note);
  json.EndArray();
}

#ifndef _WIN32
// An unset variable gives an empty string.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
#endif

}  // namespace

std::string StudioErrorJson(const std::string& message) {
  TJsonWriter json;
  json.BeginObject().Key("error").String(message).EndObject();
  return json.Text();
}

std::vector<TStudioTarget> ParsePackRequest(const std::string& body) {
  // A blank body asks for the .scn alone.
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return {TStudioTarget::Scn};
  std::vector<TStudioTarget> asked;
  for (const TStudioTarget kind : {TStudioTarget::Scn, TStudioTarget::Linux, TStudioTarget::Windows}) {
    // One pattern per target name. For example, {"scn":true,"windows":true} yields Scn and
    // Windows, while "linux": false or "linux": trueish matches nothing. A non-blank body matching
    // no name yields an empty list, so Pack saves but writes no output.
    const std::regex wanted("\"" + std::string(StudioTargetName(kind)) + "\"\\s*:\\s*true\\b");
    if (std::regex_search(body, wanted)) asked.push_back(kind);
  }
  return asked;
}

TStudioSession::TStudioSession(TStudioSessionOptions options)
    : FOptions(std::move(options)), FDraft(FOptions.SceneFolder, FOptions.MaxUploadBytes) {}

// Installing needs the Linux player, and is never offered on Windows.
bool TStudioSession::CanInstall() const {
#ifdef _WIN32
  return false;
#else
  return !FOptions.Players.Linux.empty();
#endif
}

TStudioReply TStudioSession::SceneJson() {
  std::lock_guard lock(FLock);
  TJsonWriter json;
  json.BeginObject();
  json.Key("folder").String(FOptions.SceneFolder);
  json.Key("name").String(ExtractFileName(FOptions.SceneFolder));
  json.Key("files").BeginArray();
  for (const TStudioDraft::TFile& file : FDraft.Files())
    json.BeginObject().Key("name").String(file.Name).Key("size").Int(static_cast<int64_t>(file.Size)).EndObject();
  json.EndArray();
#ifdef _WIN32
  json.Key("platform").String("windows");
#else
  json.Key("platform").String("linux");
#endif
  json.Key("targets").BeginObject();
  json.Key("scn").Bool(true);
  // The page is offered a saver target only when its player was found. The .scn target is always
  // on.
  json.Key("linux").Bool(!FOptions.Players.Linux.empty());
  json.Key("windows").Bool(!FOptions.Players.Windows.empty());
  json.EndObject();
  json.Key("canInstall").Bool(CanInstall());
  json.Key("maxUpload").Int(static_cast<int64_t>(FOptions.MaxUploadBytes));
  json.EndObject();
  return {200, json.Text()};
}

std::optional<std::vector<uint8_t>> TStudioSession::ReadDraft(const std::string& name) {
  std::lock_guard lock(FLock);
  return FDraft.Read(name);
}

TStudioReply TStudioSession::WriteDraft(const std::string& name, const std::vector<uint8_t>& bytes) {
  // Checked before the lock, so a refused request does not wait on others. A size equal to
  // MaxUploadBytes is still accepted.
  if (!IsStudioFileName(name)) return Failure(400, "'" + name + "' is not a file name the studio takes");
  if (bytes.size() > FOptions.MaxUploadBytes)
    return Failure(413, name + " is larger than " + std::to_string(FOptions.MaxUploadBytes) + " bytes");
  std::lock_guard lock(FLock);
  // Failure to write into the draft is reported as 500.
  if (!FDraft.Write(name, bytes)) return Failure(500, "cannot write " + name + " into the draft");
  TJsonWriter json;
  json.BeginObject().Key("ok").Bool(true).Key("size").Int(static_cast<int64_t>(bytes.size())).EndObject();
  return {200, json.Text()};
}

TStudioReply TStudioSession::RemoveDraft(const std::string& name) {
  if (!IsStudioFileName(name)) return Failure(400, "'" + name + "' is not a file name the studio takes");
  std::lock_guard lock(FLock);
  if (!FDraft.Remove(name)) return Failure(500, "cannot remove " + name + " from the draft");
  return {200, R"({"ok":true})"};
}

// Packs the draft folder, not the scene folder, so unsaved edits show in the preview. A pack
// failure becomes Ok false with its message instead of an exception.
TStudioPreview TStudioSession::Preview() {
  std::lock_guard lock(FLock);
  TStudioPreview preview;
  try {
    preview.Package = PackSceneFolder(FDraft.Folder(), &preview.Notes);
    preview.Ok = true;
  } catch (const std::exception& e) {
    preview.Error = e.what();
  }
  return preview;
}

TStudioReply TStudioSession::Save() {
  std::lock_guard lock(FLock);
  return SaveLocked();
}

// The caller must hold FLock. An exception from the draft's save becomes a 500 with its message.
TStudioReply TStudioSession::SaveLocked() {
  std::vector<std::string> written;
  try {
    written = FDraft.Save();
  } catch (const std::exception& e) {
    return Failure(500, e.what());
  }
  TJsonWriter json;
  json.BeginObject().Key("ok").Bool(true).Key("written").BeginArray();
  for (const std::string& name : written) json.String(name);
  json.EndArray().EndObject();
  return {200, json.Text()};
}

TStudioReply TStudioSession::Pack(const std::vector<TStudioTarget>& asked) {
  std::lock_guard lock(FLock);
  // Pack saves the draft first, and a failed save is returned unchanged.
  if (const TStudioReply saved = SaveLocked(); saved.Status != 200) return saved;
  std::vector<std::string> notes;
  std::vector<TStudioOutput> outputs;
  try {
    // Packed from the scene folder itself, so the files are exactly what `veldra pack` of it writes.
    const std::vector<uint8_t> package = PackSceneFolder(FOptions.SceneFolder, &notes);
    outputs = WriteStudioOutputs(FOptions.SceneFolder, package, asked, FOptions.Players);
  } catch (const std::exception& e) {
    TJsonWriter json;
    json.BeginObject().Key("error").String(e.what());
    // The error reply still carries the notes gathered before the failure.
    WriteNotes(json, notes);
    json.EndObject();
    return {422, json.Text()};
  }
  TJsonWriter json;
  json.BeginObject().Key("ok").Bool(true);
  WriteNotes(json, notes);
  json.Key("outputs").BeginArray();
  for (const TStudioOutput& output : outputs) {
    // Keeps the full path of the .scn written by this pack for Install. A pack without a .scn
    // leaves the previous path in place.
    if (output.Kind == TStudioTarget::Scn) FLastScn = IncludeTrailingDelimiter(FOptions.SceneFolder) + output.File;
    json.BeginObject().Key("kind").String(StudioTargetName(output.Kind)).Key("file").String(output.File);
    json.Key("bytes").Int(static_cast<int64_t>(output.Bytes)).EndObject();
  }
  json.EndArray().EndObject();
  return {200, json.Text()};
}

TStudioReply TStudioSession::Install() {
#ifdef _WIN32
  return Failure(404, "on Windows, right-click the saver (.scr) and choose Install");
#else
  std::lock_guard lock(FLock);
  // Answers 409 until a pack in this session has written a .scn.
  if (FLastScn.empty()) return Failure(409, "pack the scene as a .scn before installing it");
  if (!CanInstall()) return Failure(422, "no veldra-player beside this tool or installed");
  TInstallRequest request;
  request.Scene = FLastScn;
  request.Player = FOptions.Players.Linux;
  request.Target.Dest = FOptions.InstallDest;
  // Unset variables are passed on as empty strings.
  request.Target.Home = Env("HOME");
  request.Target.XdgDataHome = Env("XDG_DATA_HOME");
  request.Target.XdgConfigHome = Env("XDG_CONFIG_HOME");
  std::vector<std::string> lines;
  try {
    std::string nextStep;
    lines = InstallSaver(request, &nextStep);
    // The installer's next-step hint ends the list of messages.
    lines.push_back(nextStep);
  } catch (const std::exception& e) {
    return Failure(422, e.what());
  }
  TJsonWriter json;
  json.BeginObject().Key("ok").Bool(true).Key("messages").BeginArray();
  for (const std::string& line : lines) json.String(line);
  json.EndArray().EndObject();
  return {200, json.Text()};
#endif
}

}  // namespace veldra
