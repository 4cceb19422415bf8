/*
 * Builds JSON text by appending to one string: JsonEscape quotes and escapes a string, and
 * TJsonWriter adds each token in the order its methods are called. FFirst keeps one flag per open
 * object or array, pushed by Begin and popped by End, so BeforeValue can put commas between
 * members. FAfterKey makes the value after a Key take no comma.
 */
#include "uJson.h"

#include <cstdio>

namespace veldra {

std::string JsonEscape(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

void TJsonWriter::BeforeValue() {
  // The key already placed any comma its member needed.
  if (FAfterKey) {
    FAfterKey = false;
    return;
  }
  if (!FFirst.empty()) {
    // A comma goes before every member but the first, e.g. [1,2].
    if (!FFirst.back()) FOut.push_back(',');
    FFirst.back() = false;
  }
}

TJsonWriter& TJsonWriter::BeginObject() {
  BeforeValue();
  FOut.push_back('{');
  FFirst.push_back(true);
  return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
  // Closing needs no comma, so BeforeValue is not called.
  FOut.push_back('}');
  FFirst.pop_back();
  return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
  BeforeValue();
  FOut.push_back('[');
  FFirst.push_back(true);
  return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
  FOut.push_back(']');
  FFirst.pop_back();
  return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view name) {
  BeforeValue();
  FOut += JsonEscape(name);
  FOut.push_back(':');
  FAfterKey = true;
  return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view utf8) {
  BeforeValue();
  FOut += JsonEscape(utf8);
  return *this;
}

TJsonWriter& TJsonWriter::Int(int64_t value) {
  BeforeValue();
  FOut += std::to_string(value);
  return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
  BeforeValue();
  FOut += value ? "true" : "false";
  return *this;
}

TJsonWriter& TJsonWriter::Null() {
  BeforeValue();
  FOut += "null";
  return *this;
}

}  // namespace veldra
