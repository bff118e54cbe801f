\version "2.24.0"
% A grand staff: two voices in the right hand, chords and a tied bass in
% the left, 3/4.
upper = \relative c'' {
  \clef treble \key f \major \time 3/4 \tempo 4 = 84
  << { c4 d8 c bes a | g4. a8 bes4 | a2 r4 | f2. } \\
     { a4 bes f | e2 g4 | f8 e f g a4 | c,2. } >>
  \bar "|."
}
lower = \relative c {
  \clef bass \key f \major \time 3/4
  f4 <a c> <a c> | c,2 ~ c8 r8 | <f a>4 r2 | f,2. \bar "|."
}
\score {
  \new PianoStaff <<
    \new Staff = "upper" \upper
    \new Staff = "lower" \lower
  >>
  \layout { }
  \midi { }
}
