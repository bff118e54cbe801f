#pragma once
// "Event": every value of one MIDI event at once, with the editors of its
// params over the template's place-holders. The values are the notated
// ones, as everywhere the MIDI views edit. OK applies them as one step
// "Change midi event".
#include <memory>
#include <vector>

#include "midi/model/midi_param.h"
#include "platform/ui/dialog.h"

class CMidiTrackEvent;

class CMidiEventDialog : public CDialog, public IMidiParamEditorFactory {
 public:
  static constexpr uint32_t kTemplateId = 20600;
  static constexpr int kFieldPlaces = 9;

  explicit CMidiEventDialog(CMidiTrackEvent& event, QWidget* parent = nullptr);
  ~CMidiEventDialog() override;
  const CMidiTrackEvent& GetEvent() const { return m_event; }

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  // The editor of an event column (1 to 9); null without one.
  QWidget* GetEditor(int column) const;
  IMidiParamEditor* CreateEditor(const TMidiParamEditorLayout& layout, const CRect& rect,
                                 CWnd* parent, int controlId) override;

 private:
  void DestroyEditors();

  CMidiTrackEvent& m_event;
  int32_t m_valueMode = 1;
  std::vector<std::unique_ptr<CMidiParam>> m_params;
  std::vector<QWidget*> m_editors;
  CMidiParam* m_pCreating = nullptr;
};
