#pragma once
// The hint object of update code 1: a note that playback starts or stops.
// A tied note sounds as one with the notes it is tied to, so the score view
// lights up the whole tie chain.

class CNoteChunk;

struct TNoteHighlight {
  CNoteChunk* note = nullptr;
  bool on = false;
};
