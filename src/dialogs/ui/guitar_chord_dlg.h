#pragma once
// The Guitar Chord dialog (210) over the form of its rules: the label
// controls, the library record shown for the label with its diagram, the
// index, the variants, the primary mark, the scale and the library's
// buttons. The edit sheet and the library management dialog are
// replaceable (tests); the sheet's buttons stay disabled without a sheet.
#include <QImage>
#include <functional>
#include <memory>

#include "dialogs/guitar_chord_form.h"
#include "platform/ui/dialog.h"

class CGuchMainDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 210;
  static constexpr int kChange = 1024;
  static constexpr int kDelete = 1025;
  static constexpr int kFile = 1026;
  static constexpr int kReorder = 1027;
  static constexpr int kAdd = 1029;
  static constexpr int kRootSharp = 1040;
  static constexpr int kRootFlat = 1041;
  static constexpr int kBassSharp = 1042;
  static constexpr int kBassFlat = 1043;
  static constexpr int kLongTonality = 1044;
  static constexpr int kPrimary = 1045;
  static constexpr int kDiagram = 1088;
  static constexpr int kIndexLabel = 1089;
  static constexpr int kVariants = 1090;
  static constexpr int kRoot = 1136;
  static constexpr int kBass = 1137;
  static constexpr int kTonality = 1138;
  static constexpr int kExtension = 1139;
  static constexpr int kAugmentation = 1140;
  static constexpr int kDisplay = 1141;
  static constexpr int kPreview = 1152;
  static constexpr int kIndexEdit = 1153;
  static constexpr int kScaleEdit = 1154;
  static constexpr int kSlider = 1168;
  static constexpr int kIndexSpin = 1169;
  static constexpr int kScaleSpin = 1170;

  // The edit sheet on a chord (add mode or change mode): true on OK; in add
  // mode `added` counts the records it appended to the library.
  using ChordSheet = std::function<bool(bool addMode, CGuitarChunkData& chord,
                                        CGuchLibrary& library, int32_t& added)>;
  // The library management dialog: its end code.
  using LibraryManager = std::function<int32_t(CGuchLibrary& library)>;

  // The library is loaded from its default files when it is empty.
  CGuchMainDlg(const CGuitarChunkData& chord, int32_t displayMode, IPropertiesOwner* options,
               CGuchLibrary& library, QWidget* parent = nullptr);

  void SetChordSheet(ChordSheet sheet) { m_sheet = std::move(sheet); }
  void SetLibraryManager(LibraryManager manager) { m_manager = std::move(manager); }
  // A command run as soon as the dialog shows (-1: none); with kChange the
  // dialog ends with the sheet's OK or Cancel.
  void SetStartCommand(int command) { m_startCommand = command; }
  const CGuitarChordForm& GetForm() const { return *m_form; }
  const QImage& GetDiagram() const { return m_diagram; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;

 private:
  void FillLabelControls();
  void RelabelTonality();
  void OnLabelChanged();
  void ShowRecordState();
  void DrawDiagram();
  void OnIndexTyped();
  void OnScaleTyped();
  void OnSheet(bool addMode);
  void CloseLibrary();

  std::unique_ptr<CGuitarChordForm> m_form;
  ChordSheet m_sheet;
  LibraryManager m_manager;
  QImage m_diagram;
  bool m_filling = false;
  int m_startCommand = -1;
};

// The Guitar Chord Library command: the dialog on the last used chord and
// the default library, over the document's options (chord names follow
// its notation; the scale and tonality form are its options). Changes of
// the library are kept whichever button ends it.
void RunGuitarChordLibraryBrowser(IPropertiesOwner* documentOptions, QWidget* parent);

// The dialog for the chord symbols' library lookup: the preview and the
// index as chosen on OK.
bool RunGuitarChordLibraryDialog(CGuitarChordChunk& preview, CGuchLibrary& library, int32_t& index);
