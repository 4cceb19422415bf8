// Failure reports go to one sink under a lock, since object workers and the
// render thread may both report at once.
#include "core/uReport.h"

#include <exception>
#include <mutex>
#include <stdexcept>

namespace veldra {

namespace {
std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}
TReportSink& Sink() {
  static TReportSink sink;
  return sink;
}
}  // namespace

void SetReportSink(TReportSink sink) {
  std::lock_guard<std::mutex> guard(SinkLock());
  Sink() = std::move(sink);
}

void ReportFailure(std::string_view where, std::string_view what) {
  std::lock_guard<std::mutex> guard(SinkLock());
  if (!Sink()) return;
  std::string line(where);
  line += ": ";
  line += what;
  Sink()(line);
}

void ReportCurrentException(std::string_view where) {
  try {
    throw;
  } catch (const std::exception& e) {
    ReportFailure(where, e.what());
  } catch (...) {
    ReportFailure(where, "unknown failure");
  }
}

}  // namespace veldra
