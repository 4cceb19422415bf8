// The failure report: silent without a sink, one "where: what" line with one,
// and the text of whatever exception is being handled.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/uReport.h"

namespace veldra {
namespace {

TEST(Report, GoesToTheInstalledSinkOnly) {
  std::vector<std::string> lines;
  ReportFailure("before", "nobody listens");  // no sink: nothing happens
  SetReportSink([&](const std::string& line) { lines.push_back(line); });
  ReportFailure("idle turn", "paint failed");
  try {
    throw std::runtime_error("bad chunk size 12");
  } catch (...) {
    ReportCurrentException("sound tick");
  }
  try {
    throw 42;
  } catch (...) {
    ReportCurrentException("music notice");
  }
  SetReportSink({});
  ReportFailure("after", "silenced again");
  EXPECT_EQ(lines, (std::vector<std::string>{"idle turn: paint failed", "sound tick: bad chunk size 12",
                                             "music notice: unknown failure"}));
}

}  // namespace
}  // namespace veldra
