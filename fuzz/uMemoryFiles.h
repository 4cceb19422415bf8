// A file layer held in memory, linked into the fuzz entries in place of the
// system's: the readers run exactly as they do on disk, but no input is ever
// written to or read from a real file. It also checks the rules the disk
// layer enforces: a file can only be made inside a folder made before it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace veldra {

struct TMemoryFileSystem {
  std::map<std::string, std::vector<uint8_t>> Files;
  std::set<std::string> Folders;  // without a trailing separator
};

// The one file system every file-layer call of the process works on.
TMemoryFileSystem& MemoryFiles();
// Forgets every file and folder but the temporary folder.
void ResetMemoryFiles();
// Puts a file in place as if it had been written.
void PutMemoryFile(const std::string& path, std::span<const uint8_t> data);

}  // namespace veldra
