/*
 * Loads the timer library for the given message sink and shows any failure text in a message box.
 */
#include "appstart/timer_library_startup.h"

#include <string>

#include "midi/playback/timer_binding.h"
#include "platform/message_box.h"

bool InitTimerLibrary(ITimerMessageSink* playbackWindow) {
  std::string failure;
  const bool loaded = LoadTimerLibrary(playbackWindow, &failure);
  // The text decides, not the result, so a message that comes with a successful load is shown too.
  if (!failure.empty()) AfxMessageBox(failure, MB_OK);
  return loaded;
}
