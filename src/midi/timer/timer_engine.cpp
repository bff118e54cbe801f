#include "midi/timer/timer_engine.h"

#include <algorithm>

#include "midi/timer/timer_clock.h"
#include "midi/words/midi_channels.h"

namespace {

using Kind = CTimerCircularBuffer::Kind;

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kKeyPressure = 0xA0;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kControllerVolume = 7;
constexpr uint8_t kControllerPan = 10;
constexpr uint8_t kMidiClock = 0xF8;
constexpr uint8_t kActiveSensing = 0xFE;
constexpr uint32_t kMuted = 0x80;
constexpr uint32_t kPanByUser = 4;
constexpr uint32_t kVolumeByUser = 2;
constexpr int kPortCount = 32;
constexpr int kNoEchoPort = 0x7F;  // a 7-bit port field holding "none"

uint32_t PortBit(int port) {
  return port >= 0 && port < kPortCount ? 1u << port : 0;
}

// Length of a short message by its status byte; 0 for what a word can't carry.
size_t MessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xF0) return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
  switch (status) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFF: return 1;
    default: return 0;
  }
}

int SignExtend12(uint32_t value) {
  value &= 0xFFF;
  return value & 0x800 ? static_cast<int>(value) - 0x1000 : static_cast<int>(value);
}

int64_t FloorMod(int64_t a, int64_t b) {
  return ((a % b) + b) % b;
}

bool ExternalClock(uint32_t flags) {
  return (flags & kTimerOptionExternalClock) != 0;
}

uint32_t SoundingKey(int port, uint8_t channel, uint8_t key) {
  return static_cast<uint32_t>(port) << 16 | static_cast<uint32_t>(channel) << 8 | key;
}

}  // namespace

CTimerEngine::CTimerEngine(ITimerClock& clock, std::shared_ptr<IMidiDeviceSystem> devices)
    : m_clock(clock), m_devices(std::move(devices)) {
  m_clock.Attach(this);
}

CTimerEngine::~CTimerEngine() {
  m_clock.Attach(nullptr);
  std::map<int, std::unique_ptr<IMidiInputPort>> inputs;
  {
    std::lock_guard lock(m_mutex);
    SilenceAll();
    inputs.swap(m_inputs);
  }
  inputs.clear();  // closing may wait for a device thread that wants the lock
  Flush();
}

void CTimerEngine::SetSink(ITimerMessageSink* sink) {
  std::lock_guard lock(m_mutex);
  m_pSink = sink;
}

// ---------------------------------------------------------------- buffers

CTimerCircularBuffer* CTimerEngine::Find(TTimerBuffer buffer) const {
  auto it = m_buffers.find(buffer);
  return it == m_buffers.end() ? nullptr : it->second.get();
}

TTimerBuffer CTimerEngine::AllocBuffer(int32_t capacity) {
  if (capacity <= 0 || capacity > kMaxBufferRecords) return 0;
  std::lock_guard lock(m_mutex);
  const TTimerBuffer handle = m_nextHandle++;
  m_buffers[handle] = std::make_unique<CTimerCircularBuffer>(static_cast<size_t>(capacity));
  return handle;
}

void CTimerEngine::ClearBuffer(TTimerBuffer buffer) {
  std::lock_guard lock(m_mutex);
  if (auto* b = Find(buffer)) b->Clear();
  m_clock.Wake();
}

void CTimerEngine::FreeBuffer(TTimerBuffer buffer) {
  std::lock_guard lock(m_mutex);
  m_buffers.erase(buffer);
  for (auto it = m_deferred.begin(); it != m_deferred.end();)
    it = it->first.first == buffer ? m_deferred.erase(it) : std::next(it);
  if (m_output == buffer) m_output = 0;
  if (m_input == buffer) m_input = 0;
}

int CTimerEngine::IsBufFull(TTimerBuffer buffer) {
  std::lock_guard lock(m_mutex);
  auto* b = Find(buffer);
  return !b || b->IsFull() ? 1 : 0;
}

int CTimerEngine::IsBufEmpty(TTimerBuffer buffer) {
  std::lock_guard lock(m_mutex);
  auto* b = Find(buffer);
  return !b || b->IsEmpty() ? 1 : 0;
}

void CTimerEngine::PutEvent(TTimerBuffer buffer, const TTimerEvent& record) {
  std::lock_guard lock(m_mutex);
  auto* b = Find(buffer);
  if (!b || !b->Put(record)) return;
  if (buffer == m_output) {
    m_emptyPosted = false;
    if (b->Count() > b->Capacity() / 2) m_lowPosted = false;
  }
  m_clock.Wake();
}

int CTimerEngine::GetEvent(TTimerBuffer buffer, TTimerEvent& record) {
  std::lock_guard lock(m_mutex);
  auto* b = Find(buffer);
  return b && b->Get(record) ? 1 : 0;
}

int32_t CTimerEngine::GetNextTime(TTimerBuffer buffer) {
  std::lock_guard lock(m_mutex);
  auto* b = Find(buffer);
  const TTimerEvent* front = b ? b->Peek() : nullptr;
  return front ? front->time : -1;
}

int32_t CTimerEngine::GetLastPutTime(TTimerBuffer buffer) {
  std::lock_guard lock(m_mutex);
  auto* b = Find(buffer);
  const TTimerEvent* last = b ? b->LastPut() : nullptr;
  return last ? last->time : 0;
}

