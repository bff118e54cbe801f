#pragma once
// The built-in General MIDI synthesizer (FluidSynth) as an output port: it
// plays through the default audio output, or renders into a WAV file block
// by block (no audio device needed). Without a sound font or an audio output
// it still takes every message and stays silent.
#include <memory>
#include <string>

#include "midi/timer/midi_device_system.h"

// The first General MIDI sound font found in the places Debian installs them;
// empty when there is none.
std::string FindGeneralMidiSoundFont();

class CFluidSynthOutput : public IMidiOutputPort {
 public:
  struct TOptions {
    std::string soundFont;  // empty: FindGeneralMidiSoundFont
    std::string wavFile;    // set: render into this file instead of playing
    int sampleRate = 44100;
  };
  // Null only when the synthesizer itself cannot be made.
  static std::unique_ptr<CFluidSynthOutput> Create(const TOptions& options);
  ~CFluidSynthOutput() override;

  void Send(const uint8_t* bytes, size_t size) override;
  void SetLevel(int leftPercent, int rightPercent) override;

  bool HasSoundFont() const { return m_hasSoundFont; }
  // Playing: whether an audio output was opened.
  bool IsAudible() const { return m_audible; }
  // Rendering: the frames of one block, and writing the next block.
  int BlockFrames() const { return m_blockFrames; }
  int SampleRate() const { return m_sampleRate; }
  bool RenderBlock();

 private:
  CFluidSynthOutput() = default;
  struct TFluid;
  std::unique_ptr<TFluid> m_fluid;
  bool m_hasSoundFont = false;
  bool m_audible = false;
  int m_blockFrames = 64;
  int m_sampleRate = 44100;
};

// An output port that plays on a synthesizer shared with other ports.
std::unique_ptr<IMidiOutputPort> MakeSharedSynthPort(std::shared_ptr<CFluidSynthOutput> synth);
