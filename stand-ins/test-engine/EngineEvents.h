// The test engine's counters across processes: with PAGORA_TEST_ENGINE_EVENTS set to a file,
// every counted event is appended to it as one line, so that a test can count what an engine
// did inside a render process.
#pragma once

namespace test_engine {

// Appends "<event> <value>" as one line; nothing when the variable is not set.
void RecordEvent(const char* event, int value = 0);
// The same with this process's id as the value, for what a killed process leaves unfinished.
void RecordProcessEvent(const char* event);

}  // namespace test_engine