int CTimerEngine::GetLastPutEvent(TTimerBuffer buffer, TTimerEvent& record) {
  std::lock_guard lock(m_mutex);
  auto* b = Find(buffer);
  const TTimerEvent* last = b ? b->LastPut() : nullptr;
  if (!last) return 0;
  record = *last;
  return 1;
}

int CTimerEngine::ChangeDir(TTimerBuffer buffer) {
  int direction;
  {
    std::lock_guard lock(m_mutex);
    auto* b = Find(buffer);
    if (!b) return 0;
    direction = -b->Direction();
  }
  SetDir(buffer, direction);
  return direction;
}

int CTimerEngine::GetDir(TTimerBuffer buffer) {
  std::lock_guard lock(m_mutex);
  auto* b = Find(buffer);
  return b ? b->Direction() : 0;
}

int CTimerEngine::SetDir(TTimerBuffer buffer, int direction) {
  std::lock_guard lock(m_mutex);
  auto* b = Find(buffer);
  if (!b) return 0;
  b->SetDirection(direction);
  // A running play turns round with its buffer; a shuttle follows its target.
  if (buffer == m_output && m_running && m_motion == Motion::kFree &&
      b->Direction() != m_direction) {
    const int64_t now = m_clock.NowUs();
    Reanchor(now, PositionAt(now));
    m_direction = b->Direction();
  }
  m_clock.Wake();
  return 1;
}

int CTimerEngine::IsPending(TTimerBuffer buffer, Kind kind) {
  std::lock_guard lock(m_mutex);
  auto* b = Find(buffer);
  return b && b->IsPending(kind) ? 1 : 0;
}

int CTimerEngine::SetPending(TTimerBuffer buffer, Kind kind, int pending) {
  {
    std::lock_guard lock(m_mutex);
    auto* b = Find(buffer);
    if (!b) return 0;
    b->SetPending(kind, pending != 0);
    auto it = m_deferred.find({buffer, kind});
    if (!pending && it != m_deferred.end()) {
      // What came while the kind was pending goes out now.
      const TPost post = it->second;
      m_deferred.erase(it);
      b->SetPending(kind, true);
      m_outbox.push_back(post);
      // The records it reports may be the last ones: the program must hear
      // again that the buffer ran out, after it has taken them.
      if (kind == Kind::kTaken && m_running && buffer == m_output && b->IsEmpty())
        Post(m_pSink, WM_PLAYEND, 0, 0);
    }
  }
  Flush();
  return 1;
}

// ---------------------------------------------------------------- clock

bool CTimerEngine::IsMoving() const {
  return m_running && m_motion != Motion::kHold && !m_waitingForSynchro;
}

int64_t CTimerEngine::PositionAt(int64_t now) const {
  if (!IsMoving() || ExternalClock(m_optionFlags) || now <= m_anchorUs) return m_anchorTick;
  const int64_t moved = (now - m_anchorUs) * m_rateTicks / m_rateUs;
  int64_t position = m_anchorTick + m_direction * moved;
  if (m_motion == Motion::kToTarget &&
      (m_direction > 0 ? position > m_target : position < m_target))
    position = m_target;
  return position;
}

int64_t CTimerEngine::WallOf(int64_t tick) const {
  const int64_t distance = (tick - m_anchorTick) * m_direction;
  if (distance <= 0) return m_anchorUs;
  if (!IsMoving() || ExternalClock(m_optionFlags)) return kTimerNever;
  if (m_motion == Motion::kToTarget && (tick - m_target) * m_direction > 0) return kTimerNever;
  return m_anchorUs + (distance * m_rateUs + m_rateTicks - 1) / m_rateTicks;
}

void CTimerEngine::Reanchor(int64_t wallUs, int64_t tick) {
  m_anchorUs = wallUs;
  m_anchorTick = tick;
}

void CTimerEngine::UpdateRate() {
  m_rateTicks = m_division;
  m_rateUs = m_tempo;
  if (m_motion != Motion::kToTarget) return;
  // A shuttle catches up with a far target within the glide time.
  const int64_t distance = std::abs(m_target - m_anchorTick);
  if (distance * m_rateUs > m_rateTicks * kShuttleGlideUs) {
    m_rateTicks = distance;
    m_rateUs = kShuttleGlideUs;
  }
}

bool CTimerEngine::RecordDue(const TTimerEvent& record, int64_t position) const {
  const CTimerCircularBuffer* b = Find(m_output);
  const int direction = b ? b->Direction() : 1;
  return direction > 0 ? record.time <= position : record.time >= position;
}

int64_t CTimerEngine::NextBeatTick(int64_t position) const {
  const int64_t rest = FloorMod(position - m_beatOrigin, m_beatTicks);
  return rest == 0 ? position : position + (m_beatTicks - rest);
}

void CTimerEngine::RestartBeats() {
  m_nextBeat = NextBeatTick(m_anchorTick);
}

