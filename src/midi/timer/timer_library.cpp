#include "midi/timer/timer_library.h"

#include <cstring>

#include "midi/timer/midi_device_system.h"
#include "midi/timer/timer_clock.h"
#include "midi/timer/timer_engine.h"

namespace {

using Kind = CTimerCircularBuffer::Kind;

TimerBackendFactory g_factory;
// The engine's clock outlives the engine (the engine detaches from it when
// it ends).
std::shared_ptr<ITimerClock> g_clock;
std::unique_ptr<CTimerEngine> g_engine;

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

int InitializeDll(TWindow window) {
  g_engine.reset();
  g_clock.reset();
  TTimerBackend backend;
  if (g_factory) {
    backend = g_factory();
  } else {
    backend.clock = std::make_shared<CRealTimeClock>();
    backend.devices = GetMidiDeviceSystem();
  }
  if (!backend.clock) return 0;
  g_clock = backend.clock;
  g_engine = std::make_unique<CTimerEngine>(*g_clock, backend.devices);
  g_engine->SetSink(window);
  return 1;
}

void BeforeFreeDll() {
  g_engine.reset();
  g_clock.reset();
}

int SetTimerData(int32_t mode, int32_t barMs, int32_t beatMs, int32_t, int32_t startTime,
                 TWindow window, TTimerBuffer output, uint32_t optionFlags, uint32_t outputMask) {
  return g_engine ? g_engine->SetTimerData(MakeStart(mode, barMs, beatMs, startTime, window,
                                                     output, optionFlags, outputMask))
                  : 0;
}

int StartTimer(int32_t mode, int32_t barMs, int32_t beatMs, int32_t, int32_t startTime,
               TWindow window, TTimerBuffer output, uint32_t optionFlags, uint32_t outputMask) {
  return g_engine ? g_engine->StartTimer(MakeStart(mode, barMs, beatMs, startTime, window,
                                                   output, optionFlags, outputMask))
                  : 0;
}

void StopTimer() {
  if (g_engine) g_engine->StopTimer();
}
int EnableSound(uint32_t outputMask) { return g_engine ? g_engine->EnableSound(outputMask) : 0; }
void DisableSound() {
  if (g_engine) g_engine->DisableSound();
}
int StartNote(uint32_t word, uint32_t portMask) {
  return g_engine ? g_engine->StartNote(word, portMask) : 0;
}
int StopNote(uint32_t word, uint32_t portMask) {
  return g_engine ? g_engine->StopNote(word, portMask) : 0;
}
int MidiMessage(uint32_t word, int32_t argument) {
  return g_engine ? g_engine->MidiMessage(word, argument) : 0;
}
int GoToTime(int32_t time, TWindow window, TTimerBuffer output, int32_t) {
  return g_engine ? g_engine->GoToTime(time, window, output) : 0;
}
void StopRecord() {
  if (g_engine) g_engine->StopRecord();
}

int StartRecord(int32_t mode, TWindow window, TTimerBuffer output, TTimerBuffer input,
                int32_t startTime, int32_t endTime, int32_t synchro, uint32_t inputMask) {
  if (!g_engine) return 0;
  TRecordStart start;
  start.mode = mode;
  start.sink = window;
  start.output = output;
  start.input = input;
  start.startTime = startTime;
  start.endTime = endTime;
  start.synchro = synchro != 0;
  start.inputMask = inputMask;
  return g_engine->StartRecord(start);
}

int StartEcho(uint32_t inputMask, uint32_t outputMask) {
  return g_engine ? g_engine->StartEcho(inputMask, outputMask) : 0;
}
int StopEcho() { return g_engine ? g_engine->StopEcho() : 0; }
TTimerBuffer AllocCircularBuffer(int32_t records) {
  return g_engine ? g_engine->AllocBuffer(records) : 0;
}
void ClearCircularBuffer(TTimerBuffer buffer) {
  if (g_engine) g_engine->ClearBuffer(buffer);
}
void FreeCircularBuffer(TTimerBuffer buffer) {
  if (g_engine) g_engine->FreeBuffer(buffer);
}
int IsBufFull(TTimerBuffer buffer) { return g_engine ? g_engine->IsBufFull(buffer) : 1; }
int IsBufEmpty(TTimerBuffer buffer) { return g_engine ? g_engine->IsBufEmpty(buffer) : 1; }
void PutEvent(TTimerBuffer buffer, const TTimerEvent* record) {
  if (g_engine && record) g_engine->PutEvent(buffer, *record);
}
int GetEvent(TTimerBuffer buffer, TTimerEvent* record) {
  return g_engine && record ? g_engine->GetEvent(buffer, *record) : 0;
}
int32_t GetNextTime(TTimerBuffer buffer) { return g_engine ? g_engine->GetNextTime(buffer) : -1; }
int32_t GetLastPutTime(TTimerBuffer buffer) {
  return g_engine ? g_engine->GetLastPutTime(buffer) : 0;
}
int GetLastPutEvent(TTimerBuffer buffer, TTimerEvent* record) {
  return g_engine && record ? g_engine->GetLastPutEvent(buffer, *record) : 0;
}
int ChangeDir(TTimerBuffer buffer) { return g_engine ? g_engine->ChangeDir(buffer) : 0; }
int CBufGetDir(TTimerBuffer buffer) { return g_engine ? g_engine->GetDir(buffer) : 0; }
int CBufSetDir(TTimerBuffer buffer, int32_t direction) {
  return g_engine ? g_engine->SetDir(buffer, direction) : 0;
}
int IsPending_WM_PERIOD(TTimerBuffer buffer) {
  return g_engine ? g_engine->IsPending(buffer, Kind::kPeriod) : 0;
}
int IsPending_WM_TAKENEVENT(TTimerBuffer buffer) {
  return g_engine ? g_engine->IsPending(buffer, Kind::kTaken) : 0;
}
int IsPending_WM_INPUTEVENT(TTimerBuffer buffer) {
  return g_engine ? g_engine->IsPending(buffer, Kind::kInput) : 0;
}
int SetPending_WM_PERIOD(TTimerBuffer buffer, int32_t pending) {
  return g_engine ? g_engine->SetPending(buffer, Kind::kPeriod, pending) : 0;
}
int SetPending_WM_TAKENEVENT(TTimerBuffer buffer, int32_t pending) {
  return g_engine ? g_engine->SetPending(buffer, Kind::kTaken, pending) : 0;
}
int SetPending_WM_INPUTEVENT(TTimerBuffer buffer, int32_t pending) {
  return g_engine ? g_engine->SetPending(buffer, Kind::kInput, pending) : 0;
}

}  // namespace timerlib

namespace {

struct TExport {
  const char* name;
  TTimerProc proc;
};

template <typename F>
TTimerProc Proc(F* function) {
  return reinterpret_cast<TTimerProc>(function);
}

#define NV_TIMER_EXPORT(name) {#name, Proc(&timerlib::name)}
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

TTimerProc TimerLibraryFindEntry(const char* name) {
  if (!name) return nullptr;
  for (const TExport& entry : kExports)
    if (std::strcmp(entry.name, name) == 0) return entry.proc;
  return nullptr;
}

int TimerLibraryEntryCount() { return static_cast<int>(std::size(kExports)); }

void SetTimerBackendFactory(TimerBackendFactory factory) { g_factory = std::move(factory); }

CTimerEngine* GetTimerEngine() { return g_engine.get(); }
