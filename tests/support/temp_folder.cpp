#include "support/temp_folder.h"

#include <random>
#include <stdexcept>

namespace veldra::testsupport {

namespace fs = std::filesystem;

TTempFolder::TTempFolder(const std::string& prefix, const fs::path& parent) {
  const fs::path base = parent.empty() ? fs::temp_directory_path() : parent;
  std::random_device seed;
  std::mt19937_64 random(seed());
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // A name nobody holds yet: create_directory says false when it was there already.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 8; ++i) name += kDigits[random() % (sizeof(kDigits) - 1)];
    const fs::path path = base / name;
    if (fs::create_directory(path)) {
      fs::permissions(path, fs::perms::owner_all);
      FPath = path.string();
      return;
    }
  }
  throw std::runtime_error("no free temporary folder name below " + base.string());
}

TTempFolder::~TTempFolder() {
  if (FKeep) return;
  std::error_code ec;
  // Tests make folders read-only or private; open them again so everything can go.
  fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(FPath, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(FPath, ec);
}

}  // namespace veldra::testsupport