int64_t CTimerEngine::NextItemWall(int64_t* tick) const {
  int64_t bestWall = kTimerNever;
  const auto consider = [&](int64_t candidate) {
    const int64_t wall = WallOf(candidate);
    if (wall < bestWall) {
      bestWall = wall;
      *tick = wall == m_anchorUs ? m_anchorTick : candidate;
    }
  };
  if (!m_running || m_waitingForSynchro) return kTimerNever;
  for (const TNoteOff& off : m_clickOffs) consider(std::max(off.tick, m_anchorTick));
  if (!m_tempoChanges.empty()) {
    const int64_t at = m_tempoChanges.front().tick;
    consider(at <= m_anchorTick ? m_anchorTick : at);
  }
  const CTimerCircularBuffer* b = Find(m_output);
  if (const TTimerEvent* front = b ? b->Peek() : nullptr) {
    if (RecordDue(*front, m_anchorTick))
      consider(m_anchorTick);
    else if (b->Direction() == m_direction)
      consider(front->time);
  }
  if (m_motion == Motion::kFree && m_direction > 0 && m_beatTicks > 0)
    consider(std::max(m_nextBeat, m_anchorTick));
  if (m_motion == Motion::kToTarget) consider(m_target);
  return bestWall;
}

int64_t CTimerEngine::NextWakeUs() {
  std::lock_guard lock(m_mutex);
  int64_t tick = 0;
  int64_t next = NextItemWall(&tick);
  if (IsMoving()) next = std::min(next, m_nextPeriodUs);
  return next;
}

void CTimerEngine::ProcessDue() {
  {
    std::lock_guard lock(m_mutex);
    ProcessDueLocked(m_clock.NowUs());
  }
  Flush();
}

void CTimerEngine::ProcessDueLocked(int64_t now) {
  if (!m_running) return;
  // Each round handles what is due at one tick: a record, a tempo change, a
  // beat, a click's end or the arrival at a target. A round that finds
  // nothing to do ends the loop, so it can never spin.
  for (int round = 0; round < 1'000'000; ++round) {
    int64_t tick = 0;
    const int64_t wall = NextItemWall(&tick);
    if (wall > now) break;
    Reanchor(std::max(wall, m_anchorUs), tick);
    if (!HandleDueAtAnchor() || !m_running) break;
  }
  if (IsMoving() && now >= m_nextPeriodUs) {
    PostCoalesced(m_output, Kind::kPeriod, 0, static_cast<intptr_t>(PositionAt(now)));
    m_nextPeriodUs = now + kPeriodUs;
  }
  CheckOutputLevel();
}

bool CTimerEngine::HandleDueAtAnchor() {
  const int64_t at = m_anchorTick;
  bool handled = false;
  // Clicks that have sounded long enough.
  for (auto it = m_clickOffs.begin(); it != m_clickOffs.end();) {
    if (it->tick <= at || m_direction < 0) {
      SendNote(it->port, static_cast<uint8_t>(kNoteOff | it->channel), it->key, 0);
      it = m_clickOffs.erase(it);
      handled = true;
    } else {
      ++it;
    }
  }
  // Tempo changes that apply from here.
  while (!m_tempoChanges.empty() && m_tempoChanges.front().tick <= at) {
    SetTempoNow(m_tempoChanges.front().tempo);
    m_tempoChanges.erase(m_tempoChanges.begin());
    handled = true;
  }
  // Records whose time has come; a loop record moves the clock and ends the
  // round, so that what follows is timed from the new place.
  auto* b = Find(m_output);
  bool reportedAny = false;
  TTimerEvent played;
  TTimerEvent reported;
  while (b && b->Peek() && RecordDue(*b->Peek(), m_anchorTick)) {
    b->Get(played);
    handled = true;
    const int64_t before = m_anchorTick;
    PlayRecord(played);
    if (played.cookie) {
      reported = played;
      reportedAny = true;
    }
    if (m_anchorTick != before || !m_running) break;
  }
  if (reportedAny)
    PostCoalesced(m_output, Kind::kTaken, static_cast<uintptr_t>(reported.time),
                  static_cast<intptr_t>(reported.cookie));
  if (m_anchorTick != at) return true;  // jumped: the rest is timed anew
  // A beat of the metronome.
  if (m_motion == Motion::kFree && m_direction > 0 && m_beatTicks > 0 && m_nextBeat <= at) {
    Click(m_nextBeat);
    m_nextBeat = NextBeatTick(at + 1);
    handled = true;
  }
  // Arrival of a shuttle at its target.
  if (m_motion == Motion::kToTarget && m_anchorTick == m_target) {
    m_motion = Motion::kHold;
    PostCoalesced(m_output, Kind::kPeriod, 0, static_cast<intptr_t>(m_anchorTick));
    handled = true;
  }
  return handled;
}

void CTimerEngine::CheckOutputLevel() {
  auto* b = Find(m_output);
  if (!m_running || !b) return;
  if (b->IsEmpty()) {
    if (!m_emptyPosted) {
      m_emptyPosted = true;
      m_lowPosted = true;
      Post(m_pSink, WM_PLAYEND, 0, 0);
    }
  } else if (b->Count() <= b->Capacity() / 2 && !m_lowPosted) {
    m_lowPosted = true;
    Post(m_pSink, WM_PLAYEND, 0, 0);
  }
}

