#pragma once

#include <juce_core/juce_core.h>

namespace OV
{
// Makes `size` bytes the whole content of the file the player chose, as the
// player keeps it: through a symbolic link the file it leads to is written,
// and a file that is replaced keeps its permissions. The bytes go to a
// temporary file beside it that takes its place only once fully written, so
// a failed write leaves the old file as it was. False when the write fails,
// and for a folder, which is never replaced.
bool replaceFileContent (const juce::File& file, const void* data, size_t size);
} // namespace OV
