// The port manager: device tables and the stored choice, channel queries,
// registration, channel state, moves and the allocation strategies.
#include "midi/playback/midi_port_manager.h"

#include <gtest/gtest.h>

#include "midi/model/midi_hints.h"
#include "midi/model/midi_instrument.h"
#include "midi/playback/timer_binding.h"
#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/timer_clock.h"
#include "midi/viewmodels/midi_dialog_rules.h"
#include "midi/words/timer_words.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/test_document.h"
#include "support/test_support.h"
#include "support/timer_word_recorder.h"

namespace nv::test {
namespace {

// Refers to the recorder's shared list, so words pile up across steps and tests until somebody
// clears them. A test that checks positions in it must clear it just before the step it looks at.
std::vector<TSentWord>& g_sent = SentWords();

// Stands in for a document. It counts the update requests and lets a test set the score flag and
// staff numbers directly.
class CTestPortDocument : public IMidiPortDocument {
 public:
  CMidiInstrumentList* GetPortInstrumentList() override { return &list; }
  bool UpdateInstrumentList() override {
    ++updates;
    return true;
  }
  bool HasScore() const override { return hasScore; }
  // An instrument without an entry gets -1, so only tests that fill staffOf give their instruments
  // a staff.
  int GetNormalStaffIndex(const CMidiInstrument& instrument) const override {
    auto it = staffOf.find(&instrument);
    return it == staffOf.end() ? -1 : it->second;
  }

  // A melodic or drum instrument with its use counters.
  CMidiInstrument* Add(bool drum, int uses, int notes, int program = 0) {
    CMidiInstrument* instrument = list.CreateInstrument();
    instrument->SetDrum(drum);
    instrument->SetUseCount(uses);
    instrument->SetNoteCount(notes);
    instrument->SetProgram(static_cast<uint8_t>(program));
    return instrument;
  }

  // The list owns the instruments, and Add hands out plain pointers that stay usable only as long
  // as this document lives.
  CMidiInstrumentList list{nullptr};
  bool hasScore = false;
  int updates = 0;
  // Keyed by the instrument's address, so entries are made with the pointer that Add returned.
  std::map<const CMidiInstrument*, int> staffOf;
};

// Gives each test fake devices, a recording timer library and a scratch profile. The members are
// initialised before the constructor body runs, so devices already exists when it is installed
// there. Managers are made inside the tests, after any stored names, because a manager takes its
// tables and selection when it is built.
class PortManagerTest : public ScratchDirTest {
 protected:
  PortManagerTest() : ScratchDirTest("port_manager") {
    SetMidiDeviceSystem(devices);
    // The loader has to be in place before LoadTimerLibrary, otherwise the recorder would not be
    // the library that gets loaded.
    SetTimerLibraryLoader([](const std::string&) { return std::make_unique<CWordRecorder>(); });
    LoadTimerLibrary(nullptr);
    // Cleared last, so that neither an earlier test nor the loading leaves words in the list.
    g_sent.clear();
  }
  ~PortManagerTest() override {
    // Undoes the set-up while the members still exist. These hooks are global, and would otherwise
    // carry over into the next test.
    FreeTimerLibrary();
    SetTimerLibraryLoader({});
    SetMidiDeviceSystem(nullptr);
  }
  // Names are separated by line feeds. Call this before building the manager or calling a Load
  // function, which read the entry.
  void StoreNames(const char* entry, const std::string& names) {
    store.WriteProfileString("Midi Devs", entry, names);
  }
  // Gives (port index, channel) pairs in the order of the argument, not in the order of the
  // document's list.
  std::vector<std::pair<int, int>> Places(const std::vector<CMidiInstrument*>& instruments) {
    std::vector<std::pair<int, int>> places;
    for (const CMidiInstrument* i : instruments) places.push_back({i->GetPort(), i->GetChannel()});
    return places;
  }

