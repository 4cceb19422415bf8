// The `veldra` tool's command line: its commands, each one's option table,
// and the usage texts made from them. Each parser fills the arguments of one
// command and returns the message of a wrong command line (empty when right).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/uOptionTable.h"
#include "uSceneRender.h"
#ifndef _WIN32
#include "uInstall.h"
#endif

namespace veldra {

struct TToolCommand {
  std::string Name;
  std::string Synopsis;     // after "veldra NAME": "SCENE [--json]"
  std::string Summary;      // its line in the tool's usage
  std::string Description;  // the text before its options
  std::string Notes;        // the text after them
};

// The commands this build of the tool has (install and uninstall only on Linux).
const std::vector<TToolCommand>& ToolCommands();
const TToolCommand* FindToolCommand(const std::string& name);

// A command's options, for the docs generated from them.
TOptionTable ToolCommandOptions(const std::string& name);

std::string ToolUsage();
std::string ToolCommandUsage(const TToolCommand& command);

// "--help" or "-h" anywhere: help wins over every mistake in the rest.
bool WantsHelp(const std::vector<std::string>& args);

struct TInfoArgs {
  std::string Scene;
  bool Json = false;
};
struct TExtractArgs {
  std::string Scene, Dir;
};
struct TPackArgs {
  std::string Dir, Out, Player;
};
struct TRenderArgs {
  std::string Scene, Out, OutDir, Gif;
  TRenderOptions Options;
};

std::string ParseInfoArgs(const std::vector<std::string>& args, TInfoArgs& out);
std::string ParseExtractArgs(const std::vector<std::string>& args, TExtractArgs& out);
std::string ParsePackArgs(const std::vector<std::string>& args, TPackArgs& out);
std::string ParseRenderArgs(const std::vector<std::string>& args, TRenderArgs& out);

// `veldra studio`: Scene is empty when no argument is given.
struct TStudioArgs {
  std::string Scene;
  bool NoBrowser = false;
};
std::string ParseStudioArgs(const std::vector<std::string>& args, TStudioArgs& out);

#ifndef _WIN32
struct TInstallArgs {
  TInstallRequest Request;  // without its target; with ForMe, Scene holds the saver's name
  std::optional<std::string> Dest;
  bool System = false;
  bool ForMe = false;  // a saver installed for the system, added to this user's list
};
struct TUninstallArgs {
  std::string Name;
  std::optional<std::string> Dest;
  bool System = false;
  bool ForMe = false;
};

std::string ParseInstallArgs(const std::vector<std::string>& args, TInstallArgs& out);
std::string ParseUninstallArgs(const std::vector<std::string>& args, TUninstallArgs& out);
// `veldra settings NAME [--system] [--dest DIR]`: the same fields as uninstall.
std::string ParseSettingsArgs(const std::vector<std::string>& args, TUninstallArgs& out);
#endif

}  // namespace veldra
