#pragma once
// The mini console's spring-loaded tempo slider, after its transport
// buttons in the mini console bar.
#include <cstdint>
#include <functional>

class QToolBar;

// `post` runs command 1175 when the slider springs back.
void AddTempoSlider(QToolBar& bar, std::function<void(uint32_t)> post);
