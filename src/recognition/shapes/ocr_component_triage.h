#pragma once
// The first look the character reader takes at a component: marks too low
// to be characters are a full stop, a dash, or nothing; everything else
// goes to the classifier.
class CImage;

namespace nv::recognition {

enum class TOcrTriage { kIgnore, kDot, kDash, kClassify };

// `component` holds one component with its ink as set bits, its box the
// whole image.
TOcrTriage TriageOcrComponent(const CImage& component);

}  // namespace nv::recognition
