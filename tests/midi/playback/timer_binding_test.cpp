// Loading and binding the timer library, the guarded wrappers, the word
// packers and the option flags.
#include "midi/playback/timer_binding.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/timer_clock.h"
#include "midi/words/timer_words.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/test_support.h"

namespace nv::test {
namespace {

// Checks the program's side of the timer library: the layout of packed words, the binding that
// finds entries by name, and the option flags worked out from settings. In the binding tests a
// call runs from a Tmr wrapper to an entry supplied by the loaded module, and from there to
// devices that capture the bytes sent. The loader and the backend factory are set through free
// functions, not per test object, so the fixture takes its own away again after freeing the
// library. Tests that need a failing library put in a fake module before they call
// LoadTimerLibrary.
struct TPackCase {
  const char* name;
  uint32_t word;
  uint32_t expected;
};

TEST(TimerWords, PackersPlaceAndMaskEveryField) {
  // The code sits in the top byte and each field is masked to its width before it is shifted in.
  // For the 12x2 form, code 156 is 0x9C, 0x39 moves up twelve bits and 0x4A stays at the bottom,
  // which gives 0x9C03904A. A value of -1 fills its field with ones, and -3 becomes 0xFFD in
  // twelve bits without spilling into the field above.
  const TPackCase cases[] = {
      {"pair", PackPortChannel(3, 9), 0x39},
      {"pair masks", PackPortChannel(-1, -1), 0x7FF},
      {"12x2", PackCode12x2(156, 0x39, 0x4A), 0x9C03904Au},
      {"12x2 all", PackCode12x2(130, -1, 5), 0x82FFF005u},
      {"12x2 negative value", PackCode12x2(130, -1, -3), 0x82FFFFFDu},
      {"port channel value", PackPortChannelValue(129, 2, 9, 0x86), 0x81029086u},
      {"port channel value masks", PackPortChannelValue(130, 0x1FF, 0x1F, -1), 0x827FFFFFu},
      {"event word", PackEventWord(131, 1, 0xCCCC), 0x8301CCCCu},
      {"event word masks", PackEventWord(133, 0xFF, 0x12345), 0x857F2345u},
      {"code 24", PackCode24(137, 500000), 0x8907A120u},
      {"code 24 masks", PackCode24(150, 0x1234567), 0x96234567u},
      {"value 16", PackCodeValue16(138, 3), 0x8A000300u},
      {"value 16 masks", PackCodeValue16(144, 0x12345), 0x90234500u},
      {"division", PackDivision(480), 0x88078000u},
  };
  for (const TPackCase& c : cases) EXPECT_EQ(c.word, c.expected) << c.name << std::hex;
}

// Port n has bit n + 1, so that port -1, the mapper, can have bit 0. Port 30 takes the top bit of
// the 32-bit mask; port 31 would need bit 32 and gets an empty mask, as does a port below -1. In
// the last check port 1 is bit 2, which is set in 0b101.
TEST(TimerWords, PortMaskBitsCountTheMapperFirst) {
  EXPECT_EQ(PortMaskBit(-1), 1u);
  EXPECT_EQ(PortMaskBit(0), 2u);
  EXPECT_EQ(PortMaskBit(30), 0x80000000u);
  EXPECT_EQ(PortMaskBit(31), 0u);
  EXPECT_EQ(PortMaskBit(-2), 0u);
  EXPECT_TRUE(PortMaskTest(-1, 1));
  EXPECT_FALSE(PortMaskTest(0, 1));
  EXPECT_TRUE(PortMaskTest(1, 0b101));
}

// A library made of the built-in entries, less some, with InitializeDll
// answering as told.
class CFakeModule : public ITimerLibraryModule {
 public:
  // The replaced entries are plain function pointers with no object behind them, so their settings
  // go into statics. The module created last decides the answer and the counter for every fake
  // module.
  CFakeModule(std::set<std::string> missing, int initAnswer, int* freed)
      : m_missing(std::move(missing)), m_freed(freed) {
    s_initAnswer = initAnswer;
    s_freed = freed;
  }
  // The missing set is looked at first, so even a replaced entry such as InitializeDll can be made
  // absent. Names that are neither missing nor replaced resolve to the real library functions.
  TTimerProc FindEntry(const char* name) const override {
    if (m_missing.count(name)) return nullptr;
    if (std::string(name) == "InitializeDll") return reinterpret_cast<TTimerProc>(&Init);
    if (std::string(name) == "BeforeFreeDll") return reinterpret_cast<TTimerProc>(&Free);
    return TimerLibraryFindEntry(name);
  }

