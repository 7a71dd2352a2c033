// Processes by id, read from /proc: the children of a process, and the members of a process
// group, ended with a signal.
#pragma once

#include <sys/types.h>

#include <vector>

namespace show_controller {

std::vector<pid_t> ChildrenOf(pid_t parent);
// SIGTERM to each child of `parent` (not to their children).
void EndChildren(pid_t parent);
// True while any process of the group lives (zombies count until they are collected).
bool GroupAlive(pid_t group);

}  // namespace show_controller
