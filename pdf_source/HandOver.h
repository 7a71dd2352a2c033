// The process-wide hand-over slot for a picked path: the picker writes it, the next frame
// pass of any instance takes it. A later path replaces one not yet taken.
#pragma once

#include <string>

void HandOverPdfPath(std::string path);
// Empties the slot; "" when nothing is pending. Allocates nothing when the slot is empty.
std::string TakePendingPdfPath();