 private:
  // The real initialisation runs whatever answer is returned, so a refused load is tested with a
  // library that has in fact been set up.
  static int Init(timerlib::TWindow window) {
    timerlib::InitializeDll(window);
    return s_initAnswer;
  }
  static void Free() {
    ++*s_freed;
    timerlib::BeforeFreeDll();
  }
  static inline int s_initAnswer = 1;
  static inline int* s_freed = nullptr;
  std::set<std::string> m_missing;
  int* m_freed;
};

class TimerBindingTest : public ::testing::Test {
 protected:
  TimerBindingTest() {
    SetTimerBackendFactory([this] { return TTimerBackend{clock, devices}; });
  }
  // The library is freed first, because BeforeFreeDll in a fake module still writes to the
  // fixture's counter. Both lambdas capture this, so they must be taken away before the fixture is
  // gone.
  ~TimerBindingTest() override {
    FreeTimerLibrary();
    SetTimerLibraryLoader({});
    SetTimerBackendFactory({});
  }
  // The lambda runs later, inside LoadTimerLibrary, when this call has returned. It therefore
  // copies the arguments, while the loaded name and the counter are reached through the fixture
  // itself.
  void UseModule(std::set<std::string> missing, int initAnswer) {
    SetTimerLibraryLoader(
        [=, this](const std::string& name) -> std::unique_ptr<ITimerLibraryModule> {
          loadedName = name;
          return std::make_unique<CFakeModule>(missing, initAnswer, &freed);
        });
  }
  // Every wrapper's answer, by name.
  static std::map<std::string, long long> Answers() {
    TTimerEvent record;
    // Braced initialisers are evaluated left to right, so the wrappers are called in the order
    // written. Handle 1 stands for any buffer here; with no library bound it does not have to
    // exist.
    return {
        {"SetTimerData", TmrSetTimerData(1, 2000, 500, -1, 0, nullptr, 1, 0, 1)},
        {"StartTimer", TmrStartTimer(1, 2000, 500, -1, 0, nullptr, 1, 0, 1)},
        {"EnableSound", TmrEnableSound(1)},
        {"MidiMessage", TmrMidiMessage(0x403C90, 0)},
        {"GoToTime", TmrGoToTime(10, nullptr, 1, 0)},
        {"StartRecord", TmrStartRecord(1, nullptr, 1, 2, 0, -1, 0, 1)},
        {"AllocCircularBuffer", TmrAllocCircularBuffer(4096)},
        {"GetLastPutTime", TmrGetLastPutTime(1)},
        {"CBufSetDir", TmrCBufSetDir(1, -1)},
        {"SetPendingPeriod", TmrSetPendingPeriod(1, 0)},
        {"SetPendingTakenEvent", TmrSetPendingTakenEvent(1, 0)},
        {"SetPendingInputEvent", TmrSetPendingInputEvent(1, 0)},
        {"StartEcho", TmrStartEcho(2, 1)},
        {"StopEcho", TmrStopEcho()},
        {"IsBufFull", TmrIsBufFull(1)},
        {"GetEvent", TmrGetEvent(1, record)},
    };
  }
  // These wrappers return nothing to compare; the check is that each call comes back when no
  // library is bound.
  static void CallTheVoidOnes() {
    TmrStopTimer();
    TmrDisableSound();
    TmrStopRecord();
    TmrClearCircularBuffer(1);
    TmrFreeCircularBuffer(1);
    TmrPutEvent(1, TTimerEvent{});
  }
  // IsBufFull is the one neutral answer that is not 0. A caller that fills a buffer until it is
  // full then stops at once instead of looping on a library that takes nothing.
  static const std::map<std::string, long long>& NeutralAnswers() {
    static const std::map<std::string, long long> answers = {{"SetTimerData", 0},
                                                             {"StartTimer", 0},
                                                             {"EnableSound", 0},
                                                             {"MidiMessage", 0},
                                                             {"GoToTime", 0},
                                                             {"StartRecord", 0},
                                                             {"AllocCircularBuffer", 0},
                                                             {"GetLastPutTime", 0},
                                                             {"CBufSetDir", 0},
                                                             {"SetPendingPeriod", 0},
                                                             {"SetPendingTakenEvent", 0},
                                                             {"SetPendingInputEvent", 0},
                                                             {"StartEcho", 0},
                                                             {"StopEcho", 0},
                                                             {"IsBufFull", 1},
                                                             {"GetEvent", 0}};
    return answers;
  }

