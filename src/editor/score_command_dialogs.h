#pragma once
// The dialogs of the editor's score-wide commands, as the editor sees them:
// what it passes in and reads back. Each Run answers false for Cancel, and
// the editor then reads nothing back. Tests answer with scripts.
#include <cstdint>
#include <string>
#include <vector>

#include "model/auto_drum_track_list.h"
#include "model/new_part_settings.h"
#include "model/percussion_map.h"
#include "model/text_style_mgr.h"

// Unify Signatures.
struct TUnifyScoreForm {
  enum KeyBasis { kTopmostStaffLine = 0, kFirstMeasure = 1 };
  bool unifyKeys = true;
  int32_t keyBasis = kTopmostStaffLine;
  bool unifyTimes = false;
  bool unifyClefs = false;
  bool parseForChanges = false;
  // "Do not launch ... after Recognition"
  bool doNotLaunch = false;
};

// The score header: title, composer and the part's name, whether the part
// shows title and composer, and the two text styles they are set in.
struct TScoreHeaderForm {
  std::string title;
  std::string composer;
  std::string partName;
  bool showTitle = false;
  bool showComposer = false;
  tagETextStyle titleStyle{};
  tagETextStyle composerStyle{};
};

// The automatic drum track: the plan and the part it plays with (an index
// into the part names; -1 none).
struct TAutoDrumTrackForm {
  CAutoDrumTrackList plan;
  std::vector<std::string> partNames;
  int32_t part = -1;
};

class IScoreCommandDialogs {
 public:
  virtual ~IScoreCommandDialogs() = default;
  virtual bool RunUnifyScore(TUnifyScoreForm& form) = 0;
  virtual bool RunScoreHeader(TScoreHeaderForm& form) = 0;
  virtual bool RunDrumSet(TPercussionMap& map) = 0;
  virtual bool RunAutoDrumTrack(TAutoDrumTrackForm& form) = 0;
  // The new-document settings of a part inserted into the score.
  virtual bool RunNewPart(TNewPartSettings& settings) = 0;
};
