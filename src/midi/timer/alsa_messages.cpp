/*
 * Replaces the ALSA library's error handler with one that does nothing.
 */
#include "midi/timer/alsa_messages.h"

#include <alsa/asoundlib.h>

namespace {

void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SilenceAlsaMessages() {
  snd_lib_error_set_handler(QuietAlsaError);
}
