#pragma once
// The score editor's dialogs on screen: each request opens its dialog over
// the form and hands back what OK leaves in it.
#include "editor/measure_symbol_editing.h"
#include "editor/page_settings_commands.h"
#include "editor/property_dialogs.h"
#include "editor/score_command_dialogs.h"

class IPropertiesOwner;
class QWidget;

class CEditDialogs : public IEditDialogs,
                     public IMeasureSymbolDialogs,
                     public IPageSettingsDialogs,
                     public IScoreCommandDialogs {
 public:
  // The preferences hold whether hiding a staff asks first (null: never).
  explicit CEditDialogs(QWidget* parent = nullptr, IPropertiesOwner* preferences = nullptr)
      : m_pParent(parent), m_pPreferences(preferences) {}

  bool RunSliderProperties(TSliderPropertiesForm& form) override;
  bool RunKeySignatureProperties(TKeySignatureForm& form) override;
  bool RunTimeSignatureProperties(TTimeSignatureForm& form) override;
  bool RunBarlineProperties(TBarlineForm& form) override;
  bool RunTupletProperties(TTupletForm& form) override;
  bool RunStaffProperties(TStaffPropertiesForm& form) override;
  bool RunGoTo(TGoToForm& form) override;
  bool RunAddEmptyPages(TAddEmptyPagesForm& form) override;
  bool RunDurationProperties(TDurationPropertiesForm& form) override;
  bool RunExpression(TExpressionForm& form) override;
  bool RunBracketing(TBracketTable& table) override;

  // Symbols in measures.
  bool RunTempoMark(CTempoMarkChunk::TTempo& tempo) override;
  bool RunEndings(int32_t& mask) override;
  bool RunGuitarChord(CGuitarChordChunk& chord, bool newChord) override;
  CGuitarChunkData GetLastGuitarChord() const override;
  void SetLastGuitarChord(const CGuitarChunkData& chord) override;
  bool RunArpeggioProperties(TArpeggioForm& form) override;
  bool RunTrillProperties(TTrillForm& form) override;
  bool ConfirmMessage(uint32_t stringId) override;

  // Page settings and Format Score (lengths in the unit the preferences
  // choose).
  PageSetupResult RunPageSetup(TPageSetupForm& form) override;
  bool RunFormatScore(TFormatScoreForm& form) override;

  // The score-wide commands.
  bool RunUnifyScore(TUnifyScoreForm& form) override;
  bool RunScoreHeader(TScoreHeaderForm& form) override;
  bool RunDrumSet(TPercussionMap& map) override;
  bool RunAutoDrumTrack(TAutoDrumTrackForm& form) override;
  bool RunNewPart(TNewPartSettings& settings) override;

 private:
  QWidget* m_pParent;
  IPropertiesOwner* m_pPreferences;
};