  // Must stay above devices, which is constructed from it; members are initialised in the order of
  // declaration.
  CVirtualClock clock;
  // Two outputs share a name on purpose: a stored name alone cannot tell them apart, and the tests
  // pin down which one is taken.
  std::shared_ptr<CCaptureMidiDevices> devices = std::make_shared<CCaptureMidiDevices>(
      clock, std::vector<std::string>{"Port A", "Port B", "Port A"},
      std::vector<std::string>{"Keys", "Pads"});
  nv::CProfileStore store{dir_ / "Notevander.conf"};
  CTestPortDocument doc;
};

TEST_F(PortManagerTest, TablesListTheMapperFirstWithItsOwnRecord) {
  CMidiPortManager ports(&store);
  // Three output devices plus the mapper. A port index is therefore the device number plus one:
  // the mapper, number -1, has index 0.
  ASSERT_EQ(ports.GetOutPorts().size(), 4u);
  const TMidiOutPort& mapper = ports.GetOutPorts()[0];
  EXPECT_EQ(mapper.number, -1);
  EXPECT_EQ(mapper.GetPortIndex(), 0);
  EXPECT_EQ(mapper.caps.name, "MIDI Mapper");
  EXPECT_EQ(mapper.caps.wTechnology, 5);
  EXPECT_EQ(mapper.caps.wVoices, 16);
  EXPECT_EQ(mapper.caps.wNotes, 1);
  EXPECT_EQ(mapper.caps.wChannelMask, 0xFFFF);
  EXPECT_EQ(mapper.caps.dwSupport, 2u);
  EXPECT_EQ(ports.GetOutPorts()[2].caps.name, "Port B");
  // Index 2 is device 1, and its bit is 1 << 2 = 4. PortMaskBit takes the device number, so
  // PortMaskBit(1) is this same bit.
  EXPECT_EQ(ports.GetOutPorts()[2].GetMaskBit(), 4u);
  // Inputs have no mapper row, so here the table index equals the device number.
  ASSERT_EQ(ports.GetInPorts().size(), 2u);
  EXPECT_EQ(ports.GetInPorts()[1].caps.name, "Pads");
  // Nothing stored: the mapper and the first input device.
  EXPECT_EQ(ports.GetOutputMask(), 1u);
  // The mask for inputs is still built with PortMaskBit from the device number, not from the row
  // in the table.
  EXPECT_EQ(ports.GetInputMask(), PortMaskBit(0));
  EXPECT_EQ(ports.GetFirstOutputIndex(), 0);
  EXPECT_EQ(CMidiPortManager::GetInstance(), &ports);
}

TEST_F(PortManagerTest, GlobalInstanceEndsWithTheManager) {
  { CMidiPortManager ports(&store); }
  // The manager withdraws itself as the global instance when it is destroyed, and the free colour
  // function then answers 0 instead of reaching for it.
  EXPECT_EQ(CMidiPortManager::GetInstance(), nullptr);
  EXPECT_EQ(GetMidiChannelColor(3), 0u);
}

TEST_F(PortManagerTest, StoredNamesChooseDevices) {
  struct TCase {
    const char* stored;
    uint32_t outputs;
  } cases[] = {
      {"Port B\n", PortMaskBit(1)}, {"Port B\nMIDI Mapper\n", PortMaskBit(1) | PortMaskBit(-1)},
      {"Port A\n", PortMaskBit(0)},  // two devices of that name: the first
      {"Gone\n", PortMaskBit(-1)},   // nothing matches: the mapper
      {"", PortMaskBit(-1)},        {"\n\nPort B", PortMaskBit(1)},
  };
  // The cases show that several names add up, that empty lines are skipped and that the last name
  // needs no line feed. The selection never comes out empty for outputs, as the mapper steps in.
  for (const TCase& c : cases) {
    StoreNames("OutDevNames", c.stored);
    EXPECT_EQ(LoadMidiOutputDeviceSelection(store), c.outputs) << c.stored;
  }
  StoreNames("InpDevNames", "Pads\n");
  EXPECT_EQ(LoadMidiInputDeviceSelection(store), PortMaskBit(1));
  // With no devices the stored "Pads" matches nothing, and inputs have no mapper to fall back on,
  // so the mask is 0.
  SetMidiDeviceSystem(std::make_shared<CCaptureMidiDevices>(clock));
  EXPECT_EQ(LoadMidiInputDeviceSelection(store), 0u);
}

TEST_F(PortManagerTest, OnlyChannelNineIsADrumChannelAndItIsFoundOnce) {
  CMidiPortManager ports(&store);
  int port = -1, channel = -1;
  // Only a search: the channel is not taken until an instrument registers on it, which is why the
  // registration below still gets (0, 9).
  ASSERT_TRUE(ports.FindFreeChannel(true, port, channel));
  EXPECT_EQ(std::pair(port, channel), std::pair(0, 9));
  CMidiInstrument* drums = doc.Add(true, 1, 1);
  ports.RegisterInstrument(*drums);
  EXPECT_EQ(std::pair(drums->GetPort(), int{drums->GetChannel()}), std::pair(0, 9));
  // The mapper is the only selected port and its one drum channel is now taken. A failed search
  // also overwrites both results with 0, so callers must look at the return value.
  EXPECT_FALSE(ports.FindFreeChannel(true, port, channel));
  EXPECT_EQ(std::pair(port, channel), std::pair(0, 0));
  int melodic = 0, drum = 0;
  ports.CountChannels(melodic, drum);
  // Counts what the selected ports offer, not what is free: the registered drum instrument does
  // not lower the 1.
  EXPECT_EQ(std::pair(melodic, drum), std::pair(15, 1));
  // The search starts after the given channel, so from 8 it passes over drum channel 9 and lands
  // on 10.
  ASSERT_TRUE(ports.FindNextChannel(0, 8, false, port, channel));
  EXPECT_EQ(std::pair(port, channel), std::pair(0, 10));
  // Past channel 15 the search would go on to the next selected port, but only the mapper is
  // selected.
  EXPECT_FALSE(ports.FindNextChannel(0, 15, false, port, channel));
}

TEST_F(PortManagerTest, ChannelsOfTheNextSelectedPortFollow) {
  CMidiPortManager ports(&store);
  // Selects port indices 0 and 2, leaving a gap at index 1 that the search has to jump.
  ports.SetDeviceMasks(PortMaskBit(-1) | PortMaskBit(1), 0);
  int port = 0, channel = 0;
  ASSERT_TRUE(ports.FindNextChannel(0, 15, false, port, channel));
  EXPECT_EQ(std::pair(port, channel), std::pair(2, 0));  // device 0 is not selected
  int melodic = 0, drum = 0;
  ports.CountChannels(melodic, drum);
  // Two ports with 15 melodic channels and one drum channel each.
  EXPECT_EQ(std::pair(melodic, drum), std::pair(30, 2));
  // An empty output mask is not accepted as such: the mapper's bit is put in.
  ports.SetDeviceMasks(0, 0);
  EXPECT_EQ(ports.GetOutputMask(), 1u);
}

TEST_F(PortManagerTest, ReleasingTheLastInstrumentOfAChannelFreesIt) {
  CMidiPortManager ports(&store);
  CMidiInstrument* first = doc.Add(false, 1, 1, 40);
  CMidiInstrument* second = doc.Add(false, 1, 1, 40);
  ports.RegisterInstrument(*first);
  // Locking keeps the second instrument on the first one's channel; an unlocked one would be given
  // a free channel at registration.
  second->SetLocked(true);
  second->SetPort(first->GetPort());
  second->SetChannel(first->GetChannel());
  ports.RegisterInstrument(*second);
  ports.RegisterInstrument(*first);  // a second use
  // Reads the slot afresh at each call. A program of 255 marks a channel nobody holds.
  const auto program = [&] { return ports.GetOutPorts()[0].channels[0].program; };
  EXPECT_EQ(program(), 40);
  // Registrations are counted per instrument. The first one was registered twice, so one release
  // leaves it registered and only the second lets it go.
  ports.UnregisterInstrument(*first);
  EXPECT_TRUE(ports.IsRegistered(*first));
  ports.UnregisterInstrument(*first);
  EXPECT_FALSE(ports.IsRegistered(*first));
  // The slot keeps its program because the second instrument still holds the channel.
  EXPECT_EQ(program(), 40);
  ports.UnregisterInstrument(*second);
  EXPECT_EQ(program(), 255);
  ports.UnregisterInstrument(*second);  // not registered: nothing
  EXPECT_EQ(program(), 255);
}

TEST_F(PortManagerTest, RegisteringADocumentTakesItsUsedInstrumentsWhereTheyAre) {
  CMidiPortManager ports(&store);
  CMidiInstrument* used = doc.Add(false, 3, 1, 5);
  // Channel 4 although 0 is free: registering a whole document must keep the places instruments
  // already have, unlike registering a single unlocked one.
  used->SetChannel(4);
  CMidiInstrument* unused = doc.Add(false, 0, 0);
  EXPECT_TRUE(ports.RegisterMidi(doc));
  EXPECT_EQ(doc.updates, 1);
  EXPECT_TRUE(ports.IsRegistered(*used));
  EXPECT_FALSE(ports.IsRegistered(*unused));
  EXPECT_TRUE(ports.HoldsAnyOf(doc.list));
  EXPECT_EQ(ports.GetOutPorts()[0].channels[4].program, 5);
  // The set-up words went out: reset controllers first, mute state last.
  ASSERT_GE(g_sent.size(), 6u);
  // The low byte is the MIDI status: B4 is a control change on channel 4, and 79 hex is controller
  // 121, reset all controllers.
  EXPECT_EQ(g_sent.front().word, 0x000079B4u);
  EXPECT_EQ(g_sent.back().word, PackPortChannelValue(129, 0, 4, 0));
  ports.UnregisterMidi(doc);
  EXPECT_FALSE(ports.HoldsAnyOf(doc.list));
  EXPECT_EQ(ports.GetOutPorts()[0].channels[4].program, 255);
}

TEST_F(PortManagerTest, PortLevelWordCarriesPercent) {
  CMidiPortManager ports(&store);
  // A copy, so the levels set here do not reach the manager's own table and the second half of the
  // test sees the mapper's original ones.
  TMidiOutPort port = ports.GetOutPorts()[2];
  port.volumeLeft = 0xCCCC;
  port.volumeRight = 0x6666;
  SendPortVolume(port);
  // One word per side with the raw level, then one with a percentage. 0xCCCC of 0xFFFF is 80
  // percent and 0x6666 is 40; the word carries 80, not the average of 60.
  EXPECT_EQ(g_sent, (std::vector<TSentWord>{{PackEventWord(131, 2, 0xCCCC), 0},
                                            {PackEventWord(132, 2, 0x6666), 0},
                                            {PackEventWord(133, 2, 80), 0}}));
  g_sent.clear();
  ports.SendPortVolumes();  // only the selected mapper
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(g_sent[2].word, PackEventWord(133, 0, 80));
}

TEST_F(PortManagerTest, ChannelStateReachesTheChannelsInstrumentsAndTheConsole) {
  CMidiPortManager ports(&store);
  std::vector<int> codes;
  ports.SetConsoleNotifier([&](int code, CMidiInstrument*) { codes.push_back(code); });
  CMidiInstrument* a = doc.Add(false, 1, 1, 10);
  CMidiInstrument* b = doc.Add(false, 1, 1, 10);
  CMidiInstrument* stranger = doc.Add(false, 1, 1, 10);
  ports.RegisterInstrument(*a);
  // Locked, so that it stays on channel 0 next to a instead of moving to a free one.
  b->SetLocked(true);
  ports.RegisterInstrument(*b);  // the same channel as a
  ports.SetChannelVolume(90, *a);
  ports.SetChannelPan(20, *a);
  ports.SetChannelTransposition(-2, *a);
  ports.ApplyProgramChange(33, *a);
  // Without a registration there is no channel to change, so no code is added and the stranger's
  // volume stays at 100.
  ports.SetChannelVolume(10, *stranger);  // not registered: nothing
  // The console and the views read the codes by their shared names.
  namespace up = nv::midi_update;
  // Checked as bare numbers and again by name, so renumbering a constant fails here even if the
  // manager follows it.
  EXPECT_EQ(codes, (std::vector<int>{15, 16, 17, 18}));
  EXPECT_EQ(codes, (std::vector<int>{up::kChannelVolume, up::kChannelPan, up::kChannelFlag,
                                     up::kInstrumentSettings}));
  const TMidiChannelSlot& slot = ports.GetOutPorts()[0].channels[0];
  EXPECT_EQ(std::tuple(slot.volume, slot.pan, int{slot.transposition}, int{slot.program}),
            std::tuple(90, 20, -2, 33));
  // All changes were made through a; b gets them because it is registered on the same channel.
  EXPECT_EQ(b->GetVolume(), 90);
  EXPECT_EQ(b->GetPan(), 20);
  EXPECT_EQ(b->GetTransposition(), -2);
  EXPECT_EQ(b->GetCurrentProgram(), 33);
  EXPECT_EQ(stranger->GetVolume(), 100);
}

TEST_F(PortManagerTest, MovingAnInstrumentTellsTheLibraryAndSilencesTheOldChannel) {
  CMidiPortManager ports(&store);
  ports.SetDeviceMasks(PortMaskBit(-1) | PortMaskBit(0), 0);
  CMidiInstrument* piano = doc.Add(false, 1, 1);
  EXPECT_FALSE(ports.MoveInstrument(nullptr, 0, 0));
  // The table has four ports, indices 0 to 3, and channels run from 0 to 15, so 4 and 16 are the
  // first values refused.
  EXPECT_FALSE(ports.MoveInstrument(piano, 4, 0));
  EXPECT_FALSE(ports.MoveInstrument(piano, 0, 16));
  ports.RegisterInstrument(*piano);
  // Drops the set-up words of the registration, so that the first two entries below belong to the
  // move.
  g_sent.clear();
  ASSERT_TRUE(ports.MoveInstrument(piano, 1, 9));
  ASSERT_GE(g_sent.size(), 2u);
  // One word holds both places, the old one first, each packed into 12 bits.
  EXPECT_EQ(g_sent[0].word, PackCode12x2(156, PackPortChannel(0, 0), PackPortChannel(1, 9)));
  EXPECT_EQ(g_sent[1].word, 0x00007BB0u);  // all notes off on the old channel
  // The move sets the drum flag from the target channel: the piano was melodic before.
  EXPECT_TRUE(piano->IsDrum()) << "channel 9 plays drums";
  EXPECT_EQ(std::pair(piano->GetPort(), int{piano->GetChannel()}), std::pair(1, 9));
  // Its release frees the new channel, not the old one.
  ports.UnregisterInstrument(*piano);
  EXPECT_EQ(ports.GetOutPorts()[1].channels[9].program, 255);
  // An unregistered instrument just takes the place.
  g_sent.clear();
  // With no registration there is nothing sounding to silence, so no words go out. Leaving channel
  // 9 also clears the drum flag again.
  ASSERT_TRUE(ports.MoveInstrument(piano, 0, 3));
  EXPECT_TRUE(g_sent.empty());
  EXPECT_FALSE(piano->IsDrum());
}

// ------------------------------------------------------------ allocation

TEST_F(PortManagerTest, EnoughChannelsGiveEachInstrumentItsOwn) {
  CMidiPortManager ports(&store);
  std::vector<CMidiInstrument*> melodic;
  // Ten melodic instruments fit the 15 melodic channels, so no sharing is needed. The tenth gets
  // channel 10, since 9 is kept for drums.
  for (int i = 0; i < 10; ++i) melodic.push_back(doc.Add(false, 1, 1));
  CMidiInstrument* drums = doc.Add(true, 1, 1);
  CMidiInstrument* silent = doc.Add(false, 0, 0);
  silent->SetChannel(12);
  EXPECT_TRUE(ports.AllocateChannels(doc));
  EXPECT_EQ(Places(melodic),
            (std::vector<std::pair<int, int>>{
                {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 10}}));
  EXPECT_EQ(std::pair(drums->GetPort(), int{drums->GetChannel()}), std::pair(0, 9));
  EXPECT_EQ(silent->GetChannel(), 12) << "unused instruments keep their place";
}

TEST_F(PortManagerTest, LockedInstrumentsKeepTheirChannelAndOthersGoAround) {
  CMidiPortManager ports(&store);
  CMidiInstrument* a = doc.Add(false, 1, 1);
  CMidiInstrument* locked = doc.Add(false, 1, 1);
  locked->SetLocked(true);
  locked->SetChannel(1);
  CMidiInstrument* b = doc.Add(false, 1, 1);
  CMidiInstrument* lockedElsewhere = doc.Add(false, 1, 1);
  // Locked ones are placed before the rest, whatever the order of creation. This one is corrected
  // to (0, 0) and the other lock holds channel 1, so a and b start at channel 2.
  lockedElsewhere->SetLocked(true);
  lockedElsewhere->SetPort(3);      // not selected: the first selected port
  lockedElsewhere->SetChannel(20);  // out of range: first melodic channel
  EXPECT_TRUE(ports.AllocateChannels(doc));
  EXPECT_EQ(Places({a, locked, b, lockedElsewhere}),
            (std::vector<std::pair<int, int>>{{0, 2}, {0, 1}, {0, 3}, {0, 0}}));
}

TEST_F(PortManagerTest, PriorityInstrumentsFirstThenTheRestShareOne) {
  CMidiPortManager ports(&store);
  std::vector<CMidiInstrument*> notes;
  std::vector<CMidiInstrument*> others;
  for (int i = 0; i < 17; ++i) {
    // True for i = 0, 4, 8, 12 and 16. The other 12 instruments are used but have no notes, so
    // they give way.
    const bool withNotes = i % 4 == 0;  // 5 with notes
    (withNotes ? notes : others).push_back(doc.Add(false, 1, withNotes ? 1 : 0));
  }
  EXPECT_TRUE(ports.AllocateChannels(doc));  // 15 channels for 17, 5 with notes
  EXPECT_EQ(Places(notes),
            (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}));
  // The rest share the next channel, 5, even though further melodic channels are still free.
  for (const CMidiInstrument* other : others)
    EXPECT_EQ(std::pair(other->GetPort(), int{other->GetChannel()}), std::pair(0, 5));
}

TEST_F(PortManagerTest, TooFewChannelsGroupInstrumentsByProgram) {
  CMidiPortManager ports(&store);
  std::vector<CMidiInstrument*> all;
  // 18 voices with notes over 6 programs and 3 transpositions each.
  for (int i = 0; i < 18; ++i) {
    // Here the instruments with notes alone exceed the 15 channels, so those with equal keys must
    // share. Numbers 4, 10 and 16, for example, all have program 4 and the same transposition, and
    // end up on channel 4.
    CMidiInstrument* instrument = doc.Add(false, 1, 1, i % 6);
    instrument->SetOwnTransposition(i % 3 == 0 ? 100 : i % 3);
    all.push_back(instrument);
  }
  CMidiInstrument* rest = doc.Add(false, 1, 0, 99);
  EXPECT_TRUE(ports.AllocateChannels(doc));
  // (program, transposition) gives 6 keys (i % 6 fixes i % 3), within 15.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(all[i]->GetChannel(), i % 6) << i;
  // The instrument without notes stays out of the grouping and gets the channel after the six
  // groups.
  EXPECT_EQ(rest->GetChannel(), 6);
}

TEST_F(PortManagerTest, GroupingOfAScoreUsesStavesAndFailsWhenStillTooMany) {
  CMidiPortManager ports(&store);
  doc.hasScore = true;
  std::vector<CMidiInstrument*> all;
  for (int i = 0; i < 20; ++i) {
    CMidiInstrument* instrument = doc.Add(false, 1, 1, i);  // 20 programs
    // Two instruments per staff: 20 pairs of staff and program are too many for 15 channels, so
    // grouping falls back to the staff alone. Staff 9 gets channel 10 because 9 is for drums.
    doc.staffOf[instrument] = i / 2;                        // on 10 staves
    all.push_back(instrument);
  }
  EXPECT_TRUE(ports.AllocateChannels(doc));
  // (staff, program) is 20 keys; the staff alone 10 (channel 9 is for drums).
  for (int i = 0; i < 20; ++i) EXPECT_EQ(all[i]->GetChannel(), i / 2 < 9 ? i / 2 : 10) << i;

  CTestPortDocument crowded;
  crowded.hasScore = true;
  // One staff for each instrument leaves 20 groups even by staff, and with no coarser grouping
  // left the allocation reports failure.
  for (int i = 0; i < 20; ++i) crowded.staffOf[crowded.Add(false, 1, 1, i)] = i;
  EXPECT_FALSE(ports.AllocateChannels(crowded));
}

TEST_F(PortManagerTest, DrumsShareTheDrumChannelWhenShort) {
  CMidiPortManager ports(&store);
  CMidiInstrument* kit = doc.Add(true, 1, 1);
  CMidiInstrument* toms = doc.Add(true, 1, 1);
  // One port offers one drum channel for two drum instruments. Sharing it still counts as success.
  EXPECT_TRUE(ports.AllocateChannels(doc));
  EXPECT_EQ(Places({kit, toms}), (std::vector<std::pair<int, int>>{{0, 9}, {0, 9}}));
}

TEST_F(PortManagerTest, DrumsWithPriorityFirstOverTwoPorts) {
  CMidiPortManager ports(&store);
  ports.SetDeviceMasks(PortMaskBit(-1) | PortMaskBit(0), 0);
  // Created before the kit but without notes, so it must not get the first drum channel.
  CMidiInstrument* fills = doc.Add(true, 1, 0);
  CMidiInstrument* kit = doc.Add(true, 1, 1);
  CMidiInstrument* claps = doc.Add(true, 1, 0);
  // The kit takes (0, 9) for itself; fills and claps share what remains, (1, 9).
  EXPECT_TRUE(ports.AllocateChannels(doc));  // 2 drum channels, 3 drums, 1 with notes
  EXPECT_EQ(Places({kit, fills, claps}),
            (std::vector<std::pair<int, int>>{{0, 9}, {1, 9}, {1, 9}}));
}

TEST_F(PortManagerTest, ChannelColoursComeFromThePreferences) {
  IPropertiesOwner options(store);
  // The tree must be defined before the colours are asked for, since they are read from these
  // options.
  DefineProgramPreferencesTree(options);
  CMidiPortManager ports(&store, &options);
  // The free function goes through the global instance, so it is called while this is the only
  // manager.
  EXPECT_EQ(GetMidiChannelColor(1), RGB(255, 0, 0));
  EXPECT_EQ(ports.GetMidiChannelColor(18), RGB(0, 255, 0));  // channel mod 16
  // A manager built without options has no colours to read and answers 0.
  CMidiPortManager bare(&store);
  EXPECT_EQ(bare.GetMidiChannelColor(1), 0u);
}

// The list of a document asks the port manager for channels when an
// instrument came into or fell out of use, but not while playback holds any
// of its instruments.
TEST_F(PortManagerTest, TheInstrumentListResyncsOnlyWhenNothingPlays) {
  CMidiPortManager ports(&store);
  CTestDocument score;
  // Tied to a document, unlike the list in CTestPortDocument. Resync takes no manager and so
  // relies on the one alive above.
  CMidiInstrumentList list(&score);
  CMidiInstrument* late = list.CreateInstrument();
  late->SetChannel(7);
  late->SetPort(1);
  late->SetLocked(true);
  // Created second but with the lower port, so that the sorting done by Resync shows up as a swap
  // in the list.
  CMidiInstrument* early = list.CreateInstrument();
  early->SetChannel(2);
  // Coming into use marks the instrument as changed, which is what gives Resync something to do.
  early->AddUse(true);
  ASSERT_TRUE(early->IsChanged());

  // Registering any one instrument of the list is enough to block the whole Resync, including for
  // early, which is not registered.
  ports.RegisterInstrument(*late);
  EXPECT_FALSE(list.Resync());
  EXPECT_TRUE(early->IsChanged()) << "nothing changes while playing";
  EXPECT_EQ(list.GetInstruments().front().get(), late);

  ports.UnregisterInstrument(*late);
  EXPECT_TRUE(list.Resync());
  EXPECT_FALSE(early->IsChanged());
  // Sorted by port and channel, and the used one got the first channel.
  EXPECT_EQ(list.GetInstruments().front().get(), early);
  EXPECT_EQ(std::pair(early->GetPort(), early->GetChannel()), std::pair(0, 0));
}

// The device dialog stores the names of the chosen devices; the next start
// chooses them again by those names.
TEST_F(PortManagerTest, StoredBackNamesChooseTheSameDevicesAgain) {
  const std::vector<TMidiOutPort> outputs = EnumerateMidiOutPorts();
  const std::vector<TMidiInPort> inputs = EnumerateMidiInPorts();
  // Index 2 is "Port B" and index 1 the first "Port A". The text keeps the order given, while the
  // mask read back has no order.
  StoreMidiDeviceNames(store, MidiDeviceNamesText({inputs[1].caps.name}),
                       MidiDeviceNamesText({outputs[2].caps.name, outputs[1].caps.name}));
  EXPECT_EQ(store.GetProfileString("Midi Devs", "OutDevNames", ""), "Port B\nPort A\n");
  CMidiPortManager ports(&store);
  EXPECT_EQ(ports.GetOutputMask(), PortMaskBit(1) | PortMaskBit(0));
  EXPECT_EQ(ports.GetInputMask(), PortMaskBit(1));
  // Empty lists overwrite the stored names, so the old choice is gone and the mapper is selected
  // again.
  StoreMidiDeviceNames(store, MidiDeviceNamesText({}), MidiDeviceNamesText({}));
  EXPECT_EQ(LoadMidiOutputDeviceSelection(store), PortMaskBit(-1));
}

TEST(MidiDeviceChoice, TheMapperExcludesEveryOtherOutput) {
  const struct {
    std::vector<int> selected, kept;
  } cases[] = {
      {{}, {0}}, {{0}, {0}}, {{0, 2}, {0}}, {{1, 0, 3}, {0}}, {{1, 2}, {1, 2}}, {{3}, {3}},
  };
  // The numbers are rows, with 0 for the mapper. If 0 is anywhere in the selection, only it stays,
  // as {1, 0, 3} shows; an empty selection also becomes {0}, and others pass unchanged.
  for (const auto& c : cases) EXPECT_EQ(ApplyMidiMapperExclusion(c.selected), c.kept);
}

// The settings dialog sees the ports in use; after OK only the bank lists
// come back: the channels are the port manager's own.
TEST_F(PortManagerTest, InstrumentSettingsBringBackOnlyTheBankLists) {
  CMidiPortManager ports(&store);
  ports.SetDeviceMasks(PortMaskBit(-1) | PortMaskBit(1), 0);
  EXPECT_FALSE(ports.EditInstrumentSettings()) << "no dialog installed";
  bool ok = false;
  std::vector<int32_t> listed;
  // The dialog is static and this one captures locals by reference, so the previous one is kept
  // and put back before the test ends.
  const auto previous = CMidiPortManager::SetSettingsDialog(
      [&](std::vector<TMidiOutPort>& copy, const std::vector<int32_t>& inUse) {
        listed = inUse;
        // The dialog works on a copy of the ports. It makes room for three entries but fills only
        // the last, leaving a gap for the manager to complete.
        copy[2].configs.resize(3);
        copy[2].configs[2] = {4, 11, 0x8001};
        // A change outside the bank lists, made to prove that it is thrown away even after OK.
        copy[0].channels[3].program = 77;
        return ok;
      });
  const auto before = ports.GetOutPorts()[2].configs.size();
  EXPECT_FALSE(ports.EditInstrumentSettings());
  EXPECT_EQ(ports.GetOutPorts()[2].configs.size(), before) << "cancelled";
  // Captured by reference, so the same dialog now answers OK.
  ok = true;
  EXPECT_TRUE(ports.EditInstrumentSettings());
  // These are port indices, not device numbers: the mapper and device 1.
  EXPECT_EQ(listed, (std::vector<int32_t>{0, 2}));
  ASSERT_EQ(ports.GetOutPorts()[2].configs.size(), 3u);
  EXPECT_EQ(ports.GetOutPorts()[2].configs[2].valueB, 11u);
  // 0x200 is bit 9, the drum channel.
  EXPECT_EQ(ports.GetOutPorts()[2].configs[1].drumMask, 0x200)
      << "a gap filled with the standard entry";
  EXPECT_EQ(ports.GetOutPorts()[0].channels[3].program, 255);
  CMidiPortManager::SetSettingsDialog(previous);
}

}  // namespace
}  // namespace nv::test