void CTimerEngine::Start(const TTimerStart& start, Motion motion) {
  SilenceAll();
  m_clickOffs.clear();
  if (start.sink) m_pSink = start.sink;
  m_output = start.output;
  m_outputMask = start.outputMask;
  m_optionFlags = start.optionFlags;
  m_running = true;
  m_recording = false;
  m_waitingForSynchro = false;
  m_shuttle = motion != Motion::kFree;
  m_motion = motion;
  auto* b = Find(m_output);
  m_direction = b ? b->Direction() : 1;
  const int64_t now = m_clock.NowUs();
  Reanchor(now, start.startTime);
  m_target = start.startTime;
  m_externalRemainder = 0;
  m_leadInEnd = std::numeric_limits<int64_t>::min();
  // Tempo changes due by the start apply at once.
  while (!m_tempoChanges.empty() && m_tempoChanges.front().tick <= start.startTime) {
    m_tempo = m_tempoChanges.front().tempo;
    m_tempoChanges.erase(m_tempoChanges.begin());
  }
  UpdateRate();
  // The metronome's grid until a time signature comes: the bar and beat
  // lengths given, at the tempo in force now.
  const int64_t beatTicks = static_cast<int64_t>(start.beatMs) * 1000 * m_division / m_tempo;
  m_beatTicks = std::max<int64_t>(beatTicks, 1);
  m_beatsPerBar =
      start.beatMs > 0 ? std::max(1, (start.barMs + start.beatMs / 2) / start.beatMs) : 4;
  m_beatOrigin = 0;
  RestartBeats();
  m_nextPeriodUs = now + kPeriodUs;
  m_lowPosted = false;
  m_emptyPosted = false;
  for (auto it = m_deferred.begin(); it != m_deferred.end();)
    it = it->first.first == m_output ? m_deferred.erase(it) : std::next(it);
  m_clock.Wake();
}

int CTimerEngine::StartTimer(const TTimerStart& start) {
  {
    std::lock_guard lock(m_mutex);
    if (!Find(start.output)) return 0;
    Start(start, start.mode == 0 ? Motion::kHold : Motion::kFree);
    m_shuttle = false;
    ProcessDueLocked(m_clock.NowUs());
  }
  Flush();
  return 1;
}

int CTimerEngine::SetTimerData(const TTimerStart& start) {
  {
    std::lock_guard lock(m_mutex);
    if (!Find(start.output)) return 0;
    Start(start, Motion::kHold);
  }
  Flush();
  return 1;
}

void CTimerEngine::StopTimer() {
  {
    std::lock_guard lock(m_mutex);
    if (m_running) {
      const int64_t now = m_clock.NowUs();
      Reanchor(now, PositionAt(now));
    }
    m_running = false;
    m_motion = Motion::kHold;
    m_tempoChanges.clear();
    SilenceAll();
    for (auto it = m_deferred.begin(); it != m_deferred.end();)
      it = it->first.first == m_output ? m_deferred.erase(it) : std::next(it);
    m_clock.Wake();
  }
  Flush();
}

int CTimerEngine::GoToTime(int32_t time, ITimerMessageSink* sink, TTimerBuffer output) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_running) return 0;
    if (sink) m_pSink = sink;
    if (output && Find(output)) m_output = output;
    const int64_t now = m_clock.NowUs();
    Reanchor(now, PositionAt(now));
    if (m_shuttle) {
      // The shuttle moves towards the time, playing what lies on the way.
      m_target = time;
      if (m_anchorTick == m_target) {
        m_motion = Motion::kHold;
      } else {
        m_motion = Motion::kToTarget;
        m_direction = m_target > m_anchorTick ? 1 : -1;
        m_nextPeriodUs = now + kPeriodUs;
      }
      UpdateRate();
    } else {
      JumpTo(time);
    }
    m_clock.Wake();
    ProcessDueLocked(now);
  }
  Flush();
  return 1;
}

void CTimerEngine::JumpTo(int64_t tick) {
  // A running play moved elsewhere: what sounds stops, and the records the
  // jump passed over are reported as taken without sounding.
  SilenceAll();
  m_anchorTick = tick;
  RestartBeats();
  auto* b = Find(m_output);
  TTimerEvent skipped;
  TTimerEvent reported;
  bool any = false;
  while (b && b->Peek() && RecordDue(*b->Peek(), m_anchorTick)) {
    b->Get(skipped);
    if (skipped.cookie) reported = skipped, any = true;
  }
  if (any)
    PostCoalesced(m_output, Kind::kTaken, static_cast<uintptr_t>(reported.time),
                  static_cast<intptr_t>(reported.cookie));
}

void CTimerEngine::SetTempoNow(int32_t tempo) {
  if (tempo <= 0) return;
  m_tempo = tempo;
  UpdateRate();
}

// ---------------------------------------------------------------- playing

void CTimerEngine::PlayRecord(const TTimerEvent& record) {
  const uint32_t word = m_direction > 0 ? record.word : record.reverseWord;
  if (word == 0) return;
  if ((word >> 24) >= kFirstControlCode)
    ApplyControl(word, -1, true);
  else if (m_soundEnabled && (m_outputMask & PortBit(static_cast<int>(word >> 24))))
    SendChannelWord(word, true);
}

