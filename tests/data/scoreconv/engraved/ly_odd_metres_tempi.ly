\version "2.24.0"
% Tempo changes in the middle of the piece and bars of 5/4, 7/8 and 3/8.
\score {
  \new Staff \relative c' {
    \clef treble \time 5/4 \tempo 4 = 120
    c4 d e f g |
    \tempo 4 = 90
    a2 g4 f8 e d4 |
    \time 7/8 \tempo 8 = 200
    c8 d e f4 g8 a |
    b4. a4 g |
    \time 3/8 \tempo 8 = 132
    c8 r16 b16 a8 |
    g4. \bar "|."
  }
  \layout { }
  \midi { }
}