  // The devices are built from *clock, and members are initialised in declaration order, so the
  // clock has to stay above them.
  std::shared_ptr<CVirtualClock> clock = std::make_shared<CVirtualClock>();
  std::shared_ptr<CCaptureMidiDevices> devices = std::make_shared<CCaptureMidiDevices>(
      *clock, std::vector<std::string>{}, std::vector<std::string>{"Keys"});
  std::string loadedName;
  int freed = 0;
};

TEST_F(TimerBindingTest, BuiltInLibraryLoadsAndPlays) {
  EXPECT_TRUE(LoadTimerLibrary(nullptr));
  EXPECT_TRUE(IsTimerLibraryLoaded());
  const TTimerBuffer buffer = TmrAllocCircularBuffer(4096);
  EXPECT_NE(buffer, 0u);
  EXPECT_EQ(TmrIsBufFull(buffer), 0);
  // The message word holds the status in its lowest byte and the data bytes above it: 0x00643C90
  // goes out as 0x90, 0x3C, 0x64.
  EXPECT_NE(TmrMidiMessage(0x00643C90, 0), 0);
  ASSERT_EQ(devices->Captured(0).size(), 1u);
  EXPECT_EQ(devices->Captured(0)[0].bytes, (std::vector<uint8_t>{0x90, 0x3C, 0x64}));
}

TEST_F(TimerBindingTest, MissingLibraryIsReportedOnceAndEveryWrapperAnswersNeutrally) {
  // A loader that returns no module is the case that fills in the failure text; a module that
  // refuses to start leaves it empty.
  SetTimerLibraryLoader([](const std::string&) { return nullptr; });
  std::string failure;
  EXPECT_FALSE(LoadTimerLibrary(nullptr, &failure));
  EXPECT_FALSE(IsTimerLibraryLoaded());
  EXPECT_EQ(failure,
            "Failed to load midi library (ra5Reved.dll). Playback and recording will not be "
            "possible.");
  EXPECT_EQ(Answers(), NeutralAnswers());
  CallTheVoidOnes();
  TmrSetOption(1, 3);
  TmrSetEchoTarget(0, 9);
}

TEST_F(TimerBindingTest, LibraryRefusingToStartIsDroppedSilently) {
  // Only the answer 1 counts as started. The values 2 and -1 are there because a plain test for
  // non-zero would accept them.
  for (int answer : {0, 2, -1}) {
    UseModule({}, answer);
    std::string failure;
    EXPECT_FALSE(LoadTimerLibrary(nullptr, &failure)) << answer;
    EXPECT_FALSE(IsTimerLibraryLoaded());
    EXPECT_TRUE(failure.empty());
    // Shows that the loader was asked for the library, so the failure came from the module's
    // answer and not from an earlier exit.
    EXPECT_EQ(loadedName, kTimerLibraryName);
    EXPECT_EQ(Answers(), NeutralAnswers()) << answer;
  }
}

TEST_F(TimerBindingTest, LibraryWithoutInitializeDllIsRefused) {
  // InitializeDll is the entry a load cannot do without; the next test leaves out five others and
  // still loads.
  UseModule({"InitializeDll"}, 1);
  EXPECT_FALSE(LoadTimerLibrary(nullptr));
  EXPECT_FALSE(IsTimerLibraryLoaded());
}

TEST_F(TimerBindingTest, MissingEntriesAnswerNeutrallyTheOthersWork) {
  UseModule({"IsBufFull", "GetEvent", "StartEcho", "MidiMessage", "PutEvent"}, 1);
  ASSERT_TRUE(LoadTimerLibrary(nullptr));
  const TTimerBuffer buffer = TmrAllocCircularBuffer(16);
  EXPECT_NE(buffer, 0u);
  // The buffer is real and empty, yet the wrapper says full, because the neutral answer stands in
  // for the absent entry.
  EXPECT_EQ(TmrIsBufFull(buffer), 1);
  TTimerEvent record;
  EXPECT_EQ(TmrGetEvent(buffer, record), 0);
  EXPECT_FALSE(TmrStartEcho(2, 1));
  EXPECT_TRUE(TmrStopEcho());
  EXPECT_EQ(TmrMidiMessage(0x00643C90, 0), 0);
  TmrPutEvent(buffer, TTimerEvent{5, 1, 0, 0, 0});
  // The record put above had time 5. A last put time of 0 shows that it never reached the buffer.
  EXPECT_EQ(TmrGetLastPutTime(buffer), 0);
  // The answer 1 means the direction was set and is not the direction itself, which is now -1.
  EXPECT_EQ(TmrCBufSetDir(buffer, -1), 1);
}

TEST_F(TimerBindingTest, FreeingTellsTheLibraryFirst) {
  UseModule({}, 1);
  ASSERT_TRUE(LoadTimerLibrary(nullptr));
  FreeTimerLibrary();
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(IsTimerLibraryLoaded());
  EXPECT_EQ(TmrAllocCircularBuffer(16), 0u);
  // Freeing twice must not call BeforeFreeDll again. The fixture's destructor relies on this too,
  // since it frees once more after every test.
  FreeTimerLibrary();
  EXPECT_EQ(freed, 1);
}

TEST_F(TimerBindingTest, EchoTargetWordNamesPortAndChannel) {
  ASSERT_TRUE(LoadTimerLibrary(nullptr));
  ASSERT_TRUE(TmrStartEcho(PortMaskBit(0), PortMaskBit(-1)));
  TmrSetEchoTarget(0, 9);
  // The target replaces the channel and keeps the rest: 0x93 is a note-on for channel 3 and leaves
  // as 0x99, channel 9, with the same key and velocity.
  ASSERT_TRUE(devices->Inject(0, {0x93, 60, 100}));
  ASSERT_EQ(devices->Captured(0).size(), 1u);
  EXPECT_EQ(devices->Captured(0)[0].bytes, (std::vector<uint8_t>{0x99, 60, 100}));
}

class OptionFlagsTest : public ScratchDirTest {
 protected:
  OptionFlagsTest() : ScratchDirTest("option_flags") { RegisterProgramOptions(owner); }
  // The owner is constructed on this store, so the store must be declared before it.
  nv::CProfileStore store{dir_ / "Notevander.conf"};
  IPropertiesOwner owner{store};
};

TEST_F(OptionFlagsTest, MetronomeSettingsGiveTheClickBits) {
  struct TCase {
    bool external, metronome, primary, secondary;
    // The external timer gives 1, the primary click 2 and the secondary click 4. The click bits
    // count only while the metronome is on, so the case with it off but both clicks chosen gives
    // 0, or 1 with the external timer. All four settings are written for each case, so nothing
    // carries over from the one before.
    uint32_t flags;
  } cases[] = {
      {false, true, true, true, 6}, {true, true, true, true, 7},   {false, false, true, true, 0},
      {true, false, true, true, 1}, {false, true, true, false, 2}, {false, true, false, true, 4},
  };
  for (const TCase& c : cases) {
    owner.SetSettingBool(nv::opt::kExternalTimer, c.external);
    owner.SetSettingBool(nv::opt::kMetronomeOn, c.metronome);
    owner.SetSettingBool(nv::opt::kMetronomePrimaryOn, c.primary);
    owner.SetSettingBool(nv::opt::kMetronomeSecondaryOn, c.secondary);
    EXPECT_EQ(GetTimerOptionFlags(owner), c.flags);
  }
}

}  // namespace
}  // namespace nv::test