void CTimerEngine::SendChannelWord(uint32_t word, bool fromBuffer) {
  int port = static_cast<int>(word >> 24);
  const uint8_t status = static_cast<uint8_t>(word & 0xFF);
  uint8_t data1 = static_cast<uint8_t>((word >> 8) & 0x7F);
  const uint8_t data2 = static_cast<uint8_t>((word >> 16) & 0x7F);
  const size_t length = MessageLength(status);
  if (length == 0) return;
  if (status >= 0xF0) {
    const uint8_t bytes[3] = {status, data1, data2};
    SendBytes(port, bytes, length);
    return;
  }
  uint8_t channel = status & 0x0F;
  const uint8_t kind = status & 0xF0;
  if (fromBuffer) {
    // An instrument that moved takes its buffered records along.
    auto moved = m_moved.find(static_cast<uint32_t>(port) << 4 | channel);
    if (moved != m_moved.end()) {
      port = static_cast<int>(moved->second >> 4);
      channel = static_cast<uint8_t>(moved->second & 0xF);
    }
    if (port < kPortCount) {
      const uint32_t flags = m_channels[port][channel].flags;
      if (kind == kNoteOn && data2 > 0 && (flags & kMuted)) return;
      if (kind == kControlChange && data1 == kControllerPan && (flags & kPanByUser)) return;
      if (kind == kControlChange && data1 == kControllerVolume && (flags & kVolumeByUser)) return;
    }
  }
  if (kind == kNoteOn || kind == kNoteOff) {
    SendNote(port, static_cast<uint8_t>(kind | channel), data1, data2);
    return;
  }
  if (kind == kKeyPressure && port < kPortCount && channel != kDrumChannel) {
    const int key = data1 + m_globalTransposition + m_channels[port][channel].transposition;
    if (key < 0 || key > 127) return;
    data1 = static_cast<uint8_t>(key);
  }
  const uint8_t bytes[3] = {static_cast<uint8_t>(kind | channel), data1, data2};
  SendBytes(port, bytes, length);
}

void CTimerEngine::SendNote(int port, uint8_t status, uint8_t key, uint8_t velocity) {
  const uint8_t channel = status & 0x0F;
  const bool on = (status & 0xF0) == kNoteOn && velocity > 0;
  std::vector<uint8_t>& stack = m_sounding[SoundingKey(port, channel, key)];
  int sounded = key;
  if (on) {
    if (port < kPortCount && channel != kDrumChannel)
      sounded += m_globalTransposition + m_channels[port][channel].transposition;
    if (sounded < 0 || sounded > 127) return;
    stack.push_back(static_cast<uint8_t>(sounded));
  } else {
    // A note ends on the key it started on, whatever the transposition now.
    if (stack.empty()) return;
    sounded = stack.back();
    stack.pop_back();
  }
  const uint8_t bytes[3] = {status, static_cast<uint8_t>(sounded), velocity};
  SendBytes(port, bytes, 3);
}

void CTimerEngine::SendBytes(int port, const uint8_t* bytes, size_t size) {
  if (IMidiOutputPort* out = Output(port)) out->Send(bytes, size);
}

IMidiOutputPort* CTimerEngine::Output(int port) {
  if (port < 0 || port >= kPortCount || !m_devices) return nullptr;
  auto it = m_ports.find(port);
  if (it != m_ports.end()) return it->second.get();
  if (m_portFailed[port]) return nullptr;
  auto opened = m_devices->OpenOutput(port);
  if (!opened) {
    m_portFailed[port] = true;
    return nullptr;
  }
  IMidiOutputPort* out = opened.get();
  m_ports[port] = std::move(opened);
  ApplyLevel(port);
  return out;
}

void CTimerEngine::ApplyLevel(int port) {
  auto it = m_ports.find(port);
  if (it == m_ports.end()) return;
  const TPortLevel& level = m_levels[port];
  const int loudest = std::max(level.left, level.right);
  const auto side = [&](int value, int balance) {
    if (loudest <= 0) return 0;
    const int64_t scale = int64_t{loudest} * 100;
    return static_cast<int>((int64_t{level.percent} * value * balance + scale / 2) / scale);
  };
  it->second->SetLevel(side(level.left, m_balanceLeft), side(level.right, m_balanceRight));
}

void CTimerEngine::SilenceAll() {
  for (auto& [key, stack] : m_sounding) {
    const int port = static_cast<int>(key >> 16);
    const uint8_t channel = static_cast<uint8_t>((key >> 8) & 0xF);
    for (uint8_t sounded : stack) {
      const uint8_t bytes[3] = {static_cast<uint8_t>(kNoteOff | channel), sounded, 0};
      SendBytes(port, bytes, 3);
    }
  }
  m_sounding.clear();
  m_clickOffs.clear();
}

void CTimerEngine::SilenceChannel(int port, uint8_t channel) {
  for (auto it = m_sounding.begin(); it != m_sounding.end();) {
    if (static_cast<int>(it->first >> 16) == port && ((it->first >> 8) & 0xF) == channel) {
      for (uint8_t sounded : it->second) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(kNoteOff | channel), sounded, 0};
        SendBytes(port, bytes, 3);
      }
      it = m_sounding.erase(it);
    } else {
      ++it;
    }
  }
}

void CTimerEngine::Click(int64_t beatTick) {
  const int64_t beatInBar = FloorMod((beatTick - m_beatOrigin) / m_beatTicks, m_beatsPerBar);
  const bool primary = beatInBar == 0;
  const bool inLeadIn = m_recording && beatTick < m_leadInEnd;
  const uint32_t wanted = primary ? kTimerOptionPrimaryClick : kTimerOptionSecondaryClick;
  if (!inLeadIn && !(m_optionFlags & wanted)) return;
  const int which = primary ? 0 : 1;
  const uint8_t bytes[3] = {static_cast<uint8_t>(kNoteOn | m_metronomeChannel), m_clickPitch[which],
                            m_clickVolume[which]};
  SendBytes(m_metronomePort, bytes, 3);
  m_clickOffs.push_back({beatTick + std::max<int64_t>(1, m_beatTicks / 4), m_metronomePort,
                         m_metronomeChannel, m_clickPitch[which]});
}

