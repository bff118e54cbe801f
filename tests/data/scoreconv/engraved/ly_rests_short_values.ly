\version "2.24.0"
% Rests of every length from the whole to the thirty-second, dotted and
% double-dotted notes and rests, sixteenths and thirty-seconds, in 2/4 and
% 4/4.
\score {
  \new Staff \relative c'' {
    \clef treble \time 4/4 \tempo 4 = 72
    r1 |
    c2 r2 |
    r4 d4.. e16 r4 |
    f8 r8 g16 r16 a32 r32 r16 b16 r8. c8.. r32 |
    \time 2/4
    d32 c b a g16 r16 r4 |
    e4.. r16 |
    r8.. f32 g8 r8 |
    c1*1/2 \bar "|."
  }
  \layout { }
  \midi { }
}
