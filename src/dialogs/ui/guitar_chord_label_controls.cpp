/*
 * Fills, shows and reads the controls that make up a chord label, for whichever dialog carries
 * them. FillLists has to run first, because Show and Read translate between list positions and the
 * note codes of a chord. Connect then reports changes through one callback, and its receiver can
 * call Read for the whole label. No state is kept here: the controls hold it all, and a list or
 * text box the dialog lacks is skipped.
 */
#include "dialogs/ui/guitar_chord_label_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <array>
#include <cstring>

#include "notation/guitar_chord_chunk.h"
#include "platform/ui/dialog.h"

namespace guch_label {
namespace {

// Plain letters: the lists choose by position (item = note - 1), and a
// letter set in by blanks reads as a staircase down the list.
constexpr std::array<const char*, 7> kLabelRootItems = {"C", "D", "E", "F", "G", "A", "B"};
// RelabelTonality maps these to list items by position, so the box must be filled from this array
// and in this order.
constexpr std::array<const char*, 5> kLabelTonalities = {"", "maj", "min", "dim", "aug"};
constexpr std::array<const char*, 6> kLabelExtensions = {"", "6", "7", "9", "11", "13"};
constexpr std::array<const char*, 15> kLabelAugmentations = {
    "",   "(b5)", "(#5)", "(add9)", "(add13)", "-5",  "+5",    "#7",
    "-9", "+9",   "+11",  "#",      "b",       "sus", "(maj7)"};

void AddLabelItems(QComboBox* box, const auto& items) {
  if (!box) return;
  for (const char* item : items) box->addItem(item);
}

std::string LabelEditText(const QComboBox* box) {
  return box ? box->currentText().toStdString() : std::string();
}

}  // namespace

void FillLists(CDialog& dialog) {
  AddLabelItems(dialog.GetDlgItemAs<QComboBox>(kRoot), kLabelRootItems);
  if (auto* bass = dialog.GetDlgItemAs<QComboBox>(kBass)) {
    // This extra first item makes a bass position equal to its letter code, with 0 for no bass.
    // The root list has no such item, so its positions are one less than the code.
    bass->addItem("none");
    AddLabelItems(bass, kLabelRootItems);
  }
  for (int id : {kTonality, kExtension, kAugmentation})
    if (auto* box = dialog.GetDlgItemAs<QComboBox>(id)) {
      // NoInsert keeps Enter from adding typed text to the list, which would upset the fixed
      // items.
      box->setEditable(true);
      box->setInsertPolicy(QComboBox::NoInsert);
    }
  AddLabelItems(dialog.GetDlgItemAs<QComboBox>(kTonality), kLabelTonalities);
  AddLabelItems(dialog.GetDlgItemAs<QComboBox>(kExtension), kLabelExtensions);
  AddLabelItems(dialog.GetDlgItemAs<QComboBox>(kAugmentation), kLabelAugmentations);
}

void RelabelTonality(CDialog& dialog, bool longForm) {
  auto* box = dialog.GetDlgItemAs<QComboBox>(kTonality);
  if (!box) return;
  // The text is saved first because renaming the current item of an editable box also replaces its
  // edit text.
  const QString typed = box->currentText();
  // Items are rebuilt from the constant array, not from their present text, so switching back and
  // forth loses nothing.
  for (int i = 0; i < box->count() && i < static_cast<int>(kLabelTonalities.size()); ++i)
    box->setItemText(i, QString::fromStdString(NormalizeChordQuality(
                            kLabelTonalities[static_cast<size_t>(i)], longForm)));
  box->setEditText(QString::fromStdString(NormalizeChordQuality(typed.toStdString(), longForm)));
}

// Letter code 3 selects root position 2 and bass position 3, both "E". A root code without a
// letter gives -1, which clears the selection.
void Show(CDialog& dialog, const CGuitarChunkData& chord, bool longForm) {
  if (auto* root = dialog.GetDlgItemAs<QComboBox>(kRoot))
    root->setCurrentIndex((chord.root & CGuitarChunkData::kLetterMask) - 1);
  dialog.CheckDlgButton(kRootSharp, (chord.root & CGuitarChunkData::kSharp) ? 1 : 0);
  dialog.CheckDlgButton(kRootFlat, (chord.root & CGuitarChunkData::kFlat) ? 1 : 0);
  if (auto* bass = dialog.GetDlgItemAs<QComboBox>(kBass))
    bass->setCurrentIndex(chord.bass & CGuitarChunkData::kLetterMask);
  dialog.CheckDlgButton(kBassSharp, (chord.bass & CGuitarChunkData::kSharp) ? 1 : 0);
  dialog.CheckDlgButton(kBassFlat, (chord.bass & CGuitarChunkData::kFlat) ? 1 : 0);
  // This writes the tonality edit text as well, so it must come before the chord's own quality is
  // set below.
  RelabelTonality(dialog, longForm);
  // The chord's text fields are fixed arrays; strnlen stops at the array's end when no terminating
  // zero is found.
  const auto field = [](const char* text, size_t size) {
    return QString::fromStdString(std::string(text, strnlen(text, size)));
  };
  if (auto* box = dialog.GetDlgItemAs<QComboBox>(kTonality))
    box->setEditText(QString::fromStdString(NormalizeChordQuality(
        std::string(chord.quality, strnlen(chord.quality, sizeof chord.quality)), longForm)));
  if (auto* box = dialog.GetDlgItemAs<QComboBox>(kExtension))
    box->setEditText(field(chord.suffix1, sizeof chord.suffix1));
  if (auto* box = dialog.GetDlgItemAs<QComboBox>(kAugmentation))
    box->setEditText(field(chord.suffix2, sizeof chord.suffix2));
}

// The inverse of Show: root position 4 with the sharp box ticked gives letter 5, a G, combined
// with kSharp. With no note chosen the code stays 0 and its accidental boxes are ignored.
TLabelCodes Read(const CDialog& dialog) {
  TLabelCodes codes;
  const auto* root = dialog.GetDlgItemAs<QComboBox>(kRoot);
  const auto* bass = dialog.GetDlgItemAs<QComboBox>(kBass);
  if (root && root->currentIndex() >= 0) {
    codes.root = static_cast<uint8_t>(root->currentIndex() + 1);
    if (dialog.IsDlgButtonChecked(kRootSharp)) codes.root |= CGuitarChunkData::kSharp;
    if (dialog.IsDlgButtonChecked(kRootFlat)) codes.root |= CGuitarChunkData::kFlat;
  }
  if (bass && bass->currentIndex() > 0) {
    codes.bass = static_cast<uint8_t>(bass->currentIndex());
    if (dialog.IsDlgButtonChecked(kBassSharp)) codes.bass |= CGuitarChunkData::kSharp;
    if (dialog.IsDlgButtonChecked(kBassFlat)) codes.bass |= CGuitarChunkData::kFlat;
  }
  codes.quality = LabelEditText(dialog.GetDlgItemAs<QComboBox>(kTonality));
  codes.suffix1 = LabelEditText(dialog.GetDlgItemAs<QComboBox>(kExtension));
  codes.suffix2 = LabelEditText(dialog.GetDlgItemAs<QComboBox>(kAugmentation));
  return codes;
}

// Each connection keeps its own copy of the callback, so the caller's object need not live on. The
// dialog is the context object, which ends the connections when it is destroyed.
void Connect(CDialog& dialog, const std::function<void()>& changed) {
  for (int id : {kRoot, kBass})
    if (auto* box = dialog.GetDlgItemAs<QComboBox>(id))
      QObject::connect(box, qOverload<int>(&QComboBox::activated), &dialog,
                       [changed] { changed(); });
  for (int id : {kTonality, kExtension, kAugmentation})
    if (auto* box = dialog.GetDlgItemAs<QComboBox>(id)) {
      // Unlike activated, this signal also fires when code sets the text, so the callback needs
      // its own guard during Show. Picking a list item can call it twice, once per signal.
      QObject::connect(box, &QComboBox::editTextChanged, &dialog, [changed] { changed(); });
      QObject::connect(box, qOverload<int>(&QComboBox::activated), &dialog,
                       [changed] { changed(); });
    }
  for (const std::pair<int, int>& pair :
       {std::pair{kRootSharp, kRootFlat}, std::pair{kRootFlat, kRootSharp},
        std::pair{kBassSharp, kBassFlat}, std::pair{kBassFlat, kBassSharp}}) {
    const int partner = pair.second;
    if (auto* box = dialog.GetDlgItemAs<QAbstractButton>(pair.first))
      QObject::connect(box, &QAbstractButton::clicked, &dialog,
                       [&dialog, partner, changed](bool checked) {
                         // The partner is cleared before the callback, so that Read never sees
                         // both accidentals from a click. Clearing it emits no clicked signal, so
                         // the pair does not call each other in turn.
                         if (checked) dialog.CheckDlgButton(partner, 0);
                         changed();
                       });
  }
}

}  // namespace guch_label
