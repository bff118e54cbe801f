/*
 * Adds a tempo slider that sends a tempo message for every value change and returns to its rest
 * value when let go.
 */
#include "app/ui/mini_console.h"

#include <QSlider>
#include <QToolBar>

#include "app/tempo_slider.h"
#include "midi/playback/timer_binding.h"
#include "platform/command_resources.h"

namespace {

constexpr uint32_t kTempoSliderCommand = 1175;

}  // namespace

void AddTempoSlider(QToolBar& bar, std::function<void(uint32_t)> post) {
  auto* slider = new QSlider(Qt::Horizontal, &bar);
  slider->setRange(0, 100);
  // Set before the signals are connected, so the starting position sends no message.
  slider->setValue(kTempoSliderRest);
  slider->setFixedWidth(kTempoSliderWidth);
  const nv::TCommandText text = nv::LoadCommandText(kTempoSliderCommand);
  slider->setToolTip(QString::fromStdString(text.toolTip));
  slider->setStatusTip(QString::fromStdString(text.name));
  slider->setObjectName("TempoSlider");
  QObject::connect(slider, &QSlider::valueChanged, slider,
                   [](int value) { TmrMidiMessage(TempoSliderWord(value), -1); });
  QObject::connect(slider, &QSlider::sliderReleased, slider, [slider, post] {
    // If the slider was moved, this fires valueChanged, so the rest tempo is sent before the
    // command is posted.
    slider->setValue(kTempoSliderRest);
    if (post) post(kTempoSliderCommand);
  });
  bar.addWidget(slider);
}
