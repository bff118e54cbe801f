#pragma once
// The note-entry palettes' tools, by command id: the one list of them, and
// every other file names a tool by its constant here. A tool's id is also
// the id of its string resource, which gives the tool's name and tooltip;
// the comment beside each constant is that name (the tools tests hold the
// two together and find any tool id written as a bare number elsewhere).
// The ids run without a gap from kFirstTool to kLastTool: the palette set
// keeps one state byte per id, and the chunks answer a tool id for what
// they show.

namespace nv {

// Notes, breve to 1/128, then the cluster, beams and grace note.
inline constexpr int kToolBreveNote = 16400;                // Note 2/1
inline constexpr int kToolWholeNote = 16401;                // Note 1/1
inline constexpr int kToolHalfNote = 16402;                 // Note 1/2
inline constexpr int kToolQuarterNote = 16403;              // Note 1/4
inline constexpr int kToolEighthNote = 16404;               // Note 1/8
inline constexpr int kToolSixteenthNote = 16405;            // Note 1/16
inline constexpr int kToolThirtySecondNote = 16406;         // Note 1/32
inline constexpr int kToolSixtyFourthNote = 16407;          // Note 1/64
inline constexpr int kToolHundredTwentyEighthNote = 16408;  // Note 1/128
inline constexpr int kToolCluster = 16409;                  // Cluster
inline constexpr int kToolRightBeam = 16410;                // Right Beam
inline constexpr int kToolMiddleBeam = 16411;               // Middle Beam
inline constexpr int kToolLeftBeam = 16412;                 // Left Beam
inline constexpr int kToolGraceNote = 16413;                // Grace Note

// Ties, accidentals and the parenthesis round an accidental.
inline constexpr int kToolTie = 16414;          // Tie
inline constexpr int kToolMultipleTie = 16415;  // Multiple Tie
inline constexpr int kToolSharp = 16416;        // Sharp
inline constexpr int kToolDoubleSharp = 16417;  // Double Sharp
inline constexpr int kToolFlat = 16418;         // Flat
inline constexpr int kToolDoubleFlat = 16419;   // Double Flat
inline constexpr int kToolNatural = 16420;      // Natural
inline constexpr int kToolParenthesis = 16421;  // Parenthesis

// Rests, breve to 1/128, and the multiple-measure rest.
inline constexpr int kToolBreveRest = 16422;                // Rest 2/1
inline constexpr int kToolWholeRest = 16423;                // Rest 1/1
inline constexpr int kToolHalfRest = 16424;                 // Rest 1/2
inline constexpr int kToolQuarterRest = 16425;              // Rest 1/4
inline constexpr int kToolEighthRest = 16426;               // Rest 1/8
inline constexpr int kToolSixteenthRest = 16427;            // Rest 1/16
inline constexpr int kToolThirtySecondRest = 16428;         // Rest 1/32
inline constexpr int kToolSixtyFourthRest = 16429;          // Rest 1/64
inline constexpr int kToolHundredTwentyEighthRest = 16430;  // Rest 1/128
inline constexpr int kToolMultipleMeasureRest = 16431;      // Multiple-measure Rest

// Dots, articulations and ornaments; the one-note tremolos by strokes.
inline constexpr int kToolDot = 16432;              // Dot
inline constexpr int kToolDoubleDot = 16433;        // Double Dot
inline constexpr int kToolStaccato = 16434;         // Staccato
inline constexpr int kToolTenuto = 16435;           // Tenuto
inline constexpr int kToolLegato = 16436;           // Legato
inline constexpr int kToolAccent = 16437;           // Accent
inline constexpr int kToolSoftAccent = 16438;       // Soft Accent
inline constexpr int kToolFermata = 16439;          // Fermata
inline constexpr int kToolTrill = 16440;            // Trill
inline constexpr int kToolMordent = 16441;          // Mordent
inline constexpr int kToolInvertedMordent = 16442;  // Inverted Mordent
inline constexpr int kToolTremolo1 = 16443;         // Tremolo
inline constexpr int kToolTremolo2 = 16444;         // Tremolo
inline constexpr int kToolTremolo3 = 16445;         // Tremolo
inline constexpr int kToolTremolo4 = 16446;         // Tremolo

// Clefs (the four ottava clefs: treble up, treble down, bass up, bass down).
inline constexpr int kToolTrebleClef = 16447;             // Treble Clef
inline constexpr int kToolBassClef = 16448;               // Bass Clef
inline constexpr int kToolMezzosopranoClef = 16449;       // Mezzosoprano Clef
inline constexpr int kToolAltoClef = 16450;               // Alto Clef
inline constexpr int kToolTenorClef = 16451;              // Tenor Clef
inline constexpr int kToolTrebleClefOttavaAlta = 16452;   // Ottava Alta
inline constexpr int kToolTrebleClefOttavaBassa = 16453;  // Ottava Bassa
inline constexpr int kToolBassClefOttavaAlta = 16454;     // Ottava Alta
inline constexpr int kToolBassClefOttavaBassa = 16455;    // Ottava Bassa

// Barlines, repeats and jumps.
inline constexpr int kToolBarline = 16456;             // Barline
inline constexpr int kToolDoubleBarline = 16457;       // Double Barline
inline constexpr int kToolEndingBarline = 16458;       // Ending Barline
inline constexpr int kToolLeftRepeat = 16459;          // Left Repeat
inline constexpr int kToolRightRepeat = 16460;         // Right Repeat
inline constexpr int kToolDoubleRepeat = 16461;        // Double Repeat
inline constexpr int kToolDaCapoAlCoda = 16462;        // Da Capo al Coda
inline constexpr int kToolDaCapoAlFine = 16463;        // Da Capo Al Fine
inline constexpr int kToolDalSegnoAlCoda = 16464;      // Dal Segno al Coda
inline constexpr int kToolDaCapoAlSegno = 16465;       // Da Capo Al Segno
inline constexpr int kToolFine = 16466;                // Fine
inline constexpr int kToolSegno = 16467;               // Segno
inline constexpr int kToolStartOfAlternative = 16468;  // Start of alternative repetition
inline constexpr int kToolEndOfAlternative = 16469;    // End of alternative repetition
inline constexpr int kToolDalSegnoAlFine = 16470;      // Dal Segno al Fine
inline constexpr int kToolCoda = 16471;                // Coda
inline constexpr int kToolToCoda = 16472;              // To Coda
inline constexpr int kToolRepeatLastMeasure = 16473;   // Repeat last measure

// Time signatures (the eight fixed ones) and key signatures, sharps then flats.
inline constexpr int kToolCommonTime = 16474;      // Time Signature
inline constexpr int kToolCutTime = 16475;         // Time Signature
inline constexpr int kToolTwoTwoTime = 16476;      // Time Signature
inline constexpr int kToolTwoFourTime = 16477;     // Time Signature
inline constexpr int kToolThreeFourTime = 16478;   // Time Signature
inline constexpr int kToolFourFourTime = 16479;    // Time Signature
inline constexpr int kToolThreeEightTime = 16480;  // Time Signature
inline constexpr int kToolSixEightTime = 16481;    // Time Signature
inline constexpr int kToolKeyCMajor = 16482;       // C Major / A Minor
inline constexpr int kToolKeyGMajor = 16483;       // G Major / E Minor
inline constexpr int kToolKeyDMajor = 16484;       // D Major / B Minor
inline constexpr int kToolKeyAMajor = 16485;       // A Major / F# Minor
inline constexpr int kToolKeyEMajor = 16486;       // E Major / C# Minor
inline constexpr int kToolKeyBMajor = 16487;       // B Major / G# Minor
inline constexpr int kToolKeyFSharpMajor = 16488;  // F# Major / D# Minor
inline constexpr int kToolKeyCSharpMajor = 16489;  // C# Major / A# Minor
inline constexpr int kToolKeyFMajor = 16490;       // F Major / D Minor
inline constexpr int kToolKeyBFlatMajor = 16491;   // Bb Major / G Minor
inline constexpr int kToolKeyEFlatMajor = 16492;   // Eb Major / C Minor
inline constexpr int kToolKeyAFlatMajor = 16493;   // Ab Major / F Minor
inline constexpr int kToolKeyDFlatMajor = 16494;   // Db Major / Bb Minor
inline constexpr int kToolKeyGFlatMajor = 16495;   // Gb Major / Eb Minor
inline constexpr int kToolKeyCFlatMajor = 16496;   // Cb Major / Ab Minor

// The custom time signature and the tuplets.
inline constexpr int kToolCustomTimeSignature = 16497;  // Time Signature
inline constexpr int kToolDuplet = 16498;               // Duplet
inline constexpr int kToolTriplet = 16499;              // Triplet
inline constexpr int kToolQuadruplet = 16500;           // Quadruplet
inline constexpr int kToolQuintuplet = 16501;           // Quintuplet
inline constexpr int kToolSextuplet = 16502;            // Sextuplet
inline constexpr int kToolCustomRhythmicGroup = 16503;  // Custom Rhythmic Group

// Hairpins, the written crescendo and decrescendo, dynamics.
inline constexpr int kToolCrescendoHairpin = 16504;    // Crescendo
inline constexpr int kToolDecrescendoHairpin = 16505;  // Decrescendo
inline constexpr int kToolCrescendoWord = 16506;       // Crescendo
inline constexpr int kToolDecrescendoWord = 16507;     // Decrescendo
inline constexpr int kToolPpp = 16508;                 // ppp
inline constexpr int kToolPianissimo = 16509;          // Pianissimo
inline constexpr int kToolPiano = 16510;               // Piano
inline constexpr int kToolMezzopiano = 16511;          // Mezzopiano
inline constexpr int kToolMezzoforte = 16512;          // Mezzoforte
inline constexpr int kToolForte = 16513;               // Forte
inline constexpr int kToolFortissimo = 16514;          // Fortissimo
inline constexpr int kToolFff = 16515;                 // fff
inline constexpr int kToolSforzato = 16516;            // Sforzato
inline constexpr int kToolSforzando = 16517;           // Sforzando

// Tempo words, changes and the metronome mark.
inline constexpr int kToolLento = 16518;          // Lento
inline constexpr int kToolLargo = 16519;          // Largo
inline constexpr int kToolAdagio = 16520;         // Adagio
inline constexpr int kToolAndante = 16521;        // Andante
inline constexpr int kToolAllegro = 16522;        // Allegro
inline constexpr int kToolAllegretto = 16523;     // Allegretto
inline constexpr int kToolPresto = 16524;         // Presto
inline constexpr int kToolPrestissimo = 16525;    // Prestissimo
inline constexpr int kToolRitenuto = 16526;       // Ritenuto
inline constexpr int kToolAccelerando = 16527;    // Accelerando
inline constexpr int kToolMetronomeMark = 16528;  // Metronome Mark

// Text, lyric, chord, pedals and rehearsal marks 0 to 9.
inline constexpr int kToolText = 16529;              // Text
inline constexpr int kToolLyric = 16530;             // Lyric
inline constexpr int kToolGuitarChord = 16531;       // Guitar chord
inline constexpr int kToolPedalMark = 16532;         // Pedal
inline constexpr int kToolPedalRelease = 16533;      // Pedal
inline constexpr int kToolPedalNotchedLine = 16534;  // Pedal
inline constexpr int kToolPedalPlainLine = 16535;    // Pedal
inline constexpr int kToolRehearsalMark0 = 16536;    // Rehearsal mark
inline constexpr int kToolRehearsalMark1 = 16537;    // Rehearsal mark
inline constexpr int kToolRehearsalMark2 = 16538;    // Rehearsal mark
inline constexpr int kToolRehearsalMark3 = 16539;    // Rehearsal mark
inline constexpr int kToolRehearsalMark4 = 16540;    // Rehearsal mark
inline constexpr int kToolRehearsalMark5 = 16541;    // Rehearsal mark
inline constexpr int kToolRehearsalMark6 = 16542;    // Rehearsal mark
inline constexpr int kToolRehearsalMark7 = 16543;    // Rehearsal mark
inline constexpr int kToolRehearsalMark8 = 16544;    // Rehearsal mark
inline constexpr int kToolRehearsalMark9 = 16545;    // Rehearsal mark

// Ottava signs, turn, bowings, breath, decel., percussion clef, pppp and
// ffff, arpeggio, glissando, fortepiano, the short jumps, septuplet, a
// tempo and expression.
inline constexpr int kToolOttavaAlto = 16546;      // Ottava alto
inline constexpr int kToolOttavaBasso = 16547;     // Ottava basso
inline constexpr int kToolTurn = 16548;            // Turn
inline constexpr int kToolDownBow = 16549;         // Down Bow
inline constexpr int kToolUpBow = 16550;           // Up Bow
inline constexpr int kToolBreath = 16551;          // Breath
inline constexpr int kToolDecel = 16552;           // decel.
inline constexpr int kToolPercussionClef = 16553;  // Percussion Clef
inline constexpr int kToolPppp = 16554;            // pppp
inline constexpr int kToolFfff = 16555;            // ffff
inline constexpr int kToolArpeggio = 16556;        // Arpeggio
inline constexpr int kToolGlissando = 16557;       // Glissando
inline constexpr int kToolFortepiano = 16558;      // Fortepiano
inline constexpr int kToolDaCapo = 16559;          // Da Capo
inline constexpr int kToolDalSegno = 16560;        // Dal Segno
inline constexpr int kToolSeptuplet = 16561;       // Septuplet
inline constexpr int kToolATempo = 16562;          // a tempo
inline constexpr int kToolExpression = 16563;      // Expression

// Two-note tremolos by strokes.
inline constexpr int kToolTwoNoteTremolo1 = 16564;  // Tremolo
inline constexpr int kToolTwoNoteTremolo2 = 16565;  // Tremolo
inline constexpr int kToolTwoNoteTremolo3 = 16566;  // Tremolo
inline constexpr int kToolTwoNoteTremolo4 = 16567;  // Tremolo

inline constexpr int kFirstTool = kToolBreveNote;
inline constexpr int kLastTool = kToolTwoNoteTremolo4;

}  // namespace nv
