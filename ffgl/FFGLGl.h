// The OpenGL header every GL-using file of the kit and the plug-ins includes (GLEW first).
#pragma once

#include <GL/glew.h>
