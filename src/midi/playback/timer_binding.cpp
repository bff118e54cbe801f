/*
 * Keeps the loaded timer library module and a table of pointers to its entries, and puts a null
 * check in front of each call. Loading frees the former library, gets a module from the loader,
 * looks the entries up by name and asks InitializeDll to accept the window; a refusal empties the
 * table again. From then on the wrappers call through the table. The list macro produces both the
 * table and its lookup, so an entry added there gets a slot and a binding together.
 */
#include "midi/playback/timer_binding.h"

#include "midi/model/midi_player.h"
#include "midi/words/timer_words.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

// The entries in the order they are looked up; each pointer has the type of
// the library's own entry.
// clang-format off
#define NV_TIMER_ENTRIES(X)                                                                  \
  X(InitializeDll) X(BeforeFreeDll) X(SetTimerData) X(StartTimer) X(StopTimer)               \
  X(EnableSound) X(DisableSound) X(StartNote) X(StopNote) X(MidiMessage) X(GoToTime)          \
  X(StopRecord) X(StartRecord) X(StartEcho) X(StopEcho) X(AllocCircularBuffer)               \
  X(ClearCircularBuffer) X(FreeCircularBuffer) X(IsBufFull) X(IsBufEmpty) X(PutEvent)        \
  X(GetEvent) X(GetNextTime) X(GetLastPutTime) X(GetLastPutEvent) X(ChangeDir) X(CBufGetDir)  \
  X(CBufSetDir) X(IsPending_WM_PERIOD) X(IsPending_WM_TAKENEVENT) X(IsPending_WM_INPUTEVENT) \
  X(SetPending_WM_PERIOD) X(SetPending_WM_TAKENEVENT) X(SetPending_WM_INPUTEVENT)
// clang-format on

struct TTimerEntries {
// For StopTimer this makes a null pointer named StopTimer; decltype takes only the type and does
// not refer to the function itself.
#define NV_TIMER_SLOT(name) decltype(&timerlib::name) name = nullptr;
  NV_TIMER_ENTRIES(NV_TIMER_SLOT)
#undef NV_TIMER_SLOT
};

std::unique_ptr<ITimerLibraryModule> g_module;
TTimerEntries g_entries;
TimerLibraryLoader g_loader;

// The timer library built into the program, under its file name.
class CBuiltInTimerLibrary : public ITimerLibraryModule {
 public:
  TTimerProc FindEntry(const char* name) const override { return TimerLibraryFindEntry(name); }
};

// An installed loader decides alone: when it answers null, the built-in library is not tried.
std::unique_ptr<ITimerLibraryModule> LoadModule(const std::string& name) {
  if (g_loader) return g_loader(name);
  if (name == kTimerLibraryName) return std::make_unique<CBuiltInTimerLibrary>();
  return nullptr;
}

void UnloadModule() {
  // The pointers go first, so that none is left pointing into an unloaded library.
  g_entries = TTimerEntries{};
  g_module.reset();
  SetMidiTimerLoaded(false);
}

// At the end of the program the library is told and unloaded, whatever path
// the program took to its end.
struct TUnloadAtExit {
  // Globals of one file are destroyed in reverse order, so this runs while the module, the entries
  // and the loader declared above it still exist; placed higher up, it would find them gone.
  ~TUnloadAtExit() { FreeTimerLibrary(); }
} g_unloadAtExit;

}  // namespace

void SetTimerLibraryLoader(TimerLibraryLoader loader) {
  g_loader = std::move(loader);
}

