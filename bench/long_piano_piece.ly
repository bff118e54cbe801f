% A piano piece repeated 6,400 times, for LilyPond to write a MIDI file of
% about 5 MB (576,000 notes, 3 tracks, note-offs as note-ons of velocity 0,
% sustain pedal) that the MIDI reader is measured on beside the generated
% files: lilypond -s -o /tmp/long_piano_piece bench/long_piano_piece.ly
\version "2.24.0"
rh = \relative c'' {
  \tempo 4 = 96
  \repeat unfold 6400 {
    <e g c>8\p( d c b a4 g) | f'16 e d c b a g f e4 r |
    \tuplet 3/2 { c'8 e g } c4~ c8 b a g | <f a d>2\< <g b e>4\! r8 g |
    \tuplet 3/2 { a8 b c } d16 c b a g4 <e g c> | c'4.\f b8 a g f e |
  }
}
lh = \relative c {
  \clef bass
  \repeat unfold 6400 {
    c8\sustainOn g' e' g, c,\sustainOff g' e' g, | f, c' a' c, g d' b' d, |
    <c, c'>2 <e e'>4 <f f'> | d8 a' f' a, g, d' b' d, |
    c8 g' e' g, a, e' c' e, | f,4 a c e |
  }
}
\score {
  \new PianoStaff <<
    \new Staff \with { midiInstrument = "acoustic grand" } \rh
    \new Staff \with { midiInstrument = "acoustic grand" } \lh
  >>
  \midi { }
}
