// ALSA's own messages: its library prints every failed probe ("ALSA lib
// ... cannot find card '0'") on standard error, which on a machine without
// a sound card fills a daemon's log each time the saver starts. They are
// kept for --verbose.
#pragma once

namespace veldra {

// Asks for ALSA's messages to be silenced. Nothing is loaded yet: a run that
// never opens an audio device never loads the library.
void SilenceAlsaMessages();
// Before SDL opens its audio: when silence was asked for, gives ALSA's library
// a handler that prints nothing, when the library is present. SDL loads the
// same library next and keeps the handler.
void ApplyAlsaSilence();

}  // namespace veldra
