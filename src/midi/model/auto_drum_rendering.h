#pragma once
// The automatic drum track plays the score's drum plan: each measure holds
// the notes of the pattern bar that its plan entry's style plays there.
class CMidiSystem;
class CMidiTrack;

// Renders the track's measures from the bar on (nothing without a score
// or a bar). A style that cannot be read, or whose name could not be a file
// name, plays silence; such a name is reported once.
void RenderAutoDrumMeasures(CMidiTrack& track, CMidiSystem* from);
