#pragma once
// Parameters: the typed, validated value of one event-list column or
// event-dialog field. An event makes one for a column; its owner shows the
// text, restricts typing to the allowed characters, lets it make an
// in-place editor (through the editor factory the user interface installs),
// reads the edited value back and applies it, which hands it to the event
// as an undoable change.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMidi;
class CMidiNote;
class CMidiTrackEvent;
class COperationManager;
struct CRect;
class CWnd;

// What an in-place editor shows: an edit box, or a drop-down list of items
// with one selected (the colour list colours its items by channel or, in
// voice mode, by score voice).
struct TMidiParamEditorLayout {
  enum Kind { kNone, kEdit, kCombo, kColorCombo };
  Kind kind = kNone;
  std::vector<std::string> items;
  int selection = -1;
  bool voiceMode = false;         // colour list: the items are score voices
  std::vector<uint32_t> colours;  // colour list: one per item, as stored (0x00BBGGRR)
};

// An editor made for a parameter, as the parameter reads it back.
class IMidiParamEditor {
 public:
  virtual ~IMidiParamEditor() = default;
  virtual bool IsCombo() const = 0;
  virtual int GetSelection() const = 0;
  virtual std::string GetText() const = 0;
};

// Made by the user interface: the control for a parameter's editor.
class IMidiParamEditorFactory {
 public:
  virtual ~IMidiParamEditorFactory() = default;
  virtual IMidiParamEditor* CreateEditor(const TMidiParamEditorLayout& layout, const CRect& rect,
                                         CWnd* parent, int controlId) = 0;
};

class CMidiParam {
 public:
  CMidiParam(CMidiTrackEvent* event, int32_t column, std::string caption);
  virtual ~CMidiParam() = default;
  CMidiParam(const CMidiParam&) = delete;
  CMidiParam& operator=(const CMidiParam&) = delete;

  CMidiTrackEvent* GetEvent() const { return m_pEvent; }
  int32_t GetColumn() const { return m_column; }
  const std::string& GetCaption() const { return m_caption; }
  // 1: notated times, durations and velocities; else sounding.
  int32_t GetNotated() const { return m_notated; }
  void SetNotated(int32_t notated) { m_notated = notated; }

  // Empty: any character.
  virtual std::string GetAllowedChars() const { return {}; }
  virtual std::string GetText() const { return {}; }
  virtual bool IsValidText(const std::string& text) const = 0;
  // False when the text was refused; the value stays.
  virtual bool SetText(const std::string& text) = 0;
  virtual bool IsModified() const { return true; }

  virtual TMidiParamEditorLayout GetEditorLayout() const { return {}; }
  // The factory's editor for the layout; null without a factory or for a
  // parameter without editor.
  IMidiParamEditor* CreateEditor(const CRect& rect, CWnd* parent, int controlId) const;
  virtual bool ReadFromEditor(const IMidiParamEditor& editor);
  // Nothing (false) without event or when not modified; else the event's
  // undoable change, then the value is read back from the event.
  bool Apply(COperationManager& manager);
  virtual void Reload();

  static void SetEditorFactory(IMidiParamEditorFactory* factory);

 protected:
  // The event's model; null without event or outside one.
  const CMidi* GetMidi() const;

 private:
  int32_t m_column;
  std::string m_caption;
  CMidiTrackEvent* m_pEvent;
  int32_t m_notated = 1;
};

class CMidiNumericParam : public CMidiParam {
 public:
  CMidiNumericParam(int32_t value, CMidiTrackEvent* event, int32_t column, std::string caption,
                    int32_t radix = 10);
  std::string GetAllowedChars() const override;
  std::string GetText() const override;
  bool IsValidText(const std::string& text) const override;
  bool SetText(const std::string& text) override;
  bool IsModified() const override { return m_value != m_loadedValue; }
  TMidiParamEditorLayout GetEditorLayout() const override;
  bool ReadFromEditor(const IMidiParamEditor& editor) override;
  void Reload() override;

  virtual int32_t GetValue() const { return m_value; }
  virtual bool IsInRange(int32_t value) const {
    (void)value;
    return true;
  }
  virtual void SetValue(int32_t value) { m_value = value; }
  int32_t GetLoadedValue() const { return m_loadedValue; }

 protected:
  // Value and loaded value at once (a reload from the event).
  void Load(int32_t value) {
    SetValue(value);
    m_loadedValue = m_value;
  }
  // strtol in the radix: false when nothing numeric was read.
  bool Parse(const std::string& text, int32_t& value) const;
  int32_t GetRadix() const { return m_radix; }

 private:
  int32_t m_value;
  int32_t m_loadedValue;
  int32_t m_radix;
};

class CMidiNumericBoundParam : public CMidiNumericParam {
 public:
  // A display setting id switches a percent display when the setting is 0.
  CMidiNumericBoundParam(int32_t value, int32_t min, int32_t max, CMidiTrackEvent* event,
                         int32_t column, std::string caption, int32_t radix = 10,
                         int32_t displaySetting = 0);
  std::string GetText() const override;
  bool SetText(const std::string& text) override;
  bool ReadFromEditor(const IMidiParamEditor& editor) override;
  bool IsInRange(int32_t value) const override { return value >= m_min && value <= m_max; }
  void SetValue(int32_t value) override;
  int32_t GetMin() const { return m_min; }
  int32_t GetMax() const { return m_max; }

 protected:
  void SetMax(int32_t max) { m_max = max; }

