// "Slidra-Receiver.log": the slide source's own diagnostic file beside the plug-in. The file is
// opened and closed for every line, so that it can be read, copied or deleted while the host
// runs and several instances or processes can append to it in turn.
#pragma once

#include <string>

#include "platform/Time.h"

constexpr const char* kReceiverLogName = "Slidra-Receiver.log";

// "[2031-03-07 09:05:03.007] ": the stamp that opens every line.
std::string ReceiverLogStamp(const platform::LocalTime& time);

// Appends stamp, message and CR LF in one write to the log in `folder` (which ends in its
// separator; "" means that no folder can be written). A line that cannot be written is
// dropped.
void WriteReceiverLog(const std::string& folder, const std::string& message);
