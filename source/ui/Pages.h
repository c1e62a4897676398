#pragma once

#include "ui/Page.h"

#include <memory>

namespace OV::UI
{
// The details pages, one per kind of selection. Each is built from the live
// layout and parameters and never edits itself in place.
std::unique_ptr<Page> makeEmptyPage (EditorState& state);
std::unique_ptr<Page> makeLinkPage (EditorState& state, int link);
std::unique_ptr<Page> makeOutWirePage (EditorState& state, int slot);
std::unique_ptr<Page> makeOperatorPage (EditorState& state, int def, int instance);
std::unique_ptr<Page> makeOutputPage (EditorState& state, int output);
std::unique_ptr<Page> makeRingPage (EditorState& state);
} // namespace OV::UI
