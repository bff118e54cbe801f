#pragma once
// A channel event names its instrument by a 32-bit handle instead of a
// pointer: a file read makes millions of channel events, and the handle
// fits beside the event's data value where a pointer took eight bytes more
// of fresh memory per event. Every instrument holds a handle while it
// lives; a handle of an instrument that is gone serves the next one made.
// Handles are looked up without a lock from any thread: a slot of the
// table never moves once made.
#include <atomic>
#include <cstdint>

class CMidiInstrument;

class CMidiInstrumentHandle {
 public:
  // The handle of no instrument.
  static constexpr uint32_t kNone = 0;
  // Every handle lies below 2 to this power: an event keeps its handle in
  // a bit field beside other small values.
  static constexpr uint32_t kBits = 22;

  explicit CMidiInstrumentHandle(CMidiInstrument* instrument);
  ~CMidiInstrumentHandle();
  CMidiInstrumentHandle(const CMidiInstrumentHandle&) = delete;
  CMidiInstrumentHandle& operator=(const CMidiInstrumentHandle&) = delete;

  uint32_t Get() const { return m_value; }

  // The instrument that holds the handle; null for kNone.
  static CMidiInstrument* Resolve(uint32_t handle) {
    if (handle == kNone) return nullptr;
    return Slot(handle).load(std::memory_order_acquire);
  }

 private:
  using TSlot = std::atomic<CMidiInstrument*>;
  static constexpr uint32_t kSlotBits = 10;
  static constexpr uint32_t kSlotsPerBlock = uint32_t{1} << kSlotBits;
  // Room for about four million instruments alive at once.
  static constexpr uint32_t kBlockCount = uint32_t{1} << (kBits - kSlotBits);
  // Blocks of slots, made as handles are first needed and kept for good.
  static inline std::atomic<TSlot*> s_blocks[kBlockCount] = {};
  static TSlot& Slot(uint32_t handle) {
    return s_blocks[handle >> kSlotBits].load(
        std::memory_order_acquire)[handle & (kSlotsPerBlock - 1)];
  }

  uint32_t m_value;
};
