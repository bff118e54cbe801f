\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "a4") indent = 0 }
% An upbeat, a metronome mark, repeats with first and second endings,
% articulations, a trill and a fermata.
\fixed c' {
  \key d \major \time 4/4 \tempo "Allegro" 4 = 110
  \partial 4 d8 e |
  \repeat volta 2 {
    fis4 fis8. g16 a4 d' | cis'8 b a g fis4 e |
  }
  \alternative {
    { g4 e cis d8 e | }
    { g4 e cis d | }
  }
  \break
  \repeat volta 2 { fis16 g a b a8 g fis4 r | e2\fermata r4 a-> | b-. cis'-. d'2\trill | }
  d1 \bar "|."
}
