// Runs the `veldra` tool as a program for the end-to-end tests, and gives
// each test a scratch folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/uFileSys.h"
#include "support/temp_folder.h"

namespace veldra {

struct TRun {
  int ExitCode = -1;
  std::string Out;
};

inline TRun RunTool(const std::string& args, const std::string& env = {}) {
  TRun r;
  const std::string cmd =
      (env.empty() ? "" : "env " + env + " ") + std::string(VELDRA_TOOL_PATH) + " " + args + " 2>&1";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
  const int status = ::pclose(p);
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class TToolTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return Dir + "/" + name; }
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(ReplaceFileAtomically(path, bytes));
  }
  testsupport::TTempFolder Folder{"veldra-cli-"};
  std::string Dir = Folder.Path();
};

}  // namespace veldra
