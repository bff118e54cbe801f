#pragma once
// The MIDI timer library's entry points. The program finds them by name in
// the export table (TimerLibraryFindEntry) and calls them from its user-
// interface thread only; the library keeps one engine between InitializeDll
// and BeforeFreeDll, and every entry answers neutrally outside that time.
#include <cstdint>
#include <functional>
#include <memory>

#include "midi/words/timer_types.h"

class ITimerClock;
class IMidiDeviceSystem;

namespace timerlib {

// A window handle, as the entries take it: the receiver of the messages.
using TWindow = ITimerMessageSink*;

int InitializeDll(TWindow window);
void BeforeFreeDll();
int SetTimerData(int32_t mode, int32_t barMs, int32_t beatMs, int32_t unused, int32_t startTime,
                 TWindow window, TTimerBuffer output, uint32_t optionFlags, uint32_t outputMask);
int StartTimer(int32_t mode, int32_t barMs, int32_t beatMs, int32_t unused, int32_t startTime,
               TWindow window, TTimerBuffer output, uint32_t optionFlags, uint32_t outputMask);
void StopTimer();
int EnableSound(uint32_t outputMask);
void DisableSound();
int StartNote(uint32_t word, uint32_t portMask);
int StopNote(uint32_t word, uint32_t portMask);
int MidiMessage(uint32_t word, int32_t argument);
int GoToTime(int32_t time, TWindow window, TTimerBuffer output, int32_t unused);
void StopRecord();
int StartRecord(int32_t mode, TWindow window, TTimerBuffer output, TTimerBuffer input,
                int32_t startTime, int32_t endTime, int32_t synchro, uint32_t inputMask);
int StartEcho(uint32_t inputMask, uint32_t outputMask);
int StopEcho();
TTimerBuffer AllocCircularBuffer(int32_t records);
void ClearCircularBuffer(TTimerBuffer buffer);
void FreeCircularBuffer(TTimerBuffer buffer);
int IsBufFull(TTimerBuffer buffer);
int IsBufEmpty(TTimerBuffer buffer);
void PutEvent(TTimerBuffer buffer, const TTimerEvent* record);
int GetEvent(TTimerBuffer buffer, TTimerEvent* record);
int32_t GetNextTime(TTimerBuffer buffer);
int32_t GetLastPutTime(TTimerBuffer buffer);
int GetLastPutEvent(TTimerBuffer buffer, TTimerEvent* record);
int ChangeDir(TTimerBuffer buffer);
int CBufGetDir(TTimerBuffer buffer);
int CBufSetDir(TTimerBuffer buffer, int32_t direction);
int IsPending_WM_PERIOD(TTimerBuffer buffer);
int IsPending_WM_TAKENEVENT(TTimerBuffer buffer);
int IsPending_WM_INPUTEVENT(TTimerBuffer buffer);
int SetPending_WM_PERIOD(TTimerBuffer buffer, int32_t pending);
int SetPending_WM_TAKENEVENT(TTimerBuffer buffer, int32_t pending);
int SetPending_WM_INPUTEVENT(TTimerBuffer buffer, int32_t pending);

}  // namespace timerlib

// An entry point as the export table gives it; the caller casts it back to
// the entry's own type before calling.
using TTimerProc = void (*)();
// The entry of that name, null when the library has none.
TTimerProc TimerLibraryFindEntry(const char* name);
// The number of entries in the export table.
int TimerLibraryEntryCount();

// What InitializeDll runs on: a clock and a device set. The default is the
// real-time clock and the current device set (GetMidiDeviceSystem); tests
// and the offline renderer give a virtual clock and their own devices.
struct TTimerBackend {
  std::shared_ptr<ITimerClock> clock;
  std::shared_ptr<IMidiDeviceSystem> devices;
};
using TimerBackendFactory = std::function<TTimerBackend()>;
// Empty = the default. Takes effect at the next InitializeDll.
void SetTimerBackendFactory(TimerBackendFactory factory);

class CTimerEngine;
// The engine between InitializeDll and BeforeFreeDll (null otherwise); for
// tests and tools that look at its state.
CTimerEngine* GetTimerEngine();
