// Processes by id, read from /proc: the children of a process, the members of a process
// group and the named sockets they hold.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace show_controller {

std::vector<pid_t> ChildrenOf(pid_t parent);
// SIGTERM to each child of `parent` (not to their children).
void EndChildren(pid_t parent);
// True while any process of the group lives (zombies count until they are collected).
bool GroupAlive(pid_t group);
// The paths of the unix sockets that processes of the group have bound.
std::vector<std::string> BoundSocketsOf(pid_t group);

}  // namespace show_controller
