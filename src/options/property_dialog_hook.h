#pragma once
// The options dialog lives in the ui layer; option sets reach it through this
// hook, which the ui installs at start. Without it (tools, tests of lower
// layers) a set's dialog answers Cancel and changes nothing.
#include <cstdint>
#include <functional>

class TPropertySet;

namespace nv {

// Where a command button of the dialog sends its command: the window that
// opened the dialog. Empty: the main window.
using PropertyCommandTarget = std::function<void(int32_t command)>;
// Runs the dialog on a set whose edit copies are prepared; answers IDOK or
// IDCANCEL.
using PropertyDialogRunner =
    std::function<int(TPropertySet& set, const PropertyCommandTarget& target)>;

// Answers the runner it replaces.
PropertyDialogRunner SetPropertyDialogRunner(PropertyDialogRunner runner);

}  // namespace nv
