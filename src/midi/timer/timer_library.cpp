/*
 * Puts one timing engine behind free functions that a caller looks up by name. InitializeDll
 * builds a clock and then an engine on top of it; the other entries forward their arguments to
 * that engine, or give a fixed answer when there is none. The name lookup scans a static table
 * whose function pointers have lost their real types, so a signature here is a contract with
 * whoever casts the pointer back. A backend factory set beforehand replaces the clock and the
 * devices at the next InitializeDll. The shared state has no lock of its own.
 */
#include "midi/timer/timer_library.h"

#include <cstring>

#include "midi/timer/midi_device_system.h"
#include "midi/timer/timer_clock.h"
#include "midi/timer/timer_engine.h"

namespace {

using Kind = CTimerCircularBuffer::Kind;

// The library's state lives until the process ends: the program may tell
// the library to end (BeforeFreeDll) from its own clean-up at exit, after
// ordinary globals are gone. The clock outlives the engine, which detaches
// from it when it ends.
struct TLibraryState {
  // Survives BeforeFreeDll, so a later InitializeDll uses the same factory again.
  TimerBackendFactory factory;
  // The engine keeps only a plain reference to the clock; this pointer is what keeps the clock
  // alive.
  std::shared_ptr<ITimerClock> clock;
  // Null means not initialized, and the entries test exactly this.
  std::unique_ptr<CTimerEngine> engine;
};
// Only the pointer is static; the object is never deleted, so no destructor runs on it at exit.
TLibraryState& State() {
  static TLibraryState* state = new TLibraryState;
  return *state;
}

// Names the long positional argument lists once for both kinds of start. The window becomes the
// message sink; barMs and beatMs are milliseconds, while startTime is in ticks.
TTimerStart MakeStart(int32_t mode, int32_t barMs, int32_t beatMs, int32_t startTime,
                      timerlib::TWindow window, TTimerBuffer output, uint32_t optionFlags,
                      uint32_t outputMask) {
  TTimerStart start;
  start.mode = mode;
  start.barMs = barMs;
  start.beatMs = beatMs;
  start.startTime = startTime;
  start.sink = window;
  start.output = output;
  start.optionFlags = optionFlags;
  start.outputMask = outputMask;
  return start;
}

}  // namespace