// A call while a library is loaded replaces it, and the former one is gone even when the new one
// fails to load.
bool LoadTimerLibrary(ITimerMessageSink* window, std::string* failure) {
  FreeTimerLibrary();
  auto module = LoadModule(kTimerLibraryName);
  if (!module) {
    if (failure) {
      *failure = nv::LoadResString(IDS_TIMER_LIBRARY_LOAD_FAILED);
      if (auto at = failure->find("%s"); at != std::string::npos)
        failure->replace(at, 2, kTimerLibraryName);
    }
    return false;
  }
  g_module = std::move(module);
  // Unloads directly instead of through FreeTimerLibrary, so a library that refused the window is
  // not sent BeforeFreeDll.
  if (!BindTimerLibrary(*g_module, window)) UnloadModule();  // refused: dropped silently
  SetMidiTimerLoaded(g_module != nullptr);
  return g_module != nullptr;
}

// Fills the entries only and does not keep the module: the caller must hold it for as long as the
// wrappers are used. After a refusal the entries stay filled until UnloadModule or the next
// binding clears them.
bool BindTimerLibrary(const ITimerLibraryModule& module, ITimerMessageSink* window) {
  g_entries = TTimerEntries{};
// The entry's name serves as both slot and search text, so renaming one in the list changes what
// is looked up; a name the module lacks leaves null.
#define NV_TIMER_BIND(name) \
  g_entries.name = reinterpret_cast<decltype(g_entries.name)>(module.FindEntry(#name));
  NV_TIMER_ENTRIES(NV_TIMER_BIND)
#undef NV_TIMER_BIND
  return g_entries.InitializeDll && g_entries.InitializeDll(window) == 1;
}

bool IsTimerLibraryLoaded() {
  return g_module != nullptr;
}

// A second call finds no module and does nothing, which the call at program end relies on.
// BeforeFreeDll has to come before UnloadModule, which clears its pointer.
void FreeTimerLibrary() {
  if (!g_module) return;
  if (g_entries.BeforeFreeDll) g_entries.BeforeFreeDll();
  UnloadModule();
}

int TmrSetTimerData(int32_t mode, int32_t barMs, int32_t beatMs, int32_t unused, int32_t startTime,
                    ITimerMessageSink* window, TTimerBuffer output, uint32_t optionFlags,
                    uint32_t outputMask) {
  return g_entries.SetTimerData ? g_entries.SetTimerData(mode, barMs, beatMs, unused, startTime,
                                                         window, output, optionFlags, outputMask)
                                : 0;
}

int TmrStartTimer(int32_t mode, int32_t barMs, int32_t beatMs, int32_t unused, int32_t startTime,
                  ITimerMessageSink* window, TTimerBuffer output, uint32_t optionFlags,
                  uint32_t outputMask) {
  return g_entries.StartTimer ? g_entries.StartTimer(mode, barMs, beatMs, unused, startTime, window,
                                                     output, optionFlags, outputMask)
                              : 0;
}

void TmrStopTimer() {
  if (g_entries.StopTimer) g_entries.StopTimer();
}

int TmrEnableSound(uint32_t outputMask) {
  return g_entries.EnableSound ? g_entries.EnableSound(outputMask) : 0;
}

void TmrDisableSound() {
  if (g_entries.DisableSound) g_entries.DisableSound();
}

int TmrMidiMessage(uint32_t word, int32_t argument) {
  return g_entries.MidiMessage ? g_entries.MidiMessage(word, argument) : 0;
}

int TmrGoToTime(int32_t time, ITimerMessageSink* window, TTimerBuffer output, int32_t unused) {
  return g_entries.GoToTime ? g_entries.GoToTime(time, window, output, unused) : 0;
}

int TmrStartRecord(int32_t mode, ITimerMessageSink* window, TTimerBuffer output, TTimerBuffer input,
                   int32_t startTime, int32_t endTime, int32_t synchro, uint32_t inputMask) {
  return g_entries.StartRecord ? g_entries.StartRecord(mode, window, output, input, startTime,
                                                       endTime, synchro, inputMask)
                               : 0;
}

void TmrStopRecord() {
  if (g_entries.StopRecord) g_entries.StopRecord();
}

// Any answer but 0 counts as success here, unlike InitializeDll, where only 1 does.
bool TmrStartEcho(uint32_t inputMask, uint32_t outputMask) {
  return g_entries.StartEcho && g_entries.StartEcho(inputMask, outputMask) != 0;
}

bool TmrStopEcho() {
  return g_entries.StopEcho && g_entries.StopEcho() != 0;
}

TTimerBuffer TmrAllocCircularBuffer(int32_t records) {
  return g_entries.AllocCircularBuffer ? g_entries.AllocCircularBuffer(records) : 0;
}

void TmrClearCircularBuffer(TTimerBuffer buffer) {
  if (g_entries.ClearCircularBuffer) g_entries.ClearCircularBuffer(buffer);
}

void TmrFreeCircularBuffer(TTimerBuffer buffer) {
  if (g_entries.FreeCircularBuffer) g_entries.FreeCircularBuffer(buffer);
}

// Without the library every buffer is full, so that every fill loop stops.
int TmrIsBufFull(TTimerBuffer buffer) {
  return g_entries.IsBufFull ? g_entries.IsBufFull(buffer) : 1;
}

void TmrPutEvent(TTimerBuffer buffer, const TTimerEvent& record) {
  if (g_entries.PutEvent) g_entries.PutEvent(buffer, &record);
}

// Without the library no record ever comes, so that every input loop ends.
int TmrGetEvent(TTimerBuffer buffer, TTimerEvent& record) {
  // Without the entry the record is left untouched, so callers must look at the answer before the
  // record.
  return g_entries.GetEvent ? g_entries.GetEvent(buffer, &record) : 0;
}

int32_t TmrGetLastPutTime(TTimerBuffer buffer) {
  return g_entries.GetLastPutTime ? g_entries.GetLastPutTime(buffer) : 0;
}

int TmrCBufSetDir(TTimerBuffer buffer, int32_t direction) {
  return g_entries.CBufSetDir ? g_entries.CBufSetDir(buffer, direction) : 0;
}

int TmrSetPendingPeriod(TTimerBuffer buffer, int32_t pending) {
  return g_entries.SetPending_WM_PERIOD ? g_entries.SetPending_WM_PERIOD(buffer, pending) : 0;
}

int TmrSetPendingTakenEvent(TTimerBuffer buffer, int32_t pending) {
  return g_entries.SetPending_WM_TAKENEVENT ? g_entries.SetPending_WM_TAKENEVENT(buffer, pending)
                                            : 0;
}

int TmrSetPendingInputEvent(TTimerBuffer buffer, int32_t pending) {
  return g_entries.SetPending_WM_INPUTEVENT ? g_entries.SetPending_WM_INPUTEVENT(buffer, pending)
                                            : 0;
}

// The value word does not name its option, so the number word has to come right before it; the
// words of two options must not be mixed.
void TmrSetOption(uint32_t number, uint32_t value) {
  TmrMidiMessage(PackCodeValue16(timer_code::kOptionNumber, number), 0);
  TmrMidiMessage(PackCodeValue16(timer_code::kOptionValue, value), 0);
}

void TmrSetEchoTarget(int port, int channel) {
  TmrMidiMessage(PackPortChannelValue(timer_code::kEchoTarget, port, channel, 0), 0);
}

// The click settings count only while the metronome is on. With the external timer, the metronome
// and the secondary click on, the result is 1 + 4 = 5; with the metronome off it is 1.
uint32_t GetTimerOptionFlags(const IPropertiesOwner& settings) {
  uint32_t flags = settings.GetSettingBool(nv::opt::kExternalTimer) ? kTimerOptionExternalClock : 0;
  if (settings.GetSettingBool(nv::opt::kMetronomeOn)) {
    if (settings.GetSettingBool(nv::opt::kMetronomePrimaryOn)) flags |= kTimerOptionPrimaryClick;
    if (settings.GetSettingBool(nv::opt::kMetronomeSecondaryOn))
      flags |= kTimerOptionSecondaryClick;
  }
  return flags;
}
