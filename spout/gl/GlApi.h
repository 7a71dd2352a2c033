// The C interface of "Spout.dll", the OpenGL side: the receive texture and the upload of a
// frame into it. Needs the caller's GL context current. Only C types cross.
#pragma once

#include <stdint.h>

extern "C" {

#define SPOUT_GL_API_VERSION 1u

typedef struct SpoutGlApi {
  uint32_t version;
  uint32_t structBytes;
  // Gives `*textureId` GL_RGBA8 storage of width x height (linear filters, edges clamped),
  // creating the texture when `*textureId` names none. 1 when `*textureId` names it; GL
  // errors are left for the caller to read. The 2D binding and unpack state are restored.
  int (*InitTexture)(uint32_t* textureId, uint32_t width, uint32_t height);
  // Copies width x height 4-byte pixels into level 0, bytes unchanged (byte 0 of a pixel
  // lands in red), the first row into texture row 0 or, with flipRows, into the last. 0 when
  // the texture does not exist or has another size.
  int (*UploadTexture)(uint32_t textureId, const unsigned char* pixels, uint32_t width,
                       uint32_t height, int flipRows);
} SpoutGlApi;

// Exported as "GetSpoutGl": the table for `version`, null when it is not supported.
typedef const SpoutGlApi* (*GetSpoutGlFunc)(uint32_t version);
}
