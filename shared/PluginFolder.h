// The folder of the plug-in's own module file, ending in its separator; "" when unknown.
#pragma once

#include <string>

std::string PluginFolder();