// ---------------------------------------------------------------- words

int CTimerEngine::MidiMessage(uint32_t word, int32_t argument) {
  {
    std::lock_guard lock(m_mutex);
    if ((word >> 24) >= kFirstControlCode) {
      ApplyControl(word, argument, false);
    } else {
      const int port = static_cast<int>(word >> 24);
      const uint32_t mask = static_cast<uint32_t>(argument);
      if (mask == 0 || (mask & PortBit(port))) SendChannelWord(word, false);
    }
    m_clock.Wake();
  }
  Flush();
  return 1;
}

int CTimerEngine::StartNote(uint32_t word, uint32_t portMask) {
  const uint32_t noteOn = (word & 0xFF00FF00u) | 0x90 | (word & 0x0F) | (word & 0x00FF0000u);
  return MidiMessage(noteOn, static_cast<int32_t>(portMask));
}

int CTimerEngine::StopNote(uint32_t word, uint32_t portMask) {
  const uint32_t noteOff = (word & 0xFF00FF00u) | 0x80 | (word & 0x0F);
  return MidiMessage(noteOff, static_cast<int32_t>(portMask));
}

void CTimerEngine::ApplyControl(uint32_t word, int32_t argument, bool buffered) {
  const uint32_t code = word >> 24;
  const uint32_t value16 = (word >> 8) & 0xFFFF;
  const int port = static_cast<int>((word >> 16) & 0x7F);
  const uint8_t channel = static_cast<uint8_t>((word >> 12) & 0xF);
  switch (code) {
    case timer_code::kMuteFlags:
      if (port < kPortCount) m_channels[port][channel].flags = word & 0xFFF;
      break;
    case timer_code::kTransposition:
      if (((word >> 12) & 0xFFF) == 0xFFF)
        m_globalTransposition = SignExtend12(word);
      else if (port < kPortCount)
        m_channels[port][channel].transposition = SignExtend12(word);
      break;
    case timer_code::kPortVolumeLeft:
    case timer_code::kPortVolumeRight:
    case timer_code::kPortLevel: {
      if (port >= kPortCount) break;
      TPortLevel& level = m_levels[port];
      const int value = static_cast<int>(word & 0xFFFF);
      if (code == timer_code::kPortVolumeLeft) level.left = value;
      if (code == timer_code::kPortVolumeRight) level.right = value;
      if (code == timer_code::kPortLevel) level.percent = value;
      ApplyLevel(port);
      break;
    }
    case timer_code::kBalance:
      m_balanceLeft = static_cast<int>((word >> 12) & 0xFFF);
      m_balanceRight = static_cast<int>(word & 0xFFF);
      for (auto& [index, out] : m_ports) ApplyLevel(index);
      break;
    case timer_code::kDivision: {
      const int32_t division = static_cast<int32_t>((word >> 10) & 0x3FFF);
      if (division <= 0) break;
      if (m_running) {
        const int64_t now = m_clock.NowUs();
        Reanchor(now, PositionAt(now));
      }
      m_division = division;
      UpdateRate();
      break;
    }
    case timer_code::kTempo: {
      const int32_t tempo = static_cast<int32_t>(word & 0xFFFFFF);
      if (m_running && !buffered) {
        const int64_t now = m_clock.NowUs();
        Reanchor(now, PositionAt(now));
      }
      if (buffered || argument < 0 || (m_running && argument <= m_anchorTick)) {
        SetTempoNow(tempo);
      } else {
        TTempoChange change{argument, tempo};
        auto at = std::upper_bound(
            m_tempoChanges.begin(), m_tempoChanges.end(), change,
            [](const TTempoChange& a, const TTempoChange& b) { return a.tick < b.tick; });
        m_tempoChanges.insert(at, change);
      }
      break;
    }
    case timer_code::kMetronomePort: m_metronomePort = static_cast<int>(value16); break;
    case timer_code::kMetronomeChannel:
      m_metronomeChannel = static_cast<uint8_t>(value16 & 0xF);
      break;
    case timer_code::kPrimaryClickVolume:
    case timer_code::kSecondaryClickVolume:
      m_clickVolume[code - timer_code::kPrimaryClickVolume] = static_cast<uint8_t>(value16 & 0x7F);
      break;
    case timer_code::kPrimaryClickPitch:
    case timer_code::kSecondaryClickPitch:
      m_clickPitch[code - timer_code::kPrimaryClickPitch] = static_cast<uint8_t>(value16 & 0x7F);
      break;
    case timer_code::kLeadInMeasures: m_leadInMeasures = static_cast<int>(value16); break;
    case timer_code::kOptionNumber: m_optionNumber = value16; break;
    case timer_code::kOptionValue:
      // Options 1 and 6 both carry the option flags of the next (or the
      // running) play.
      if (m_optionNumber == 1 || m_optionNumber == 6) m_optionFlags = value16;
      break;
    case timer_code::kTimeSignature: {
      const uint32_t numerator = (word >> 16) & 0xFF;
      const uint32_t log2Denominator = (word >> 8) & 0xFF;
      if (numerator == 0 || log2Denominator > 6) break;
      m_beatTicks = std::max<int64_t>(1, (static_cast<int64_t>(m_division) * 4) >> log2Denominator);
      m_beatsPerBar = static_cast<int>(numerator);
      m_beatOrigin = m_running ? m_anchorTick : 0;
      RestartBeats();
      break;
    }
    case timer_code::kLoop:
      if (m_running) {
        // Play goes on from the loop's start without a gap; what sounds
        // keeps sounding until its own note-off comes.
        m_anchorTick = word & 0xFFFFFF;
        m_beatOrigin = m_anchorTick;
        RestartBeats();
      }
      break;
    case timer_code::kEchoTarget:
      m_echoPort = port == kNoEchoPort ? -1 : port;
      m_echoChannel = channel;
      break;
    case timer_code::kReset: ResetPlayState(); break;
    case timer_code::kMoveInstrument: {
      const uint32_t from = (word >> 12) & 0x7FF;
      const uint32_t to = word & 0x7FF;
      SilenceChannel(static_cast<int>(from >> 4), static_cast<uint8_t>(from & 0xF));
      for (auto& [original, current] : m_moved)
        if (current == from) current = to;
      if (from != to) m_moved[from] = to;
      break;
    }
    case timer_code::kKeyboardInput: {
      const uint32_t note = word & 0xFFFFFF;
      const uint8_t bytes[3] = {static_cast<uint8_t>(note & 0xFF),
                                static_cast<uint8_t>((note >> 8) & 0x7F),
                                static_cast<uint8_t>((note >> 16) & 0x7F)};
      TakeInput(0, bytes, 3, true, static_cast<uint32_t>(argument));
      break;
    }
    default: break;
  }
}

