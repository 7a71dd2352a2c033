// The OpenGL this module uses: the system's 1.1 functions, the few later constants it needs
// (the system header may stop at 1.1), and glBindBuffer looked up at run time.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

#ifndef APIENTRY
#define APIENTRY
#endif

namespace spout::gl {

constexpr GLenum kClampToEdge = 0x812F;
constexpr GLenum kRgba8 = 0x8058;
constexpr GLenum kPixelUnpackBuffer = 0x88EC;
constexpr GLenum kPixelUnpackBufferBinding = 0x88EF;

using BindBufferFunc = void(APIENTRY*)(GLenum target, GLuint buffer);

// glBindBuffer of the current context; null when it has none.
BindBufferFunc LookUpBindBuffer();

}  // namespace spout::gl
