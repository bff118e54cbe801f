#pragma once
// The one-to-one partner link between a score object and its MIDI twin.
// Neither side owns the other: destroying one side only clears the other
// side's link. Invariant: when A's partner is B, B's partner is A.

class CMidiSyncObject;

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

class CMidiSyncObject {
 public:
  CMidiSyncObject() = default;
  CMidiSyncObject(const CMidiSyncObject&) = delete;
  CMidiSyncObject& operator=(const CMidiSyncObject&) = delete;
  virtual ~CMidiSyncObject();

  // Answers the partner (or null) and leaves both objects unlinked.
  virtual CScoreSyncObject* Detach();

  CScoreSyncObject* GetScorePartner() const { return m_pPartner; }

 protected:
  friend class CScoreSyncObject;
  friend void LinkSyncPartners(CScoreSyncObject*, CMidiSyncObject*);
  CScoreSyncObject* m_pPartner = nullptr;
};

// Pairs a score object with a MIDI object (either may be null), dissolving
// the previous pairs of both first.
void LinkSyncPartners(CScoreSyncObject* score, CMidiSyncObject* midi);
