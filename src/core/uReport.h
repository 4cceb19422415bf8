// The one way a swallowed failure is reported. Readers throw, the file layer
// returns results its callers check, and controllers catch only at event
// boundaries (an idle turn, a sound tick, a music notice, a clean-up); each
// failure caught there goes through ReportFailure, which says nothing unless a
// front end installed a sink (the players' --verbose, the debugger output on
// Windows). The user-facing messages a scene run may give are separate.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace veldra {

// Receives one line: where the failure was caught, then what it was.
using TReportSink = std::function<void(const std::string& line)>;

// Installs the sink (an empty one silences reports). Safe from any thread.
void SetReportSink(TReportSink sink);

// Reports a failure caught at `where` with the given text.
void ReportFailure(std::string_view where, std::string_view what);

// Reports the exception being handled; call only inside a catch block.
void ReportCurrentException(std::string_view where);

}  // namespace veldra
