#pragma once
// The score view's Associate Image Files command: the dialog over every
// part's pages, the changed associations written into the score, the
// window split to show the images, and the views told.
class CNotevander4View;

inline constexpr unsigned kAssociateImagesCommand = 32814;

// False when the dialog was cancelled.
bool RunAssociateImagesCommand(CNotevander4View& view);
