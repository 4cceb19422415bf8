// Both INI readings (the profile form with its quote rule, and the objects
// text), the profile write and the comma-text splitter over arbitrary text.
#include <string_view>

#include "core/uCommaText.h"
#include "core/uIniText.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (TQuoteRule rule : {TQuoteRule::Keep, TQuoteRule::StripOuterPair}) {
    const TIniText ini(text, rule);
    // Every value through the integer rule, and lookups by name for the first
    // keys of the first sections: looking up every key by name would take
    // time quadratic in the text, which finds nothing more.
    size_t sections = 0;
    for (const auto& s : ini.Sections()) {
      size_t keys = 0;
      for (const auto& k : s.Keys) {
        (void)ParseIniInt(k.Value);
        if (sections < 16 && keys++ < 16) (void)ini.ReadInteger(s.Name, k.Name, 7);
      }
      ++sections;
    }
    (void)ini.ReadBool("Config", "Sound", true);
  }
  const std::string updated = SetIniValue(text, "Config", "Speed", "100");
  // The value just written must read back, whatever the text around it held.
  const TIniText check(updated, TQuoteRule::StripOuterPair);
  if (check.ReadInteger("Config", "Speed", -1) != 100) __builtin_trap();
  const auto items = SplitCommaText(text);
  const auto again = SplitCommaText(JoinCommaText(items));
  (void)again;
  return 0;
}
