#pragma once
// The program's side of the MIDI timer library: loading it by name at
// start-up, the gate that decides whether it is usable, and one guarded
// wrapper per entry the program calls. Every other part of the program calls
// the library only through these wrappers: without the library (not loaded,
// refused, or an entry missing) each answers a fixed neutral value, so that
// playback and recording fail quietly instead of crashing.
//
// All of it runs on the user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "midi/timer/timer_library.h"
#include "midi/words/timer_types.h"

class IPropertiesOwner;

// The library's file name, as the load failure message names it.
inline constexpr const char* kTimerLibraryName = "ra5Reved.dll";

// A loaded library: its entries by name (null for a name it lacks). The
// module is unloaded when it is destroyed.
class ITimerLibraryModule {
 public:
  virtual ~ITimerLibraryModule() = default;
  virtual TTimerProc FindEntry(const char* name) const = 0;
};

// Loads a library by file name; null when it cannot be loaded. The default
// loader knows one library, the timer library built into the program.
using TimerLibraryLoader = std::function<std::unique_ptr<ITimerLibraryModule>(const std::string&)>;
void SetTimerLibraryLoader(TimerLibraryLoader loader);  // empty = the default

// Loads and binds the library for the playback window (null when there is
// none). When the file cannot be loaded, `failure` gets the text the user
// must see (message 44178); a library that refuses to start is dropped
// silently, without a text. The application shows the text (InitTimerLibrary).
bool LoadTimerLibrary(ITimerMessageSink* window, std::string* failure = nullptr);
// Looks every entry up by name; true only when InitializeDll exists and
// accepts the window by answering exactly 1.
bool BindTimerLibrary(const ITimerLibraryModule& module, ITimerMessageSink* window);
bool IsTimerLibraryLoaded();
// Exit: BeforeFreeDll (when the library has it), then the library is
// unloaded. Also runs by itself when the program ends.
void FreeTimerLibrary();

// ---- wrappers (same arguments as the library's entries)
int TmrSetTimerData(int32_t mode, int32_t barMs, int32_t beatMs, int32_t unused, int32_t startTime,
                    ITimerMessageSink* window, TTimerBuffer output, uint32_t optionFlags,
                    uint32_t outputMask);
int TmrStartTimer(int32_t mode, int32_t barMs, int32_t beatMs, int32_t unused, int32_t startTime,
                  ITimerMessageSink* window, TTimerBuffer output, uint32_t optionFlags,
                  uint32_t outputMask);
void TmrStopTimer();
int TmrEnableSound(uint32_t outputMask);
void TmrDisableSound();
int TmrMidiMessage(uint32_t word, int32_t argument);
int TmrGoToTime(int32_t time, ITimerMessageSink* window, TTimerBuffer output, int32_t unused);
int TmrStartRecord(int32_t mode, ITimerMessageSink* window, TTimerBuffer output, TTimerBuffer input,
                   int32_t startTime, int32_t endTime, int32_t synchro, uint32_t inputMask);
void TmrStopRecord();
bool TmrStartEcho(uint32_t inputMask, uint32_t outputMask);
bool TmrStopEcho();
TTimerBuffer TmrAllocCircularBuffer(int32_t records);
void TmrClearCircularBuffer(TTimerBuffer buffer);
void TmrFreeCircularBuffer(TTimerBuffer buffer);
int TmrIsBufFull(TTimerBuffer buffer);
void TmrPutEvent(TTimerBuffer buffer, const TTimerEvent& record);
int TmrGetEvent(TTimerBuffer buffer, TTimerEvent& record);
int32_t TmrGetLastPutTime(TTimerBuffer buffer);
int TmrCBufSetDir(TTimerBuffer buffer, int32_t direction);
int TmrSetPendingPeriod(TTimerBuffer buffer, int32_t pending);
int TmrSetPendingTakenEvent(TTimerBuffer buffer, int32_t pending);
int TmrSetPendingInputEvent(TTimerBuffer buffer, int32_t pending);

// Two option words: the option number (code 145), then its value (146).
void TmrSetOption(uint32_t number, uint32_t value);
// Where echoed input is played (code 151).
void TmrSetEchoTarget(int port, int channel);

// The option flags of a start from the recording settings: bit 0 external
// timer (1430); with the metronome on (1431) also bit 1 primary beat click
// (1432) and bit 2 secondary beat click (1433).
uint32_t GetTimerOptionFlags(const IPropertiesOwner& settings);
