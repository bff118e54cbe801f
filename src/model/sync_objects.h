#pragma once
// The one-to-one partner link between a score object and its MIDI twin.
// Neither side owns the other: destroying one side only clears the other
// side's link. Invariant: when A's partner is B, B's partner is A.
#include <cstdint>

class CMidiSyncObject;
class IControlChange;

class CScoreSyncObject {
 public:
  CScoreSyncObject() = default;
  CScoreSyncObject(const CScoreSyncObject&) = delete;
  CScoreSyncObject& operator=(const CScoreSyncObject&) = delete;
  virtual ~CScoreSyncObject();

  // Answers the partner (or null) and leaves both objects unlinked.
  virtual CMidiSyncObject* Detach();

  CMidiSyncObject* GetMidiPartner() const { return m_pPartner; }

 protected:
  friend class CMidiSyncObject;
  friend void LinkSyncPartners(CScoreSyncObject*, CMidiSyncObject*);
  CMidiSyncObject* m_pPartner = nullptr;
};

// A file read makes MIDI events by the million and none of them has a
// partner; every pointer in them costs a cold read eight bytes of fresh
// memory per event. So the MIDI side keeps its partner in a table beside
// the objects and only a flag in each: asking an object without a partner
// costs no lookup, and the entry goes with the link or the object.
class CMidiSyncObject {
 public:
  CMidiSyncObject() = default;
  CMidiSyncObject(const CMidiSyncObject&) = delete;
  CMidiSyncObject& operator=(const CMidiSyncObject&) = delete;
  virtual ~CMidiSyncObject();

  // Answers the partner (or null) and leaves both objects unlinked.
  virtual CScoreSyncObject* Detach();

  // --- A controller event that a score chunk made (IControlChangeEvent):
  // these two calls are the whole of what the chunk asks of it. They stand
  // here rather than in an interface of their own, whose second table
  // pointer cost each of the hundreds of thousands of controller events of a
  // large file eight bytes; other objects ignore them.
  // Links both sides: a former source forgets the event, a new one takes it.
  virtual void SetControlChangeSource(IControlChange* /*source*/, int32_t /*index*/) {}
  // Takes the value its source now gives for it.
  virtual void RefreshFromSource() {}

  CScoreSyncObject* GetScorePartner() const {
    return m_hasScorePartner ? FindScorePartner() : nullptr;
  }

 private:
  friend class CScoreSyncObject;
  friend void LinkSyncPartners(CScoreSyncObject*, CMidiSyncObject*);
  CScoreSyncObject* FindScorePartner() const;
  // Null drops the entry.
  void SetScorePartner(CScoreSyncObject* partner);

  // The only member: classes below put their small fields right after it.
  bool m_hasScorePartner = false;
};

// Pairs a score object with a MIDI object (either may be null), dissolving
// the previous pairs of both first.
void LinkSyncPartners(CScoreSyncObject* score, CMidiSyncObject* midi);