 private:
  bool ShowsPercent() const;
  int32_t m_min;
  int32_t m_max;
  int32_t m_displaySetting;
};

// A channel (0..15), or a score voice (0..3) for an event of a track with
// a score twin.
class CMidiChannelParam : public CMidiNumericBoundParam {
 public:
  CMidiChannelParam(int32_t value, CMidiTrackEvent* event, int32_t column, std::string caption);
  std::string GetAllowedChars() const override { return {}; }
  TMidiParamEditorLayout GetEditorLayout() const override;
  void Reload() override;
  bool IsVoiceMode() const { return m_voiceMode; }

 private:
  bool m_voiceMode = false;
};

class CMidiInstrumentParam : public CMidiNumericBoundParam {
 public:
  CMidiInstrumentParam(int32_t program, CMidiTrackEvent* event, int32_t column,
                       std::string caption);
  std::string GetAllowedChars() const override { return {}; }
  TMidiParamEditorLayout GetEditorLayout() const override;
  void Reload() override;
};

class CMidiPitchParam : public CMidiNumericBoundParam {
 public:
  CMidiPitchParam(int32_t key, CMidiTrackEvent* event, int32_t column, std::string caption);
  std::string GetAllowedChars() const override { return {}; }
  TMidiParamEditorLayout GetEditorLayout() const override;
  bool ReadFromEditor(const IMidiParamEditor& editor) override;
  void Reload() override;
};

class CMidiKeySignatureParam : public CMidiNumericBoundParam {
 public:
  CMidiKeySignatureParam(CMidiTrackEvent* event, int32_t column, std::string caption);
  std::string GetAllowedChars() const override { return {}; }
  std::string GetText() const override;
  TMidiParamEditorLayout GetEditorLayout() const override;
  bool ReadFromEditor(const IMidiParamEditor& editor) override;
  void Reload() override;
};

class CMidiTonalityParam : public CMidiNumericBoundParam {
 public:
  CMidiTonalityParam(CMidiTrackEvent* event, int32_t column, std::string caption);
  std::string GetAllowedChars() const override { return {}; }
  std::string GetText() const override;
  TMidiParamEditorLayout GetEditorLayout() const override;
  void Reload() override;
};

class CMidiMetrumNumerator : public CMidiNumericBoundParam {
 public:
  CMidiMetrumNumerator(CMidiTrackEvent* event, int32_t column, std::string caption);
  std::string GetAllowedChars() const override { return {}; }
  TMidiParamEditorLayout GetEditorLayout() const override;
  void Reload() override;
};

class CMidiMetrumDenominator : public CMidiNumericBoundParam {
 public:
  CMidiMetrumDenominator(CMidiTrackEvent* event, int32_t column, std::string caption);
  std::string GetAllowedChars() const override { return {}; }
  TMidiParamEditorLayout GetEditorLayout() const override;
  bool ReadFromEditor(const IMidiParamEditor& editor) override;
  void Reload() override;
};

// An absolute tick, shown and typed as the model's time texts.
class CMidiTimeParam : public CMidiNumericParam {
 public:
  CMidiTimeParam(CMidiTrackEvent* event, int32_t column, std::string caption);
  std::string GetAllowedChars() const override;
  std::string GetText() const override;
  bool IsValidText(const std::string& text) const override;
  bool SetText(const std::string& text) override;
  void SetValue(int32_t value) override;
  void Reload() override;

 protected:
  bool InTicks() const;
};

// A note's whole duration, shown and typed in bars, beats and ticks of its
// bar (from 0).
class CMidiDurationParam : public CMidiTimeParam {
 public:
  CMidiDurationParam(CMidiTrackEvent* note, int32_t column, std::string caption);
  std::string GetText() const override;
  bool IsValidText(const std::string& text) const override;
  bool SetText(const std::string& text) override;
  void Reload() override;
};

class CMidiStringParam : public CMidiParam {
 public:
  // A negative length: no limit.
  CMidiStringParam(std::string text, CMidiTrackEvent* event, int32_t column, std::string caption,
                   int32_t maxLength);
  std::string GetText() const override { return m_text; }
  bool IsValidText(const std::string&) const override { return true; }
  bool SetText(const std::string& text) override;
  bool IsModified() const override { return m_text != m_loadedText; }
  TMidiParamEditorLayout GetEditorLayout() const override;
  bool ReadFromEditor(const IMidiParamEditor& editor) override;
  void Reload() override;

 private:
  std::string m_text;
  std::string m_loadedText;
  int32_t m_maxLength;
};

// Bytes typed as upper-case hexadecimal pairs separated by blanks.
class CMidiHexDataParam : public CMidiParam {
 public:
  CMidiHexDataParam(std::vector<uint8_t> bytes, CMidiTrackEvent* event, int32_t column,
                    std::string caption, int32_t maxLength = -1);
  std::string GetAllowedChars() const override { return "0123456789ABCDEF "; }
  std::string GetText() const override;
  bool IsValidText(const std::string& text) const override;
  bool SetText(const std::string& text) override;
  bool IsModified() const override { return m_bytes != m_loadedBytes; }
  bool ReadFromEditor(const IMidiParamEditor& editor) override;
  void Reload() override;
  const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
  // Kept for the owners; parsing takes whatever the text holds.
  int32_t GetMaxLength() const { return m_maxLength; }

 private:
  std::vector<uint8_t> m_bytes;
  std::vector<uint8_t> m_loadedBytes;
  int32_t m_maxLength;
};
