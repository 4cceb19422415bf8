// A small JSON writer for the tools' machine-readable output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldra {

class TJsonWriter {
 public:
  TJsonWriter& BeginObject();
  TJsonWriter& EndObject();
  TJsonWriter& BeginArray();
  TJsonWriter& EndArray();
  TJsonWriter& Key(std::string_view name);
  TJsonWriter& String(std::string_view utf8);
  TJsonWriter& Int(int64_t value);
  TJsonWriter& Bool(bool value);
  TJsonWriter& Null();
  const std::string& Text() const { return FOut; }

 private:
  void BeforeValue();
  std::string FOut;
  std::vector<bool> FFirst;  // per open container: no member written yet
  bool FAfterKey = false;
};

std::string JsonEscape(std::string_view utf8);

}  // namespace veldra
