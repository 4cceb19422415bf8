// ALSA's own messages: its library prints every failed probe ("ALSA lib
// ... cannot find card '0'") on standard error, which on a machine without
// a sound card fills a daemon's log each time the saver starts. They are
// kept for --verbose.
#pragma once

namespace veldra {

// Gives ALSA's library a handler that prints nothing, when the library is
// present; SDL loads the same library later and keeps the handler.
void SilenceAlsaMessages();

}  // namespace veldra
