\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "a4") indent = 0 }
% Key and time changes at the starts of lines, announced at the ends of the
% lines before; a tie, a slur and a hairpin run across the breaks.
\fixed c' {
  \clef treble \key g \major \time 3/4
  g4\< a b | c'2 d'4 | e'4( d' c' | b2.\! ~ | \break
  \key f \major \time 2/4
  b4) a8 g | f e d c | \tuplet 3/2 { f8 g a } bes4\> | a2\! ~ | \break
  a4 g | \key d \major \time 6/8 fis8 g a b4. | a4.~ a8 g fis | e4. d4. \bar "|."
}
