#include "midi/model/midi_event_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "midi/model/midi_note.h"

namespace {

// Entries are found by their event's address while the index grows past
// several sizes and while others are erased in an order unlike the one they
// were made in (an erasure moves the entries that probed past it back); an
// entry never moves while its event has it.
TEST(MidiEventLinks, EntriesStayPutThroughGrowthAndErasure) {
  constexpr int kEvents = 20000;
  std::vector<std::unique_ptr<CMidiNote>> notes;
  std::vector<TMidiEventLinks*> entries;
  for (int i = 0; i < kEvents; ++i) {
    notes.push_back(std::make_unique<CMidiNote>(i));
    TMidiEventLinks& entry = nv::midi_links::Obtain(notes.back().get());
    EXPECT_EQ(entry.source, nullptr);
    entry.controlSourceIndex = i;
    entries.push_back(&entry);
  }
  // Every third, from the back, then every other of the rest from the
  // front.
  std::vector<bool> erased(kEvents, false);
  for (int i = kEvents - 1; i >= 0; i -= 3) erased[i] = true;
  for (int i = kEvents - 1; i >= 0; i -= 3) nv::midi_links::Erase(notes[i].get());
  for (int i = 0, kept = 0; i < kEvents; ++i) {
    if (erased[i] || kept++ % 2) continue;
    erased[i] = true;
    nv::midi_links::Erase(notes[i].get());
  }
  for (int i = 0; i < kEvents; ++i) {
    TMidiEventLinks* found = nv::midi_links::Find(notes[i].get());
    if (erased[i]) {
      EXPECT_EQ(found, nullptr) << i;
    } else {
      ASSERT_EQ(found, entries[i]) << i;
      EXPECT_EQ(found->controlSourceIndex, i);
    }
  }
  // An event that has an entry again gets an empty one; erasing twice or
  // an event without an entry changes nothing.
  TMidiEventLinks& again = nv::midi_links::Obtain(notes[0].get());
  EXPECT_EQ(again.controlSourceIndex, -1);
  EXPECT_EQ(&nv::midi_links::Obtain(notes[0].get()), &again);
  nv::midi_links::Erase(notes[0].get());
  nv::midi_links::Erase(notes[0].get());
  EXPECT_EQ(nv::midi_links::Find(notes[0].get()), nullptr);
  for (int i = 0; i < kEvents; ++i)
    if (!erased[i]) EXPECT_EQ(nv::midi_links::Find(notes[i].get())->controlSourceIndex, i);
  for (int i = 0; i < kEvents; ++i) nv::midi_links::Erase(notes[i].get());
  EXPECT_TRUE(std::none_of(notes.begin(), notes.end(), [](const auto& note) {
    return nv::midi_links::Find(note.get()) != nullptr;
  }));
}

// The links of one event are kept apart by kind, from each other, from its
// entry and from another event's of the same kind; erasing some kinds keeps
// the others.
TEST(MidiEventLinks, KindsOfOneEventAreKeptApart) {
  using namespace nv::midi_links;
  CMidiNote a(1), b(2), c(3);
  StoreSingle(&a, kTiePrev, &b);
  StoreSingle(&a, kTieNext, &c);
  StoreSingle(&a, kGeneratingGroup, &a);
  StoreSingle(&b, kTiePrev, &a);
  Obtain(&a).source = &c;
  EXPECT_EQ(FindSingle(&a, kTiePrev), &b);
  EXPECT_EQ(FindSingle(&a, kTieNext), &c);
  EXPECT_EQ(FindSingle(&a, kGeneratingGroup), &a);
  EXPECT_EQ(FindSingle(&b, kGeneratingGroup), nullptr);
  EXPECT_EQ(FindSingle(&b, kTiePrev), &a);
  StoreSingle(&a, kTiePrev, &c);
  EXPECT_EQ(FindSingle(&a, kTiePrev), &c);
  StoreSingle(&a, kTiePrev, nullptr);
  EXPECT_EQ(FindSingle(&a, kTiePrev), nullptr);
  EXPECT_EQ(FindSingle(&a, kTieNext), &c);
  StoreSingle(&c, kTiePrev, &a);
  EXPECT_EQ(TakeSingle(&c, kTiePrev), &a);
  EXPECT_EQ(TakeSingle(&c, kTiePrev), nullptr);
  EXPECT_EQ(FindSingle(&a, kTieNext), &c);
  EraseAll(&a, kTieNext | kNoteFamily);
  EXPECT_EQ(FindSingle(&a, kTieNext), nullptr);
  EXPECT_EQ(Find(&a), nullptr);
  EXPECT_EQ(FindSingle(&a, kGeneratingGroup), &a);
  EXPECT_EQ(FindSingle(&b, kTiePrev), &a);
  EraseAll(&a, kGeneratingGroup);
  EraseAll(&b, kTiePrev);
  EXPECT_EQ(FindSingle(&a, kGeneratingGroup), nullptr);
  EXPECT_EQ(FindSingle(&b, kTiePrev), nullptr);
}

// Tie chains of one to three pieces gathered in a batch (several of its
// blocks, the index grown once to hold them beside links stored before)
// are found as links stored one by one are: ties both ways, and each
// chain's head from the last piece's note-off, which keeps nothing in the
// index. A piece without a note-off keeps its next piece in place and shows
// no note-off; one with a note-off keeps it in the index.
TEST(MidiEventLinks, ABatchOfTieChainsStoresTiesAndChainHeads) {
  using namespace nv::midi_links;
  constexpr int kChains = 6000;
  std::vector<std::unique_ptr<CMidiNote>> notes;
  const auto make = [&notes] {
    notes.push_back(std::make_unique<CMidiNote>(static_cast<int32_t>(notes.size())));
    return notes.back().get();
  };
  CMidiNote* before = make();
  CMidiNote* beforeLink = make();
  StoreSingle(before, kTieNext, beforeLink);
  std::vector<std::vector<CMidiNote*>> chains;  // head, then the pieces
  CTieChainBatch batch;
  for (int c = 0; c < kChains; ++c) {
    std::vector<CMidiNote*>& chain = chains.emplace_back();
    chain.push_back(make());
    // Some heads have a note-off of their own.
    if (c % 5 == 0) chain[0]->LinkEndEvent(chain[0]->CreateEndEvent());
    for (int piece = 0; piece <= c % 3; ++piece) {
      chain.push_back(make());
      chain[piece]->TieReadPiece(chain[piece + 1], 0, batch);
    }
    CMidiNote* last = chain.back();
    last->LinkEndEvent(last->CreateEndEvent());
    last->GetEndEvent()->EndReadChain();
  }
  EXPECT_EQ(chains[0][1]->GetTiePrev(), nullptr);
  batch.Store();
  EXPECT_EQ(FindSingle(before, kTieNext), beforeLink);
  for (int c = 0; c < kChains; ++c) {
    const std::vector<CMidiNote*>& n = chains[c];
    EXPECT_EQ(n.front()->GetTiePrev(), nullptr);
    EXPECT_EQ(n.back()->GetTieNext(), nullptr);
    for (size_t i = 0; i + 1 < n.size(); ++i) {
      ASSERT_EQ(n[i]->GetTieNext(), n[i + 1]);
      ASSERT_EQ(n[i + 1]->GetTiePrev(), n[i]);
      const bool ownEnd = i == 0 && c % 5 == 0;
      ASSERT_EQ(n[i]->GetEndEvent() != nullptr, ownEnd);
      ASSERT_EQ(FindSingle(n[i], kTieNext), ownEnd ? n[i + 1] : nullptr);
    }
    const CMidiDurationEndEvent* end = n.back()->GetEndEvent();
    ASSERT_EQ(end->GetChainHead(), n.front());
    ASSERT_EQ(FindSingle(end, kChainHead), nullptr);
  }
  batch.Store();
  EraseAll(before, kTieNext);
  // Heads go before their pieces.
  for (auto& note : notes) note.reset();
  EXPECT_EQ(FindSingle(before, kTieNext), nullptr);
}

// The batch keeps its events as distances from the one before: events far
// apart both ways (one on the stack among heap ones) are found again.
TEST(MidiEventLinks, ABatchFindsEventsFarApart) {
  CMidiNote onStack(1);
  auto pieceOfStacked = std::make_unique<CMidiNote>(2);
  auto head = std::make_unique<CMidiNote>(3);
  auto piece = std::make_unique<CMidiNote>(4);
  nv::midi_links::CTieChainBatch batch;
  onStack.TieReadPiece(pieceOfStacked.get(), 0, batch);
  head->TieReadPiece(piece.get(), 0, batch);
  batch.Store();
  EXPECT_EQ(pieceOfStacked->GetTiePrev(), &onStack);
  EXPECT_EQ(piece->GetTiePrev(), head.get());
  pieceOfStacked.reset();
  EXPECT_EQ(onStack.GetTieNext(), nullptr);
}

// A read cut short leaves its batch unstored: the pieces let go of the
// ones they held, so that each has no note-off again and goes without
// taking another piece for its note-off.
TEST(MidiEventLinks, ABatchNeverStoredLetsItsPiecesGo) {
  auto head = std::make_unique<CMidiNote>(1);
  auto middle = std::make_unique<CMidiNote>(2);
  auto last = std::make_unique<CMidiNote>(3);
  {
    nv::midi_links::CTieChainBatch batch;
    head->TieReadPiece(middle.get(), 0, batch);
    middle->TieReadPiece(last.get(), 0, batch);
    last->LinkEndEvent(last->CreateEndEvent());
    last->GetEndEvent()->EndReadChain();
    EXPECT_EQ(head->GetEndEvent(), nullptr);
  }
  EXPECT_EQ(head->GetHeldTieNext(), nullptr);
  EXPECT_EQ(middle->GetHeldTieNext(), nullptr);
  EXPECT_NE(last->GetEndEvent(), nullptr);
}

// A read's piece that keeps its next piece in place: each change of the
// tie or the note-off leaves both sides agreeing, whether the link stays
// in place, moves to the index or goes.
TEST(MidiEventLinks, AHeldTieFollowsEveryChange) {
  struct TNotes {
    std::unique_ptr<CMidiNote> head = std::make_unique<CMidiNote>(1);
    std::unique_ptr<CMidiNote> piece = std::make_unique<CMidiNote>(2);
    std::unique_ptr<CMidiNote> other = std::make_unique<CMidiNote>(3);
  };
  struct TCase {
    const char* name;
    void (*change)(TNotes&);
    void (*check)(const TNotes&);
  };
  const TCase cases[] = {
      {"a note-off given", [](TNotes& n) { n.head->LinkEndEvent(n.head->CreateEndEvent()); },
       [](const TNotes& n) {
         EXPECT_NE(n.head->GetEndEvent(), nullptr);
         EXPECT_EQ(n.head->GetTieNext(), n.piece.get());
         EXPECT_EQ(n.piece->GetTiePrev(), n.head.get());
       }},
      {"untied", [](TNotes& n) { n.head->SetTieNext(nullptr); },
       [](const TNotes& n) {
         EXPECT_EQ(n.head->GetEndEvent(), nullptr);
         EXPECT_EQ(n.head->GetTieNext(), nullptr);
         EXPECT_EQ(n.piece->GetTiePrev(), nullptr);
       }},
      {"tied to another", [](TNotes& n) { n.head->SetTieNext(n.other.get()); },
       [](const TNotes& n) {
         EXPECT_EQ(n.head->GetEndEvent(), nullptr);
         EXPECT_EQ(n.head->GetTieNext(), n.other.get());
         EXPECT_EQ(n.other->GetTiePrev(), n.head.get());
         EXPECT_EQ(n.piece->GetTiePrev(), nullptr);
       }},
      {"head deleted", [](TNotes& n) { n.head.reset(); },
       [](const TNotes& n) { EXPECT_EQ(n.piece->GetTiePrev(), nullptr); }},
      {"piece deleted", [](TNotes& n) { n.piece.reset(); },
       [](const TNotes& n) {
         EXPECT_EQ(n.head->GetTieNext(), nullptr);
         EXPECT_EQ(n.head->GetEndEvent(), nullptr);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TNotes notes;
    nv::midi_links::CTieChainBatch batch;
    notes.head->TieReadPiece(notes.piece.get(), 0, batch);
    batch.Store();
    ASSERT_EQ(notes.head->GetHeldTieNext(), notes.piece.get());
    c.change(notes);
    c.check(notes);
  }
}

// The links are read by the playback and editor threads while another
// thread reads a file or edits: a reader finds every link of its events,
// and none of the others', while a writer's stores grow the index several
// times over and its removals move the links that probed past theirs.
TEST(MidiEventLinks, AReaderFindsItsLinksWhileAnotherThreadWrites) {
  using namespace nv::midi_links;
  constexpr int kRead = 64;
  constexpr int kWritten = 20000;
  std::vector<std::unique_ptr<CMidiNote>> read;
  for (int i = 0; i < kRead; ++i) read.push_back(std::make_unique<CMidiNote>(i));
  for (int i = 0; i < kRead; ++i) {
    StoreSingle(read[i].get(), kTieNext, read[(i + 1) % kRead].get());
    Obtain(read[i].get()).controlSourceIndex = i;
  }
  std::vector<std::unique_ptr<CMidiNote>> written;
  for (int i = 0; i < kWritten; ++i) written.push_back(std::make_unique<CMidiNote>(kRead + i));
  std::atomic<bool> readerStarted = false;
  std::atomic<bool> writerDone = false;
  int wrongLinks = 0;
  std::thread reader([&] {
    // At least one pass whole after the writer finished.
    for (bool last = false; !last;) {
      last = writerDone.load();
      for (int i = 0; i < kRead; ++i) {
        if (FindSingle(read[i].get(), kTieNext) != read[(i + 1) % kRead].get()) ++wrongLinks;
        if (FindSingle(read[i].get(), kTiePrev) != nullptr) ++wrongLinks;
        const TMidiEventLinks* entry = Find(read[i].get());
        if (!entry || entry->controlSourceIndex != i) ++wrongLinks;
      }
      readerStarted = true;
    }
  });
  while (!readerStarted.load()) std::this_thread::yield();
  for (int i = 0; i < kWritten; ++i) StoreSingle(written[i].get(), kTiePrev, read[i % kRead].get());
  for (int i = kWritten - 1; i >= 0; i -= 2)
    EXPECT_NE(TakeSingle(written[i].get(), kTiePrev), nullptr);
  for (int i = 0; i < kWritten; i += 2) EXPECT_NE(TakeSingle(written[i].get(), kTiePrev), nullptr);
  writerDone = true;
  reader.join();
  EXPECT_EQ(wrongLinks, 0);
  for (int i = 0; i < kRead; ++i) {
    StoreSingle(read[i].get(), kTieNext, nullptr);
    Erase(read[i].get());
  }
}

}  // namespace
