#include "midi/model/midi_event_links.h"

#include <mutex>
#include <unordered_map>

namespace nv::midi_links {

namespace {

// Models of several documents may be built on several threads at once; an
// entry itself is only touched by the thread that works on its event.
std::mutex gLock;

std::unordered_map<const CMidiTrackEvent*, TMidiEventLinks>& Entries() {
  // Never destroyed: events of static models may go after exit began.
  static auto* entries = new std::unordered_map<const CMidiTrackEvent*, TMidiEventLinks>();
  return *entries;
}

}  // namespace

TMidiEventLinks* Find(const CMidiTrackEvent* event) {
  const std::lock_guard<std::mutex> lock(gLock);
  auto& entries = Entries();
  const auto found = entries.find(event);
  return found == entries.end() ? nullptr : &found->second;
}

TMidiEventLinks& Obtain(const CMidiTrackEvent* event) {
  const std::lock_guard<std::mutex> lock(gLock);
  return Entries()[event];
}

void Erase(const CMidiTrackEvent* event) {
  const std::lock_guard<std::mutex> lock(gLock);
  Entries().erase(event);
}

}  // namespace nv::midi_links
