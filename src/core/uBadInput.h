// The one base of the errors that name bad input: every reader throws a class
// of its own derived from EBadInput (a picture, a GIF, a JPEG, a project file,
// a byte stream cut short, a sound file, an object's picture, a size beyond
// the bitmap caps, a number on the command line), with a message that names
// the bad value. A boundary that handles every kind of bad input the same way
// catches this one class; one that must tell them apart catches the reader's
// own. Failures of the system (a file that cannot be written, a window that
// cannot be made) are not bad input and do not derive from it.
#pragma once

#include <stdexcept>

namespace veldra {

class EBadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace veldra
