\version "2.24.0"
% A melody that starts on an upbeat: eighth and quarter triplets, dotted
% rhythms and notes tied across the bar line.
\score {
  \new Staff \relative c'' {
    \clef treble \key g \major \time 4/4 \tempo 4 = 96
    \partial 4 d8 e |
    \tuplet 3/2 { fis8 g a } b4 a8. g16 fis4 ~ |
    fis8 e \tuplet 3/2 { d4 e fis } g4 ~ |
    g4 \tuplet 3/2 { a8 b a } g4. fis8 |
    g2. \bar "|."
  }
  \layout { }
  \midi { }
}