namespace timerlib {

// A second call starts afresh: the old engine goes first, together with its buffers and their
// handles. Returns 0 when the backend brings no clock, and the library then stays uninitialized.
int InitializeDll(TWindow window) {
  // Engine before clock, since the engine's destructor still uses its reference to the clock.
  State().engine.reset();
  State().clock.reset();
  TTimerBackend backend;
  if (State().factory) {
    backend = State().factory();
  } else {
    backend.clock = std::make_shared<CRealTimeClock>();
    backend.devices = GetMidiDeviceSystem();
  }
  if (!backend.clock) return 0;
  // The local backend dies on return, so the clock must be stored before the engine takes a
  // reference to it.
  State().clock = backend.clock;
  State().engine = std::make_unique<CTimerEngine>(*State().clock, backend.devices);
  State().engine->SetSink(window);
  return 1;
}

// May be called twice or without InitializeDll, because resetting an empty pointer does nothing.
void BeforeFreeDll() {
  State().engine.reset();
  State().clock.reset();
}

// The unnamed fourth argument is dropped but must stay in the signature: callers cast the
// looked-up pointer to this type and pass all nine arguments.
int SetTimerData(int32_t mode, int32_t barMs, int32_t beatMs, int32_t, int32_t startTime,
                 TWindow window, TTimerBuffer output, uint32_t optionFlags, uint32_t outputMask) {
  return State().engine
             ? State().engine->SetTimerData(MakeStart(mode, barMs, beatMs, startTime, window,
                                                      output, optionFlags, outputMask))
             : 0;
}

int StartTimer(int32_t mode, int32_t barMs, int32_t beatMs, int32_t, int32_t startTime,
               TWindow window, TTimerBuffer output, uint32_t optionFlags, uint32_t outputMask) {
  return State().engine
             ? State().engine->StartTimer(MakeStart(mode, barMs, beatMs, startTime, window, output,
                                                    optionFlags, outputMask))
             : 0;
}

void StopTimer() {
  if (State().engine) State().engine->StopTimer();
}
int EnableSound(uint32_t outputMask) {
  return State().engine ? State().engine->EnableSound(outputMask) : 0;
}
void DisableSound() {
  if (State().engine) State().engine->DisableSound();
}
int StartNote(uint32_t word, uint32_t portMask) {
  return State().engine ? State().engine->StartNote(word, portMask) : 0;
}
int StopNote(uint32_t word, uint32_t portMask) {
  return State().engine ? State().engine->StopNote(word, portMask) : 0;
}
int MidiMessage(uint32_t word, int32_t argument) {
  return State().engine ? State().engine->MidiMessage(word, argument) : 0;
}
int GoToTime(int32_t time, TWindow window, TTimerBuffer output, int32_t) {
  return State().engine ? State().engine->GoToTime(time, window, output) : 0;
}
void StopRecord() {
  if (State().engine) State().engine->StopRecord();
}

// Any nonzero synchro counts as true. In inputMask bit n is device n, while StartEcho shifts its
// input mask by one: device 2 is 4 here and 8 there.
int StartRecord(int32_t mode, TWindow window, TTimerBuffer output, TTimerBuffer input,
                int32_t startTime, int32_t endTime, int32_t synchro, uint32_t inputMask) {
  if (!State().engine) return 0;
  TRecordStart start;
  start.mode = mode;
  start.sink = window;
  start.output = output;
  start.input = input;
  start.startTime = startTime;
  start.endTime = endTime;
  start.synchro = synchro != 0;
  start.inputMask = inputMask;
  return State().engine->StartRecord(start);
}

int StartEcho(uint32_t inputMask, uint32_t outputMask) {
  return State().engine ? State().engine->StartEcho(inputMask, outputMask) : 0;
}
int StopEcho() {
  return State().engine ? State().engine->StopEcho() : 0;
}
TTimerBuffer AllocCircularBuffer(int32_t records) {
  return State().engine ? State().engine->AllocBuffer(records) : 0;
}
void ClearCircularBuffer(TTimerBuffer buffer) {
  if (State().engine) State().engine->ClearBuffer(buffer);
}
void FreeCircularBuffer(TTimerBuffer buffer) {
  if (State().engine) State().engine->FreeBuffer(buffer);
}
// Without an engine a buffer is both full and empty, so a loop that fills until full or drains
// until empty ends at once.
int IsBufFull(TTimerBuffer buffer) {
  return State().engine ? State().engine->IsBufFull(buffer) : 1;
}
int IsBufEmpty(TTimerBuffer buffer) {
  return State().engine ? State().engine->IsBufEmpty(buffer) : 1;
}
void PutEvent(TTimerBuffer buffer, const TTimerEvent* record) {
  if (State().engine && record) State().engine->PutEvent(buffer, *record);
}
// A null record gives 0 and leaves the buffer as it was.
int GetEvent(TTimerBuffer buffer, TTimerEvent* record) {
  return State().engine && record ? State().engine->GetEvent(buffer, *record) : 0;
}
// The answer without an engine equals the one for an empty buffer, so callers need only one test.
int32_t GetNextTime(TTimerBuffer buffer) {
  return State().engine ? State().engine->GetNextTime(buffer) : -1;
}
int32_t GetLastPutTime(TTimerBuffer buffer) {
  return State().engine ? State().engine->GetLastPutTime(buffer) : 0;
}
int GetLastPutEvent(TTimerBuffer buffer, TTimerEvent* record) {
  return State().engine && record ? State().engine->GetLastPutEvent(buffer, *record) : 0;
}
int ChangeDir(TTimerBuffer buffer) {
  return State().engine ? State().engine->ChangeDir(buffer) : 0;
}
int CBufGetDir(TTimerBuffer buffer) {
  return State().engine ? State().engine->GetDir(buffer) : 0;
}
int CBufSetDir(TTimerBuffer buffer, int32_t direction) {
  return State().engine ? State().engine->SetDir(buffer, direction) : 0;
}
// The three names differ only in the kind they pass on. The engine tracks pending messages by
// buffer and kind, so marking one kind leaves the other two alone.
int IsPending_WM_PERIOD(TTimerBuffer buffer) {
  return State().engine ? State().engine->IsPending(buffer, Kind::kPeriod) : 0;
}
int IsPending_WM_TAKENEVENT(TTimerBuffer buffer) {
  return State().engine ? State().engine->IsPending(buffer, Kind::kTaken) : 0;
}
int IsPending_WM_INPUTEVENT(TTimerBuffer buffer) {
  return State().engine ? State().engine->IsPending(buffer, Kind::kInput) : 0;
}
int SetPending_WM_PERIOD(TTimerBuffer buffer, int32_t pending) {
  return State().engine ? State().engine->SetPending(buffer, Kind::kPeriod, pending) : 0;
}
int SetPending_WM_TAKENEVENT(TTimerBuffer buffer, int32_t pending) {
  return State().engine ? State().engine->SetPending(buffer, Kind::kTaken, pending) : 0;
}
int SetPending_WM_INPUTEVENT(TTimerBuffer buffer, int32_t pending) {
  return State().engine ? State().engine->SetPending(buffer, Kind::kInput, pending) : 0;
}

}  // namespace timerlib

