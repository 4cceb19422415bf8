// Collects the failure reports made while it lives, for tests that check what
// a controller reports when it goes on from a failure; silences them again at
// its end.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/uReport.h"

namespace veldra::test {

class TReportLog {
 public:
  TReportLog() {
    SetReportSink([this](const std::string& line) {
      std::lock_guard<std::mutex> guard(FLock);
      FLines.push_back(line);
    });
  }
  ~TReportLog() { SetReportSink({}); }
  TReportLog(const TReportLog&) = delete;
  TReportLog& operator=(const TReportLog&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FLines;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(FLock);
    FLines.clear();
  }

 private:
  mutable std::mutex FLock;
  std::vector<std::string> FLines;
};

}  // namespace veldra::test
