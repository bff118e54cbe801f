\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "a4") indent = 0 }
% A grand staff: two voices in the upper staff, chords, a key and time
% change after a line break, dynamics.
upper = \fixed c' {
  \clef treble \key c \major \time 4/4
  << { e4 d c d | e e e2 | d4 d d2 } \\ { c2 b, | c c | b, b, } >> | \break
  \key a \minor \time 3/4 a4\p\< b c'\! | e'2.\f \bar "|."
}
lower = \fixed c {
  \clef bass \key c \major \time 4/4
  c4 g e g | c g e g | g, d b, d | \key a \minor \time 3/4 a4 e a | <a, e>2. \bar "|."
}
\score { \new PianoStaff << \new Staff \upper \new Staff \lower >> }
