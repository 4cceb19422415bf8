// The portable part of the file layer: buffered writing through stdio.
#include "platform/uFileSys.h"

namespace veldra {

TWriteFile& TWriteFile::operator=(TWriteFile&& o) noexcept {
  if (this != &o) {
    Close();
    FFile = o.FFile;
    FFailed = o.FFailed;
    o.FFile = nullptr;
  }
  return *this;
}

TWriteFile::~TWriteFile() { Close(); }

bool TWriteFile::Write(const void* data, size_t size) {
  if (!FFile) return false;
  if (size > 0 && std::fwrite(data, 1, size, FFile) != size) FFailed = true;
  return !FFailed;
}

bool TWriteFile::Close() {
  if (!FFile) return !FFailed;
  if (std::fflush(FFile) != 0) FFailed = true;
  if (std::fclose(FFile) != 0) FFailed = true;
  FFile = nullptr;
  return !FFailed;
}

}  // namespace veldra
