// What of a 5250 screen its host-field list does not show. Any thread that
// holds the display.
#pragma once

#include <cstdint>
#include <vector>

#include "uPLTn5250display.h"

// One byte a cell of the display: 1 for each cell of a field that the
// host-field list of the whole screen reports as non-display, and for each
// cell past the 1920 that the list covers. Attribute cells, which no field
// holds, are 0.
std::vector<uint8_t> NonDisplayCells(const TPLTn5250display& display);
