\version "2.24.0"
% Compound metres: an eighth upbeat into 6/8, then 9/8 and 12/8, with
% dotted quarters, sixteenths and rests inside the beats.
\score {
  \new Staff \relative c' {
    \clef treble \key d \major \time 6/8 \tempo 4. = 60
    \partial 8 a8 |
    d4 e8 fis8. g16 a8 |
    b4. r8 a16 g fis e |
    \time 9/8
    d8 r d e4 fis8 g4. |
    \time 12/8
    a4 r8 b8. a16 g8 fis4. e8 d cis |
    d4. ~ d4 r8 r4. r8 r4 \bar "|."
  }
  \layout { }
  \midi { }
}
