\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "a4") indent = 0 }
% Four bracketed staves with alto and bass clefs, odd metres and tuplets.
\score {
  \new StaffGroup <<
    \new Staff \fixed c'' { \time 5/4 c4 d e f g | \time 7/8 a8 g f e d c b, | \time 2/2 c1 \bar "|." }
    \new Staff \fixed c' { \time 5/4 e2. g2 | \time 7/8 \tuplet 3/2 { f8 e d } c4 d8 e f | \time 2/2 e1 }
    \new Staff \fixed c' { \clef alto \time 5/4 g4 f e d c | \time 7/8 c4. d2 | \time 2/2 c1 }
    \new Staff \fixed c { \clef bass \time 5/4 c2 g,4 a, b, | \time 7/8 f4 e8 d4 c8 b,8 | \time 2/2 c1 }
  >>
}