void CTimerEngine::ResetPlayState() {
  SilenceAll();
  for (auto& port : m_channels)
    for (auto& channel : port) channel = TChannelState{};
  m_globalTransposition = 0;
  m_moved.clear();
  m_tempoChanges.clear();
  if (m_running) {
    const int64_t now = m_clock.NowUs();
    Reanchor(now, PositionAt(now));
  }
  m_tempo = kDefaultTempo;
  UpdateRate();
}

// ---------------------------------------------------------------- sound

int CTimerEngine::EnableSound(uint32_t outputMask) {
  std::lock_guard lock(m_mutex);
  m_soundEnabled = true;
  for (int port = 0; port < kPortCount; ++port)
    if (outputMask & PortBit(port)) Output(port);
  return 1;
}

void CTimerEngine::DisableSound() {
  std::lock_guard lock(m_mutex);
  SilenceAll();
  m_soundEnabled = false;
}

// ---------------------------------------------------------------- input

int CTimerEngine::StartRecord(const TRecordStart& start) {
  {
    std::lock_guard lock(m_mutex);
    if (!Find(start.input) || !Find(start.output)) return 0;
    if (!m_running) {
      TTimerStart timer;
      timer.mode = start.mode;
      timer.startTime = start.startTime;
      timer.sink = start.sink;
      timer.output = start.output;
      timer.optionFlags = m_optionFlags;
      timer.outputMask = m_outputMask;
      Start(timer, Motion::kHold);
    }
    if (start.sink) m_pSink = start.sink;
    m_output = start.output;
    m_input = start.input;
    m_recordEnd = start.endTime;
    m_recording = true;
    m_recordDevices = start.inputMask;
    m_shuttle = false;
    const int64_t now = m_clock.NowUs();
    Reanchor(now, start.startTime);
    if (start.mode == 0) {
      m_motion = Motion::kHold;  // step time: the program moves the position
    } else {
      m_motion = Motion::kFree;
      m_waitingForSynchro = start.synchro;
      m_leadInEnd = start.startTime + m_leadInMeasures * m_beatsPerBar * m_beatTicks;
    }
    m_beatOrigin = start.startTime;
    RestartBeats();
    UpdateRate();
    m_nextPeriodUs = now + kPeriodUs;
    UpdateInputs();
    m_clock.Wake();
  }
  Flush();
  return 1;
}

void CTimerEngine::StopRecord() {
  {
    std::lock_guard lock(m_mutex);
    m_recording = false;
    m_waitingForSynchro = false;
    m_recordDevices = 0;
    UpdateInputs();
  }
  Flush();
}

int CTimerEngine::StartEcho(uint32_t inputMask, uint32_t outputMask) {
  {
    std::lock_guard lock(m_mutex);
    m_echo = true;
    m_echoDevices = inputMask >> 1;
    m_echoOutputs = outputMask;
    UpdateInputs();
  }
  Flush();
  return 1;
}

int CTimerEngine::StopEcho() {
  {
    std::lock_guard lock(m_mutex);
    m_echo = false;
    m_echoDevices = 0;
    UpdateInputs();
  }
  Flush();
  return 1;
}