namespace {

struct TExport {
  const char* name;
  TTimerProc proc;
};

// C++ allows a function pointer to be cast to another function type and back, but calling it
// before casting back is undefined.
template <typename F>
TTimerProc Proc(F* function) {
  return reinterpret_cast<TTimerProc>(function);
}

// The text and the function come from the same token, so they cannot drift apart; renaming a
// function also renames its export.
#define NV_TIMER_EXPORT(name) \
  { #name, Proc(&timerlib::name) }
// An entry left out of this table cannot be found by name. The order is free, since the lookup
// compares every name in turn.
const TExport kExports[] = {
    NV_TIMER_EXPORT(InitializeDll),
    NV_TIMER_EXPORT(BeforeFreeDll),
    NV_TIMER_EXPORT(SetTimerData),
    NV_TIMER_EXPORT(StartTimer),
    NV_TIMER_EXPORT(StopTimer),
    NV_TIMER_EXPORT(EnableSound),
    NV_TIMER_EXPORT(DisableSound),
    NV_TIMER_EXPORT(StartNote),
    NV_TIMER_EXPORT(StopNote),
    NV_TIMER_EXPORT(MidiMessage),
    NV_TIMER_EXPORT(GoToTime),
    NV_TIMER_EXPORT(StopRecord),
    NV_TIMER_EXPORT(StartRecord),
    NV_TIMER_EXPORT(StartEcho),
    NV_TIMER_EXPORT(StopEcho),
    NV_TIMER_EXPORT(AllocCircularBuffer),
    NV_TIMER_EXPORT(ClearCircularBuffer),
    NV_TIMER_EXPORT(FreeCircularBuffer),
    NV_TIMER_EXPORT(IsBufFull),
    NV_TIMER_EXPORT(IsBufEmpty),
    NV_TIMER_EXPORT(PutEvent),
    NV_TIMER_EXPORT(GetEvent),
    NV_TIMER_EXPORT(GetNextTime),
    NV_TIMER_EXPORT(GetLastPutTime),
    NV_TIMER_EXPORT(GetLastPutEvent),
    NV_TIMER_EXPORT(ChangeDir),
    NV_TIMER_EXPORT(CBufGetDir),
    NV_TIMER_EXPORT(CBufSetDir),
    NV_TIMER_EXPORT(IsPending_WM_PERIOD),
    NV_TIMER_EXPORT(IsPending_WM_TAKENEVENT),
    NV_TIMER_EXPORT(IsPending_WM_INPUTEVENT),
    NV_TIMER_EXPORT(SetPending_WM_PERIOD),
    NV_TIMER_EXPORT(SetPending_WM_TAKENEVENT),
    NV_TIMER_EXPORT(SetPending_WM_INPUTEVENT),
};
#undef NV_TIMER_EXPORT

}  // namespace

// The match is exact and case-sensitive: "StopTimer" is found, "stoptimer" gives null.
TTimerProc TimerLibraryFindEntry(const char* name) {
  if (!name) return nullptr;
  for (const TExport& entry : kExports)
    if (std::strcmp(entry.name, name) == 0) return entry.proc;
  return nullptr;
}

int TimerLibraryEntryCount() {
  return static_cast<int>(std::size(kExports));
}

// Only stores the factory; a running engine keeps its present clock and devices.
void SetTimerBackendFactory(TimerBackendFactory factory) {
  State().factory = std::move(factory);
}

// The pointer is borrowed and dangles after the next InitializeDll or BeforeFreeDll, so fetch it
// again rather than keep it.
CTimerEngine* GetTimerEngine() {
  return State().engine.get();
}