void CTimerEngine::UpdateInputs() {
  const uint32_t wanted = (m_recording ? m_recordDevices : 0) | (m_echo ? m_echoDevices : 0);
  for (auto it = m_inputs.begin(); it != m_inputs.end();) {
    if (!(wanted & PortBit(it->first))) {
      m_closedInputs.push_back(std::move(it->second));
      it = m_inputs.erase(it);
    } else {
      ++it;
    }
  }
  if (!m_devices) return;
  for (int device = 0; device < kPortCount; ++device) {
    if (!(wanted & PortBit(device)) || m_inputs.count(device)) continue;
    auto input = m_devices->OpenInput(device, [this](int from, const uint8_t* bytes, size_t size) {
      OnInput(from, bytes, size);
    });
    if (input) m_inputs[device] = std::move(input);
  }
}

void CTimerEngine::OnInput(int device, const uint8_t* bytes, size_t size) {
  if (size == 0) return;
  {
    std::lock_guard lock(m_mutex);
    const int64_t now = m_clock.NowUs();
    ProcessDueLocked(now);
    TakeInput(device, bytes, size, false, 0);
  }
  Flush();
}

void CTimerEngine::TakeInput(int device, const uint8_t* bytes, size_t size, bool fromKeyboard,
                             uint32_t soundMask) {
  const uint8_t status = bytes[0];
  if (status == kActiveSensing) return;
  const int64_t now = m_clock.NowUs();
  if (m_running && m_waitingForSynchro) {
    // The first message starts the clock.
    m_waitingForSynchro = false;
    Reanchor(now, m_anchorTick);
    m_nextPeriodUs = now + kPeriodUs;
    m_clock.Wake();
  }
  if (status == kMidiClock) {
    if (m_running && ExternalClock(m_optionFlags) && m_motion == Motion::kFree) {
      // Each clock message is a 24th of a quarter.
      m_externalRemainder += m_division;
      m_anchorTick += m_externalRemainder / 24;
      m_externalRemainder %= 24;
      m_anchorUs = now;
      ProcessDueLocked(now);
    }
    return;
  }
  const bool channelMessage = status >= 0x80 && status < 0xF0;
  if (!channelMessage && status != kMidiStopStatus) return;
  const size_t length = std::min(size, MessageLength(status));
  uint32_t word = status;
  if (length > 1) word |= static_cast<uint32_t>(bytes[1] & 0x7F) << 8;
  if (length > 2) word |= static_cast<uint32_t>(bytes[2] & 0x7F) << 16;

  // Echo (or the sound of a key of the computer keyboard).
  if (channelMessage && (fromKeyboard || m_echo)) {
    uint8_t out[3] = {status, length > 1 ? bytes[1] : uint8_t{0},
                      length > 2 ? bytes[2] : uint8_t{0}};
    if (m_echoPort >= 0) {
      out[0] = static_cast<uint8_t>((status & 0xF0) | m_echoChannel);
      SendBytes(m_echoPort, out, length);
    } else {
      const uint32_t targets = fromKeyboard ? soundMask : m_echoOutputs;
      for (int port = 0; port < kPortCount; ++port)
        if (targets & PortBit(port)) SendBytes(port, out, length);
    }
  }

  // Recording: the record carries the time and the device in its top byte.
  if (!m_recording) return;
  if (!fromKeyboard && !(m_recordDevices & PortBit(device))) return;
  auto* in = Find(m_input);
  if (!in) return;
  const int64_t time = PositionAt(now);
  if (m_recordEnd >= 0 && time > m_recordEnd && status != kMidiStopStatus) return;
  TTimerEvent record;
  record.time = static_cast<int32_t>(time);
  record.word = word | static_cast<uint32_t>(device & 0xFF) << 24;
  if (in->Put(record)) PostCoalesced(m_input, Kind::kInput, 0, 0);
}

// ---------------------------------------------------------------- messages

void CTimerEngine::Post(ITimerMessageSink* sink, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
  if (sink) m_outbox.push_back({sink, message, wParam, lParam});
}

void CTimerEngine::PostCoalesced(TTimerBuffer buffer, Kind kind, uintptr_t wParam,
                                 intptr_t lParam) {
  static constexpr uint32_t kMessages[] = {WM_PERIOD, WM_TAKENEVENT, WM_INPUTEVENT};
  auto* b = Find(buffer);
  if (!b || !m_pSink) return;
  const TPost post{m_pSink, kMessages[kind], wParam, lParam};
  if (b->IsPending(kind)) {
    m_deferred[{buffer, kind}] = post;  // the latest wins
    return;
  }
  b->SetPending(kind, true);
  m_outbox.push_back(post);
}

void CTimerEngine::Flush() {
  std::lock_guard flushLock(m_flushMutex);
  std::vector<TPost> posts;
  std::vector<std::unique_ptr<IMidiInputPort>> closed;
  {
    std::lock_guard lock(m_mutex);
    posts.swap(m_outbox);
    closed.swap(m_closedInputs);
  }
  closed.clear();
  for (const TPost& post : posts)
    post.sink->PostTimerMessage(post.message, post.wParam, post.lParam);
}

// ---------------------------------------------------------------- state

int64_t CTimerEngine::CurrentTime() {
  std::lock_guard lock(m_mutex);
  return PositionAt(m_clock.NowUs());
}

bool CTimerEngine::IsRunning() {
  std::lock_guard lock(m_mutex);
  return m_running;
}

int32_t CTimerEngine::GetTempo() {
  std::lock_guard lock(m_mutex);
  return m_tempo;
}

int32_t CTimerEngine::GetDivision() {
  std::lock_guard lock(m_mutex);
  return m_division;
}
